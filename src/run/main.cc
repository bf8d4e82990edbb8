// The entry point: the door run on the arguments joined by single spaces.
#include <exception>
#include <string>

#include "events/start.h"
#include "platform/process.h"
#include "run/door_run.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  startPlatform();
  try {
    run(tail);
  } catch (const std::exception& failure) {
    fatalError(failure.what());
  }
}
