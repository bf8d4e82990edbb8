// Runs independent end-to-end cases side by side, each on its own thread,
// so that a table of runs that each wait on the door's own pace (a hang-up
// takes three seconds) costs about as long as its slowest row. Every case
// must own its ptys, files and door; gtest's checks are safe on any thread.
#pragma once

#include <cstddef>
#include <functional>

// Calls job(0) to job(count - 1), at most `width` at a time; returns when
// every one has returned.
void runInParallel(size_t count, const std::function<void(size_t)>& job, size_t width = 16);
