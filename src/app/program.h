// The program: start-up in its order, then one update run (batch mode,
// when there are arguments) or the menus (interactive mode), then the end.
// This is the one place that ends the process: a stop anywhere below
// (core::EndProgram) unwinds to here and leaves with its exit code.
#pragma once

#include <cstdint>

namespace app {

// Runs the program; returns its exit code.
int ProgramMain(int argc, char** argv);

// The same with the update run it starts in batch mode and from the menus
// given (UpdateRun for the program itself; a test gives one of its own).
using UpdateRunFunction = int16_t (*)(int argc, char** argv);
int RunProgram(int argc, char** argv, UpdateRunFunction updateRun);

}  // namespace app
