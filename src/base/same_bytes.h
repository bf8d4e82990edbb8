// Comparing a secret with what was typed: every byte of both looked at,
// whatever the others hold, so that the time a comparison takes tells
// nothing of where the two part.
#pragma once

#include <string>

// True when `a` and `b` hold the same bytes. The loop runs over the longer
// of the two, so that a length that differs costs the same as a byte.
bool sameInConstantTime(const std::string& a, const std::string& b);
