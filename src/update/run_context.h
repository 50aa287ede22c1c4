// One update run as its stages see it, made afresh by the batch sequence
// (app::UpdateRun) for every run: the settings as the run uses them (a
// copy of the program's, with the run's options applied), the options
// that are not settings, today's date, the debug flag and the data-file
// family of DATA_FORMAT. The program's own settings (core::gConfig) are
// what the forms edit and qrv.cnf stores; a run changes them only where
// its effect is meant to outlast it (see app::UpdateRun).
#pragma once

#include "core/run_context.h"
#include "core/config.h"
#include "io/format_driver.h"
#include "update/run_options.h"

namespace update {

struct RunContext {
  core::Config settings;
  RunOptions options;
  core::RunContext& program;  // today's date and the debug flag, the program run's
  const io::DataFamily& family;
};

}  // namespace update
