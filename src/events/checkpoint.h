// The platform's part of every step check, run before the door looks at its
// own conditions: a terminating signal (or Ctrl-Break, or the console
// closing) ends the process here, after everything is put back, and output
// gathered while a file was open goes out here once no file is open.
// Reading the clock does none of this; only this call does. A long file read
// calls it too (through stepOverdue), where a file is open and so nothing
// gathered goes out.
#pragma once

// Answers false when the line was found gone while gathered bytes went out
// to it: the step check then treats it as the carrier lost on a send.
bool platformCheckpoint();
