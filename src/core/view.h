// The run's view: what the data, conversion and download code shows a
// person besides the console's progress lines (console.h): error pop-ups
// and boxes, the directory summary's pick list, a short pause, a key typed
// during a wait, the conversion's status window, the download's terminal
// window and status line, the ticker list's loading box.
//
// The code below the screen says what there is to show; the view decides
// how. Two views exist: the plain-lines one here (LinesView), for a run
// that no person watches on a screen (lines to standard output, boxes to
// standard error), and the screen's, which holds the windows
// (ui/run_view.h). The program's top sets the run's view once
// (SetRunView); until then, and in a program that never sets one, the
// plain-lines view serves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

// PickSummaryLine: the user left without choosing (always without a screen).
constexpr int kNoLinePicked = -1;

// A key typed during a wait, as far as a wait cares.
enum class TypedKey { kNone, kEscape, kOther };

// The conversion's status window: two rows of text under its console
// (what kind of capture is being read; every twentieth quote collected).
// Destroying it closes the windows it opened and makes the window that was
// active before active again.
class ConversionScreen {
 public:
  virtual ~ConversionScreen() = default;
  // Row 0 or 1; the text replaces the whole row.
  virtual void StatusRow(int row, const std::string& text) = 0;
};

// A download session's terminal window (every byte received or sent, as
// shown) and its status line. Destroying it closes both.
class SessionScreen {
 public:
  virtual ~SessionScreen() = default;
  virtual void TerminalByte(uint8_t shown) = 0;
  // One line of printable text (the caller cut it to its width).
  virtual void Status(const std::string& line) = 0;
};

// A small box saying that something is being loaded, with one line of
// progress under its heading. Destroying it closes it.
class ProgressBox {
 public:
  virtual ~ProgressBox() = default;
  virtual void Progress(const std::string& line) = 0;
};

class RunView {
 public:
  virtual ~RunView() = default;

  // An error pop-up that waits for a key (rings the bell; its text joins
  // the console transcript). Without a screen the text goes to standard
  // error.
  virtual void ErrorPopup(const std::string& text) = 0;
  // A box in the error pop-up's colours under `title`, without the bell,
  // that waits for a key.
  virtual void ErrorBox(const std::string& title, const std::string& text) = 0;
  // A box that waits for a key.
  virtual void MessageBox(const std::string& text) = 0;
  // The download's error box: the lines of `text` at the top of the
  // screen for at most `ticks` clock ticks.
  virtual void TimedBox(const std::string& text, uint32_t ticks) = 0;

  // The directory summary of `directory`: its heading and security lines
  // (lines), the bar on `startLine`. The index of the line chosen, or
  // kNoLinePicked. Without a screen the lines go to the console, in order
  // with the run's other lines.
  virtual int PickSummaryLine(const std::string& directory, const std::vector<std::string>& lines,
                              int startLine) = 0;

  // A pause of at most `ticks` clock ticks that a key ends early.
  virtual void Pause(uint32_t ticks) = 0;
  // The key typed since the last look, taken; kNone when none is waiting.
  virtual TypedKey TakeTypedKey() = 0;

  // The windows of a conversion; nullptr when nobody would see them (the
  // status rows would be drawn for nobody every twentieth quote).
  virtual std::unique_ptr<ConversionScreen> OpenConversionScreen(const std::string& title) = 0;
  // The windows of a download session. Always one: without a screen its
  // status texts become console lines.
  virtual std::unique_ptr<SessionScreen> OpenSessionScreen() = 0;
  // Whether a session's status text already reaches the console as a line
  // of its own (a text meant for both must then not be printed twice).
  virtual bool StatusIsConsoleLine() = 0;
  // The ticker list's loading box; nullptr without a screen.
  virtual std::unique_ptr<ProgressBox> OpenProgressBox(const std::string& heading) = 0;

  // Gives the terminal back before the program stops; true when a screen
  // or the batch run's line output was up to be ended.
  virtual bool EndScreen() = 0;
};

// What a run without a screen shows: lines. When the window kit is up
// without a terminal (a batch run), its boxes are the kit's lines on
// standard error, with the bell and the transcript they have on a screen;
// when the kit is not up at all, box texts are written to standard error
// as they are.
class LinesView : public RunView {
 public:
  void ErrorPopup(const std::string& text) override;
  void ErrorBox(const std::string& title, const std::string& text) override;
  // Nothing at all when the kit is not up.
  void MessageBox(const std::string& text) override;
  void TimedBox(const std::string& text, uint32_t ticks) override;
  int PickSummaryLine(const std::string& directory, const std::vector<std::string>& lines,
                      int startLine) override;
  void Pause(uint32_t ticks) override;
  TypedKey TakeTypedKey() override;
  std::unique_ptr<ConversionScreen> OpenConversionScreen(const std::string& title) override;
  std::unique_ptr<SessionScreen> OpenSessionScreen() override;
  bool StatusIsConsoleLine() override;
  std::unique_ptr<ProgressBox> OpenProgressBox(const std::string& heading) override;
  bool EndScreen() override;
};

// The run's view; the plain-lines view until SetRunView.
RunView& View();
// Set once by the program's top (nullptr: the plain-lines view again). The
// view must outlive every run that uses it.
void SetRunView(RunView* view);

}  // namespace core
