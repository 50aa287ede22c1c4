// The update run: one pass of the daily job from its options to its
// result, in its order: the options, the download (-D), the conversion of
// the captures, then the update stages.
//
// Batch mode calls it once with the program's command line; the menus call
// it with a short argument list of their own. argv[0] is the program's name
// (or empty), argv[1] .. argv[argc - 1] the options and the capture file.
// The 16-bit result is the program's exit code in batch mode. Help, the
// conversion's limits and a report or index that became unusable end the
// program (core::EndProgram) instead of returning.
#pragma once

#include <cstdint>

namespace app {

int16_t UpdateRun(int argc, char** argv);

}  // namespace app
