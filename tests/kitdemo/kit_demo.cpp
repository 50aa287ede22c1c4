// A small program on the window kit for the terminal test: a menu bar with
// a pull-down, a form and a pick menu, and a program-wide hot key. What the
// form accepted is written on the bottom row, so that a test reading the
// screen back can see it. With QRV_KIT_DEMO_DUMP set, the composed cell
// grid is written to that file each time the demo waits for a key, so a
// test can compare what the terminal shows with what the grid holds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kit/boxes.h"
#include "platform/kit/form.h"
#include "platform/kit/kit.h"
#include "platform/kit/menu.h"
#include "platform/kit/testing.h"

namespace {

char gName[11] = "";
char gPort[2] = "1";
char gSpeed[6] = "2400";

void Status(const std::string& text) {
  kit::WindowId before = kit::ActiveWindow();
  kit::Activate(kit::kNoWindow);
  std::string line = text;
  line.resize(size_t(kit::ScreenCols()), ' ');
  kit::PrintAt(kit::ScreenRows() - 1, 0, 0x4F, line);
  kit::Activate(before);
  kit::Refresh();
}

void HotKeyWindow() {
  kit::WindowId w = kit::OpenWindow(0, 0, 8, 50, kit::kSingle, 0x1F, 0x1E);
  kit::SetTitle(w, "Hot key window", 0x1E);
  kit::PrintAt(1, 1, 0x9F, "Press a key to close");  // blinks, as the pause box does
  kit::ReadKey();
  kit::CloseWindow(w);
}

const kit::MenuEntry kSpeedEntries[] = {
    {"300", 0, 1, 0, 300, 0, nullptr, 0, 0, nullptr},
    {"1200", 1, 1, 0, 1200, 0, nullptr, 0, 0, nullptr},
    {"2400", 2, 1, 0, 2400, 0, nullptr, 0, 0, nullptr},
    {"9600", 3, 1, 0, 9600, 0, nullptr, 0, 0, nullptr},
};
const kit::MenuDesc kSpeedMenu = {13, 40, 18, 49, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17, 0x70,
                                  kit::kMenuFirstEntry, nullptr, kSpeedEntries, 4, 0, false,
                                  "Speed", 0x1E};

void PickSpeed() {
  int start = std::atoi(kit::CurrentFieldText().c_str());
  int speed = kit::RunMenu(kSpeedMenu, start);
  if (speed == kit::kMenuEscaped) return;
  std::vector<int> keys = {kit::kKeyHome, kit::kKeyCtrlEnd};
  for (char c : std::to_string(speed)) keys.push_back(c);
  keys.push_back(kit::FieldEnteredForwards() ? kit::kKeyTab : kit::kKeyShiftTab);
  kit::PushKeys(keys);
}

const kit::FormField kFields[] = {
    {"Name", 1, 1, 1, 12, gName, sizeof gName, "??????????", kit::kFieldUpper, nullptr, nullptr, 0,
     kit::AltKey('n'), nullptr},
    {"Port", 3, 1, 3, 12, gPort, sizeof gPort, "<1234>", 0, nullptr, nullptr, 0, 0, nullptr},
    {"Speed", 5, 1, 5, 12, gSpeed, sizeof gSpeed, "%%%%%", 0, PickSpeed, nullptr, 0, 0, nullptr},
};
const kit::FormDesc kForm = {kFields, 3, 0x1F, 0x70, 0x0E, nullptr};

void EditForm() {
  kit::WindowId w = kit::OpenWindow(5, 9, 13, 50, kit::kSingle, 0x1E, 0x1F, true);
  kit::SetTitle(w, "Demo Form", 0x1A);
  int r = kit::RunForm(kForm);
  kit::CloseWindow(w);
  if (r == kit::kFormEscaped)
    Status("FORM ESCAPED");
  else
    Status(std::string("NAME=") + gName + " PORT=" + gPort + " SPEED=" + gSpeed);
}

void Unimplemented() {
  kit::BoxStyle style = kit::ErrorStyle();
  style.title = "Unimplemented Choice";
  kit::MessageBox("This option is not yet implemented", style);
}

const kit::MenuEntry kFileEntries[] = {
    {"Edit Form", 0, 1, 'E', 1, 0, EditForm, 0, 0, nullptr},
    {"Nothing Here", 1, 1, 'N', 2, 0, Unimplemented, 0, 0, nullptr},
};
const kit::MenuDesc kFileMenu = {2, 1, 5, 20, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1C, 0x17, 0x70,
                                 kit::kMenuFirstEntry, nullptr, kFileEntries, 2, 0, true, "File",
                                 0x1E};

const kit::MenuEntry kBar[] = {
    {"File", 0, 1, 'F', 0, 0, nullptr, 0, kit::AltKey('f'), &kFileMenu},
    {"Quit", 0, 68, 'Q', 9, 0, nullptr, 0, 0, nullptr},
};
const kit::MenuDesc kMainBar = {0, 0, 2, 79, kit::kSingle, 0x1E, 0x1F, 0x1F, 0x1D, 0x13, 0x70,
                                kit::kMenuFirstEntry, nullptr, kBar, 2, kit::kMenuBar, false,
                                "Main Menu", 0x1F};

// "rows cols\n", then a character and an attribute byte per cell, row by
// row; written beside and renamed, so a reader never sees half a grid.
void DumpGrid(const std::string& path) {
  std::string tmp = path + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "%d %d\n", kit::ScreenRows(), kit::ScreenCols());
  for (int r = 0; r < kit::ScreenRows(); ++r)
    for (int c = 0; c < kit::ScreenCols(); ++c) {
      kit::Cell cell = kit::CellAt(r, c);
      std::fputc(cell.ch, f);
      std::fputc(cell.attr, f);
    }
  std::fclose(f);
  std::rename(tmp.c_str(), path.c_str());
}

}  // namespace

int main() {
  if (!isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "kit demo: standard output is not a terminal\n");
    return 1;
  }
  if (!kit::Init(kit::Backend::Terminal)) {
    std::fprintf(stderr, "kit demo: %s\n", kit::LastError().c_str());
    return 1;
  }
  if (const char* dump = std::getenv("QRV_KIT_DEMO_DUMP")) {
    std::string path = dump;
    kit::testing::SetKeyWaitHook([path] { DumpGrid(path); });
  }
  kit::BindHotKey(kit::AltKey('m'), HotKeyWindow);
  kit::OpenWindow(0, 0, kit::ScreenRows() - 2, kit::ScreenCols() - 1, kit::kNoBorder, 0x09, 0x09);
  kit::Fill(0xDB, 0x09);
  kit::ShowCursor(false);
  Status("READY");
  int r = kit::RunMenu(kMainBar);
  kit::Shutdown();
  std::printf("demo ended with %d\n", r == kit::kMenuEscaped ? -1 : r);
  return 0;
}
