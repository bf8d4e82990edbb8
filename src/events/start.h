// The start of every run of the door: the process's signal handlers and its
// ways out, told how to put the console and the line back, then the console
// set up where it writes. Called once by main before the run; everything it
// changes, exitProcess puts back.
#pragma once

void startPlatform();
