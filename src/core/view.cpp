#include "core/view.h"

#include <cstdio>
#include <iostream>

#include "core/console.h"
#include "core/messages.h"
#include "platform/kit/boxes.h"
#include "platform/kit/kit.h"

namespace core {
namespace {

LinesView gLines;
RunView* gView = nullptr;

void ToStandardError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The status texts of a session nobody watches: each a console line when
// the batch run's line output is up; nothing reaches a terminal window.
class SessionLines : public SessionScreen {
 public:
  void TerminalByte(uint8_t) override {}
  void Status(const std::string& line) override {
    if (kit::IsHeadless()) ConsoleWrite(line + "\n");
  }
};

}  // namespace

void LinesView::ErrorPopup(const std::string& text) {
  if (kit::IsUp()) kit::ErrorPopup(text);
  else ToStandardError(text);
}

void LinesView::ErrorBox(const std::string& title, const std::string& text) {
  kit::BoxStyle style = kit::ErrorStyle();
  style.title = title;
  if (kit::IsUp()) kit::MessageBox(text, style);
  else ToStandardError(text);
}

void LinesView::MessageBox(const std::string& text) {
  if (kit::IsUp()) kit::MessageBox(text);
}

void LinesView::TimedBox(const std::string& text, uint32_t) {
  if (kit::IsUp()) kit::MessageBox(text);
  else ToStandardError(text);
}

int LinesView::PickSummaryLine(const std::string&, const std::vector<std::string>& lines, int) {
  // Through the console, in order with the run's other lines, and with
  // control characters of a stored name shown rather than sent.
  for (const std::string& line : lines) ConsoleWrite(line + "\n");
  return kNoLinePicked;
}

void LinesView::Pause(uint32_t ticks) {
  if (kit::IsUp()) kit::ReadKeyTimeout(ticks);
}

TypedKey LinesView::TakeTypedKey() {
  if (!kit::IsUp() || !kit::KeyWaiting()) return TypedKey::kNone;
  return kit::ReadKey() == kit::kKeyEsc ? TypedKey::kEscape : TypedKey::kOther;
}

std::unique_ptr<ConversionScreen> LinesView::OpenConversionScreen(const std::string&) { return nullptr; }

std::unique_ptr<SessionScreen> LinesView::OpenSessionScreen() { return std::make_unique<SessionLines>(); }

bool LinesView::StatusIsConsoleLine() { return kit::IsHeadless(); }

std::unique_ptr<ProgressBox> LinesView::OpenProgressBox(const std::string&) { return nullptr; }

bool LinesView::TryErrorPopup(const std::string& text) {
  if (!kit::IsUp()) return false;
  kit::ErrorPopup(text);
  return true;
}

bool LinesView::OnScreen() { return false; }

void LinesView::ClearToLineEnd() {}

void LinesView::PauseOnTypedKey(const std::function<std::string()>&) {}

void LinesView::ConsoleText(const std::string& text, uint8_t colour) {
  if (!kit::IsUp()) {
    // Before the kit is up (or in a tool without it) lines go to stdout.
    std::string plain;
    for (char c : text)
      if (c != '\r') plain.push_back(c);
    std::fwrite(plain.data(), 1, plain.size(), stdout);
    std::fflush(stdout);
    return;
  }
  if (kit::IsHeadless()) {
    // Plain lines: no colour to give them and no carriage return to add
    // (the teletype would drop it). Its controls are shown already.
    kit::TeletypeShown(text);
    kit::Refresh();
    return;
  }
  uint8_t own = kit::TextAttr();
  kit::SetTextAttr(colour);
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out.push_back('\r');
  }
  kit::Teletype(out);
  kit::SetTextAttr(own);
  kit::Refresh();
}

void LinesView::SetInterruptKeyAction(void (*action)()) {
  if (kit::IsUp()) kit::SetInterruptKeyHook(action);
}

ConsoleKey LinesView::TakeConsoleKey() {
  if (!kit::IsUp() || !kit::KeyWaiting()) return ConsoleKey::kNone;
  int key = kit::ReadKey();
  if (key == kit::kKeyCtrlC) return ConsoleKey::kInterrupt;
  return key == kit::kKeyEsc ? ConsoleKey::kEscape : ConsoleKey::kOther;
}

// Nobody sees a pause or a question without a screen: a pause ends at
// once, and nobody answers Y.
void LinesView::ConsolePause() {}

bool LinesView::AskAbort() { return false; }

std::unique_ptr<RunScreen> LinesView::OpenRunScreen() { return nullptr; }

NewSecurityAnswer LinesView::AskNewSecurity(const NewSecurityQuestion&) {
  // Nobody to ask: the question is answered as Escape would answer it.
  return NewSecurityAnswer{};
}

bool LinesView::AskTypedSymbol(std::string& answer) {
  answer.clear();
  std::fflush(stdout);
  if (!std::getline(std::cin, answer)) return false;
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return true;
}

void LinesView::ShowHelp(int topic, const std::string& title) {
  std::string text = title + "\n";
  HelpScreen screen;
  if (FindHelp(topic, screen))
    for (const std::string& line : screen.lines) text += line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool LinesView::EndScreen() {
  if (!kit::IsUp()) return false;
  kit::Shutdown();
  return true;
}

RunView& View() { return gView ? *gView : gLines; }

void SetRunView(RunView* view) { gView = view; }

}  // namespace core
