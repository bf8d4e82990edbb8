// The descriptors (on Windows, handles) a host leaves open in the door
// beyond its standard three. Hosts hand a door more than its caller's line:
// other callers' pty masters, sockets, menu files, pipes. None of them is
// the door's, and code that reached one could type into another caller's
// session, so once the run has chosen its line every one of them but that
// line is closed, before the first byte is read from the caller.
#pragma once

// Notes which descriptors the door was started with, before it opens
// anything of its own (startPlatform calls it first of all), so that the
// door's own files are never among those closed.
void noteInheritedDescriptors();
// Closes every descriptor noted at start but 0 to 2 and `keep`, the one the
// chosen line is taken from (line/line_choice.h, chosenLineDescriptor), -1
// for none.
void closeInheritedDescriptors(int keep);
