// The program: start-up wires the run modes to the update run and the menus.
#include "core/entry.h"
#include "download/dialogue.h"
#include "io/format_driver.h"
#include "ui/main_screen.h"
#include "update/run_state.h"
#include "update/update_run.h"

int main(int argc, char** argv) {
  update::RunStageHooks stages;
  stages.download = download::DownloadFromBatch;
  update::SetRunStageHooks(stages);

  core::ProgramHooks hooks;
  hooks.updateRun = update::UpdateRun;
  hooks.drawMainScreen = ui::DrawMainScreen;
  hooks.runMainMenu = ui::RunMainMenu;
  hooks.selectFormat = io::SelectFormat;
  return core::ProgramMain(argc, argv, hooks);
}
