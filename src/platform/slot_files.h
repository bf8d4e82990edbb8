// A few places for one kind of work, shared by every process on the machine
// that opens the same set of slot files: the gate's hash checks take turns
// through them, so that many nodes hashing at once never hold more memory
// than the slots allow. A place is a lock the operating system holds for its
// process, so a gate that dies, however it dies, gives its place back.
//  1. The set `base` is the files `base` + "1" to `base` + `count`, made when
//     missing and opened as every file the door makes is (readable and
//     writable by its own user alone, never through a link at its name).
//  2. A set holds at most one place at a time; taking never waits but in
//     slotTakeWaiting, which is bounded by its deadline and a signal.
//  3. Every answer in words is "" on success or the system's reason.
#pragma once

#include <cstdint>
#include <string>

using SlotSetHandle = intptr_t;

// Opens the set; on failure names the file that could not be opened.
std::string slotsOpen(const std::string& base, int count, SlotSetHandle* set);
// Takes a free place, without waiting: true when one was free (or the set
// already holds one).
bool slotTake(SlotSetHandle set);
// Takes a free place, waiting until clockTick() reaches `deadline` for one
// to come free: true once it has one. Returns false at once when a
// terminating signal comes, so that the door acts on it.
bool slotTakeWaiting(SlotSetHandle set, int64_t deadline);
// Gives the place back, if the set holds one.
void slotGiveBack(SlotSetHandle set);
// Gives the place back and closes the files.
void slotsClose(SlotSetHandle set);
// Closes the files in this process alone, leaving a place it holds held: a
// forked process that must not hold them leaves the place to its parent,
// whose descriptors share the open files the place is a lock of.
void slotsForget(SlotSetHandle set);

// The platform's part, under the set's logic that every platform shares
// (slot_files.cc): one slot file, made when missing and opened as every file
// the door makes is, checked to be a regular file ("" or why not), locked
// without waiting, unlocked, closed.
using SlotFile = intptr_t;
std::string slotFileOpen(const std::string& path, SlotFile* file);
bool slotFileTryLock(SlotFile file);
void slotFileUnlock(SlotFile file);
void slotFileClose(SlotFile file);
