// The node a gate runs on, as the host's script names it in TOLVANE_NODE,
// held against the node the door information file names: a gate never acts
// on another node's file, which a host that starts every node's doors in
// one directory, or sets its node variables for the wrong node, would hand
// it.
#pragma once

#include <string>

#include "files/door_info.h"
#include "files/drop_file.h"

// TOLVANE_NODE as a node number ("2"; leading zeros dropped), or empty when
// it is unset or empty. A value that is no node number sets `problem`.
std::string nodeFromEnvironment(std::string* problem);

// Notes TOLVANE_NODE's node for the run's record from the start, so that a
// run which cannot start (no configuration, no door information file)
// still names the node its script gave; nothing when it gives none.
void noteScriptNode();

// True when `info` names a node that is not `node` (a node number from
// nodeFromEnvironment, not empty). A file without a node line, or with only
// the node character 1 of DORINFO1.DEF (the one name hosts that write a
// single name give every node), names none; a node line that is no number,
// empty or blanks among them, names another node, since it cannot be shown
// to be this one.
bool fileOfAnotherNode(DropFormat format, const DoorInfo& info, const std::string& node);
