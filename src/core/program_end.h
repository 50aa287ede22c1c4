// The one way the program ends before its run is over (help, conversion
// limits, a report or index that became unusable, a fault of a data file,
// a window that cannot open): the code that finds the reason throws
// ProgramEnd, and only the program's top (app) catches it and ends the
// process with its code. Every layer between must be exception-neutral.
// ProgramEnd derives from nothing, so no handler of std::exception takes it.
#pragma once

#include <string>
#include <utility>

namespace core {

struct ProgramEnd {
  int exitCode = 0;
  // Said on standard error once the full screen is gone, so that the
  // reason stays readable ("" none: the run's lines are left on the
  // terminal instead).
  std::string farewell;
};

[[noreturn]] inline void EndProgram(int exitCode, std::string farewell = {}) {
  throw ProgramEnd{exitCode, std::move(farewell)};
}

}  // namespace core
