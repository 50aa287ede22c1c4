// Run-wide state of the update run that its stages read: the flags and
// values the run options set beside the configuration variables. It lives
// for the program run; the run's own per-run values are locals of
// UpdateRun. (The debug flag is the conversion's gConv.debug, which the
// update stages read too; the abort flag is the run console's.)
#pragma once

#include <cstdint>
#include <string>

namespace update {

struct RunState {
  bool volumeInHundreds = false;  // option H while verification is on
  int16_t format99Column = 1;     // option c: which number after the date
  bool haveFormat99Symbol = false;
  std::string format99Symbol;     // option c: the symbol of format-99 lines
};

extern RunState gRun;

// Ends the program with an exit code from inside a run (help, conversion
// limits): closes the kit and exits. A test installs its own handler, which
// must return; the run then returns the code as its result.
using ProgramEndHandler = void (*)(int code);
void SetProgramEndHandler(ProgramEndHandler handler);  // nullptr: the real end
void EndProgram(int code);

}  // namespace update

namespace update {

// Stages of the run that live in layers above this one or come with later
// work; the executable installs them. Unset, the run says plainly that the
// stage is not available and goes on as the stage's failure would.
struct RunStageHooks {
  int16_t (*download)(int service, const char* captureFile) = nullptr;
  void (*heapDisplay)() = nullptr;
};
void SetRunStageHooks(const RunStageHooks& hooks);
const RunStageHooks& StageHooks();

}  // namespace update
