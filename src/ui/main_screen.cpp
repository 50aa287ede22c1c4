#include "ui/main_screen.h"

#include <string>

namespace ui {

kit::WindowId DrawMainScreen() {
  kit::OpenWindow(0, 0, 24, 79, kit::kNoBorder, 0x09, 0x09);
  kit::Fill(0xDB, 0x09);
  kit::WindowId banner = kit::OpenWindow(17, 1, 24, 78, kit::kSingle, 0x3E, 0x3F);
  // The product line's version stands where the current one is written
  // over it.
  const std::string product = "Quorvane (QRV Version 1.00)";
  const std::string lead(size_t(kBannerVersionColumn) - product.find("1.00"), ' ');
  kit::PrintAt(0, 0, 0x3F, lead + product);
  kit::HorizontalLine(1, 2, 70, 0x30);
  kit::HorizontalLine(4, 2, 70, 0x30);
  return banner;
}

}  // namespace ui
