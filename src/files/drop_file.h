// The door information file in any of the formats hosts write. The last
// component of its path, without regard to case, names the format:
// DOOR32.SYS, DOOR.SYS, DORINFO?.DEF (any node character) or CHAIN.TXT;
// every other name is read as SFDOORS.DAT. Each format is read in the
// run's three batches (the line, then the level, then the rest) into the
// one record, with the same reader and error trap.
#pragma once

#include <string>

#include "files/door_info.h"
#include "files/text_record_reader.h"

enum class DropFormat { kSfdoorsDat, kDoor32Sys, kDoorSys, kDorinfoDef, kChainTxt };

// The format the file's name says, derived once, when the run first names
// the file, and carried from there.
DropFormat dropFormatOf(const std::string& path);
// The file's kind as reports name it: "SFDOORS.DAT", "DOOR32.SYS",
// "DOOR.SYS", "DORINFO1.DEF" (with `path`'s own node character, upper
// case), "CHAIN.TXT".
std::string dropKindName(DropFormat format, const std::string& path);

// From file 2, which the run has opened: what decides the caller's line and
// a local run.
void readDropStart(DropFormat format, const std::string& path, DoorInfo& info);
// What decides the level pass.
void readDropMiddle(DropFormat format, DoorInfo& info);
// The rest, then closes file 2.
void readDropRest(DropFormat format, DoorInfo& info);

// Why a pass may not rest on what file 2 has given so far, "" when it may.
// A caller who can put a line break or another control byte into a name
// shifts every line behind it, and could write their own level: so a pass
// needs the file's line ends to keep the form of its first one, no line
// holding a byte below 0x20, and the lines it decides on plain
// (`formatDoubt`, from the format's reader); `seen` is what the reader
// noted of the file's lines so far (linesSeen). Worded for a message behind
// "No local pass: ", naming the file by its kind.
std::string passDoubt(DropFormat format, const std::string& path, const LinesSeen& seen,
                      const std::string& formatDoubt);
