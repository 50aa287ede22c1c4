// The update stages of a run: the data directories opened, the report and
// the symbol index, the day buffer, the converted quotes applied (or every
// daily security recomputed for a reports-only run), then all of it closed.
// The batch sequence (app::UpdateRun) calls them after the download and
// the conversion.
#pragma once

#include <cstdint>
#include <string>

namespace update {

// Runs the stages on the converted quote file and gives the code they end
// with, in the order of RunResultOf. A stop inside them (FatalStop) is
// carried out here: what is open is closed, the quotes left are said, and
// `stopped` is set. A report or an index that became unusable ends the
// program (core::EndProgram) once the stages have closed what they hold.
int16_t RunUpdateStages(const std::string& convertedName, bool& stopped);

// Closes the run's header and console windows where they are open (a run
// from the menu, once its last key is read).
void CloseRunWindows();

}  // namespace update
