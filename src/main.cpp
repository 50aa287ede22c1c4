// The program: start-up wires the run modes to the update run and the
// menus, and the stages and actions built in upper layers to their callers.
#include "core/entry.h"
#include "download/dialogue.h"
#include "io/format_driver.h"
#include "ui/heap_display.h"
#include "ui/main_screen.h"
#include "ui/menus.h"
#include "ui/run_view.h"
#include "update/run_state.h"
#include "update/update_run.h"

int main(int argc, char** argv) {
  // What the code below the screen shows goes through the run's view: the
  // screen's windows, or lines when the kit runs without a terminal.
  static ui::ScreenView view;
  core::SetRunView(&view);

  update::RunStageHooks stages;
  stages.heapDisplay = ui::ShowHeap;
  stages.download = download::DownloadFromBatch;
  update::SetRunStageHooks(stages);

  // The Download entries of the menus run the download's dialogues.
  ui::MenuHooks menus;
  menus.downloadFromMenu = download::DownloadFromMenu;
  ui::SetMenuHooks(menus);

  core::ProgramHooks hooks;
  hooks.updateRun = update::UpdateRun;
  hooks.drawMainScreen = ui::DrawMainScreen;
  hooks.runMainMenu = ui::RunMainMenu;
  hooks.heapDisplay = ui::ShowHeap;
  hooks.selectFormat = io::SelectFormat;
  return core::ProgramMain(argc, argv, hooks);
}
