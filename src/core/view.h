// The run's view: what the data, conversion, download and update code
// shows a person besides the console's progress lines (console.h): error
// pop-ups and boxes, the directory summary's pick list, a short pause, a
// key typed during a wait, the conversion's status window, the download's
// terminal window and status line, the ticker list's loading box, the
// update run's header and console windows, the question of a new security
// and of a file's symbol, the pause of the security lines and the question
// whether to abort.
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace core {

// PickSummaryLine: the user left without choosing (always without a screen).
constexpr int kNoLinePicked = -1;

// A key typed during a wait, as far as a wait cares.
enum class TypedKey { kNone, kEscape, kOther };
// A key typed while the run console prints: Ctrl-C (the interrupt key)
// aborts, Escape asks, any other pauses.
enum class ConsoleKey { kNone, kInterrupt, kEscape, kOther };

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

// The web download's progress: how many of how many securities are done,
// the one asked now, the time gone and the time still to go. Destroying it
// closes it.
class DownloadProgress {
 public:
  virtual ~DownloadProgress() = default;
  virtual void Show(int done, int total, const std::string& symbol, const std::string& elapsed,
                    const std::string& left) = 0;
  // Whether Escape was typed since the last look (taken).
  virtual bool StopAsked() = 0;
};

// The update run's two windows: a header over the console its lines go to.
// Destroying the handle leaves them on the screen (a run from the menu
// shows its last lines until the user has read them); Close takes them
// away.
class RunScreen {
 public:
  virtual ~RunScreen() = default;
  // The header's two lines; the console is cleared under them (what was
  // printed before stays in the transcript).
  virtual void ShowHeader(const std::string& line1, const std::string& line2) = 0;
  // Makes the console window active; false when the run has none.
  virtual bool ActivateConsole() = 0;
  virtual void Close() = 0;
};

// One data directory a new security can go to, as the directory field's
// help lists it: the number the user types and the line shown.
struct DirectoryChoice {
  int number = 0;
  std::string line;
};

// The question of a security the quotes name and no directory holds: where
// it goes and under which full name.
struct NewSecurityQuestion {
  std::string title;  // on the box's border
  std::string line1;  // the two lines over the fields (texts made safe to show)
  std::string line2;
  std::string name;   // the full name field's first text
  // The directories that can take one more, asked for when the user asks
  // the directory field for help (each is counted then, not before).
  std::function<std::vector<DirectoryChoice>()> directories;
};

enum class NewSecurityChoice {
  kNotShown,  // the box could not be opened: nothing asked, nothing said
  kEscaped,   // the user left it (or nobody is there to ask)
  kSkipAll,   // no more questions: securities not found are skipped
  kAbortRun,  // the user stops the run
  kEntered,   // name and directory filled in
};

struct NewSecurityAnswer {
  NewSecurityChoice choice = NewSecurityChoice::kEscaped;
  std::string name;       // the fields as typed (kEntered)
  std::string directory;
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
  // The web download's progress window; nullptr without a screen (each
  // security's console line is the progress then).
  virtual std::unique_ptr<DownloadProgress> OpenDownloadProgress(const std::string& title) {
    (void)title;
    return nullptr;
  }

  // The error pop-up where the window kit is up (in a batch run, the kit's
  // lines on standard error); false, showing nothing, where it is not, for
  // the caller to say it its own way.
  virtual bool TryErrorPopup(const std::string& text) = 0;

  // Whether a person watches the run on a screen: the console's lines have
  // colours, keys typed reach the run, questions are asked in boxes.
  virtual bool OnScreen() = 0;
  // On a screen, clears the active window from its cursor to the end of the
  // line (a console line shorter than the one it overwrites).
  virtual void ClearToLineEnd() = 0;
  // The pause of a list of lines: when a key was typed, it is dropped and
  // the list waits under a bar of barText() on the last row for the next.
  // barText is asked for only then.
  virtual void PauseOnTypedKey(const std::function<std::string()>& barText) = 0;
  // The run console's text (controls other than its line ends, tab and
  // bell already shown) in the console's colour: into the active window, as
  // plain lines on standard output in a batch run or before the kit is up.
  virtual void ConsoleText(const std::string& text, uint8_t colour) = 0;
  // What Ctrl-C typed at a raw terminal does (it arrives as a key there,
  // not as a signal).
  virtual void SetInterruptKeyAction(void (*action)()) = 0;
  // The key typed since the console last looked, taken.
  virtual ConsoleKey TakeConsoleKey() = 0;
  // The pause of the run console: any key ends it.
  virtual void ConsolePause() = 0;
  // "Do you want to ABORT this run? (Y/N)" after Escape: true only for Y.
  virtual bool AskAbort() = 0;

  // The update run's windows; nullptr when the kit is not up.
  virtual std::unique_ptr<RunScreen> OpenRunScreen() = 0;
  // Where a security the quotes name goes. Without a screen nobody is
  // asked: the answer is kEscaped.
  virtual NewSecurityAnswer AskNewSecurity(const NewSecurityQuestion& question) = 0;
  // The symbol of a converted file whose lines give none, up to 15
  // characters: on a screen typed into a field under the console's
  // question, otherwise a line of standard input. False after Escape or at
  // the end of the input.
  virtual bool AskTypedSymbol(std::string& answer) = 0;

  // The help screen of a topic in the message file under `title`; without
  // a screen, the title and the topic's lines on standard output.
  virtual void ShowHelp(int topic, const std::string& title) = 0;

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
  bool TryErrorPopup(const std::string& text) override;
  bool OnScreen() override;
  void ClearToLineEnd() override;
  void PauseOnTypedKey(const std::function<std::string()>& barText) override;
  void ConsoleText(const std::string& text, uint8_t colour) override;
  void SetInterruptKeyAction(void (*action)()) override;
  ConsoleKey TakeConsoleKey() override;
  void ConsolePause() override;
  bool AskAbort() override;
  std::unique_ptr<RunScreen> OpenRunScreen() override;
  NewSecurityAnswer AskNewSecurity(const NewSecurityQuestion& question) override;
  bool AskTypedSymbol(std::string& answer) override;
  void ShowHelp(int topic, const std::string& title) override;
  bool EndScreen() override;
};

// The run's view; the plain-lines view until SetRunView.
RunView& View();
// Set once by the program's top (nullptr: the plain-lines view again). The
// view must outlive every run that uses it.
void SetRunView(RunView* view);

}  // namespace core
