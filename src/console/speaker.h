// The PC speaker. A tone request waits until the previous tone has all but
// finished, queues its own and returns at once, so tones sound back to back
// while the door goes on.
#pragma once

// Sounds `hertz` for `ticks` clock ticks.
void soundTone(int hertz, int ticks);
// Stops any tone at once; safe when none sounds.
void silenceSpeaker();
