// The program: start-up wires the run modes to the update run and the
// menus, and the stages and actions built in upper layers to their callers.
#include "core/entry.h"
#include "io/format_driver.h"
#include "ui/heap_display.h"
#include "ui/main_screen.h"
#include "ui/menus.h"
#include "update/run_state.h"
#include "update/update_run.h"

int main(int argc, char** argv) {
  update::RunStageHooks stages;
  stages.heapDisplay = ui::ShowHeap;
  update::SetRunStageHooks(stages);

  // The download fills downloadFromMenu; until then its entries say that
  // they are not built.
  ui::MenuHooks menus;
  ui::SetMenuHooks(menus);

  core::ProgramHooks hooks;
  hooks.updateRun = update::UpdateRun;
  hooks.drawMainScreen = ui::DrawMainScreen;
  hooks.runMainMenu = ui::RunMainMenu;
  hooks.heapDisplay = ui::ShowHeap;
  hooks.selectFormat = io::SelectFormat;
  return core::ProgramMain(argc, argv, hooks);
}
