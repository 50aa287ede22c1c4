// The update run: one pass of the daily job from its options to its result.
//
// Batch mode calls it once with the program's command line; the menu calls
// it with a short argument list of its own. argv[0] is the program's name
// (or empty), argv[1] .. argv[argc - 1] the options and the capture file.
// The 16-bit result is the program's exit code in batch mode.
#pragma once

#include <cstdint>

namespace update {

int16_t UpdateRun(int argc, char** argv);

}  // namespace update
