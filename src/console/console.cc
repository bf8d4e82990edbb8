// The parts of the local console that every platform shares.
#include "console/console.h"

#include <cstdint>
#include <string>

void printNumber(int16_t number) {
  // One item, so the whole number moves to the next line if it does not fit.
  const int value = number;
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  printText(text);
}
