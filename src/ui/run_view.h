// The run's view on the screen: the windows of a conversion, of a download
// session and of the update run, the ticker list's loading box, the
// download's error box, the directory summary's pick list, the update
// run's questions and pauses, laid out for the screen the window kit has.
// Whenever nobody would see them (the kit runs without a terminal, or is
// not up) it shows what the plain-lines view shows; the update run's
// windows are the exception, opened whenever the kit is up, as the
// console's lines of a batch run go through the active window too.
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
  std::unique_ptr<core::DownloadProgress> OpenDownloadProgress(const std::string& title) override;
  bool OnScreen() override;
  void ClearToLineEnd() override;
  void PauseOnTypedKey(const std::function<std::string()>& barText) override;
  void ConsolePause() override;
  bool AskAbort() override;
  std::unique_ptr<core::RunScreen> OpenRunScreen() override;
  core::NewSecurityAnswer AskNewSecurity(const core::NewSecurityQuestion& question) override;
  bool AskTypedSymbol(std::string& answer) override;
  void ShowHelp(int topic, const std::string& title) override;
};

}  // namespace ui
