#include "ui/main_screen.h"

#include <string>

namespace ui {

kit::WindowId DrawMainScreen() {
  kit::WindowId back = kit::OpenWindow(0, 0, 24, 79, kit::kNoBorder, 0x09, 0x09);
  for (int row = 0; row < kit::WindowRows(); ++row)
    kit::PrintAt(row, 0, 0x09, std::string(size_t(kit::WindowCols()), '\xDB'));
  (void)back;
  kit::WindowId banner = kit::OpenWindow(17, 1, 24, 78, kit::kSingle, 0x3E, 0x3F);
  const std::string product = "Quorvane (QRV Version 1.00)";
  const std::string lead(48 - (product.size() - 5), ' ');
  kit::PrintAt(0, 0, 0x3F, lead + product);
  kit::PrintAt(1, 2, 0x30, std::string(70, '\xC4'));
  kit::PrintAt(4, 2, 0x30, std::string(70, '\xC4'));
  return banner;
}

void RunMainMenu() {
  // The menu tree is not built yet: say so plainly and leave.
  kit::MessageBox("The menus are not built yet in this version. Press a key to leave.");
}

}  // namespace ui
