// The run's view on the screen: the windows of a conversion and of a
// download session, the ticker list's loading box, the download's error
// box and the directory summary's pick list, laid out for the screen the
// window kit has. Whenever nobody would see them (the kit runs without a
// terminal, or is not up) it shows what the plain-lines view shows.
#pragma once

#include "core/view.h"

namespace ui {

class ScreenView : public core::LinesView {
 public:
  void TimedBox(const std::string& text, uint32_t ticks) override;
  int PickSummaryLine(const std::string& directory, const std::vector<std::string>& lines,
                      int startLine) override;
  std::unique_ptr<core::ConversionScreen> OpenConversionScreen(const std::string& title) override;
  std::unique_ptr<core::SessionScreen> OpenSessionScreen() override;
  std::unique_ptr<core::ProgressBox> OpenProgressBox(const std::string& heading) override;
};

}  // namespace ui
