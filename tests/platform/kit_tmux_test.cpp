// The terminal back end in a real terminal: the kit demo runs under tmux,
// keys go in through send-keys and the screen comes back through
// capture-pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/cp437.h"
#include "support/tmux_cells.h"

namespace {

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One tmux server of its own per test, ended whatever the test's outcome.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& name)
      : socket_("qrvkit-" + name + "-" + std::to_string(getpid())) {}
  ~TmuxSession() { std::system((Tmux() + " kill-server >/dev/null 2>&1").c_str()); }

  bool Start(const std::string& program, const std::string& term = "tmux-256color") {
    std::string cmd = Tmux() + " new-session -d -x 80 -y 25 \"env LANG=C.UTF-8 LC_ALL= TERM=" + term +
                      " " + program + "; sleep 30\"";
    return std::system(cmd.c_str()) == 0;
  }
  void Keys(const std::string& keys) {
    std::system((Tmux() + " send-keys -t 0 " + keys).c_str());
    // Escape followed too soon by a letter would read as Alt with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  std::string Screen() { return Run(Tmux() + " capture-pane -p -t 0"); }
  // With colours and blanks at the ends of lines kept.
  std::string ScreenWithColours() { return Run(Tmux() + " capture-pane -p -e -N -t 0"); }
  // Waits up to ten seconds for the text to be on the screen.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool WaitGone(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string Line(int row) {
    std::string s = Screen();
    size_t start = 0;
    for (int r = 0; r < row && start != std::string::npos; ++r) {
      start = s.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    return s.substr(start, s.find('\n', start) - start);
  }

 private:
  std::string Tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  std::string socket_;
};

// Cells as the terminal shows them (support/tmux_cells.h).
using testsupport::DecodeCapture;
using testsupport::ShownCell;

struct Grid {
  int rows = 0, cols = 0;
  std::string cells;  // character and attribute per cell
};

Grid ReadDump(const std::string& path) {
  Grid g;
  std::ifstream in(path, std::ios::binary);
  if (!(in >> g.rows >> g.cols)) return Grid{};
  in.get();
  g.cells.assign(std::istreambuf_iterator<char>(in), {});
  if (g.cells.size() != size_t(g.rows) * size_t(g.cols) * 2) return Grid{};
  return g;
}

// "" when every cell the terminal shows is the grid's character in the
// grid's colours; else the first difference.
std::string CompareWithGrid(const std::string& capture, const Grid& g) {
  if (g.rows == 0) return "no grid";
  auto shown = DecodeCapture(capture);
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.cols; ++c) {
      size_t i = (size_t(r) * size_t(g.cols) + size_t(c)) * 2;
      auto ch = static_cast<uint8_t>(g.cells[i]);
      int attr = static_cast<uint8_t>(g.cells[i + 1]);
      if (size_t(r) >= shown.size() || size_t(c) >= shown[size_t(r)].size())
        return "row " + std::to_string(r) + " col " + std::to_string(c) + " not shown";
      const ShownCell& s = shown[size_t(r)][size_t(c)];
      if (s.ch != kit::Cp437ToUnicode(ch) || s.attr != attr) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "row %d col %d: grid %02X/%02X, terminal U+%04X/%02X", r, c, ch,
                      attr, unsigned(s.ch), s.attr);
        return buf;
      }
    }
  }
  return "";
}

TEST(KitTmux, MenuFormAndHotKeyInARealTerminal) {
#ifndef QRV_KIT_DEMO
  GTEST_SKIP() << "the kit demo is not built";
#else
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession t("demo");
  ASSERT_TRUE(t.Start(QRV_KIT_DEMO));
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("READY")) << t.Screen();
  // Box characters arrive as their Unicode forms, and the background of
  // full blocks too.
  EXPECT_NE(t.Line(0).find("\u250C"), std::string::npos) << t.Line(0);
  EXPECT_NE(t.Line(10).find("\u2588\u2588\u2588"), std::string::npos) << t.Line(10);

  t.Keys("f");
  ASSERT_TRUE(t.WaitFor("Edit Form")) << t.Screen();
  t.Keys("e");
  ASSERT_TRUE(t.WaitFor("Demo Form")) << t.Screen();
  t.Keys("ibm");
  ASSERT_TRUE(t.WaitFor("IBM")) << t.Screen();
  // The program-wide hot key (Alt-M, sent as Escape and m) opens its window
  // above the form and leaves the form as it was.
  std::string before = t.Screen();
  t.Keys("M-m");
  ASSERT_TRUE(t.WaitFor("Hot key window")) << t.Screen();
  t.Keys("Space");
  ASSERT_TRUE(t.WaitGone("Hot key window")) << t.Screen();
  EXPECT_EQ(t.Screen(), before);
  // Port takes only 1 to 4; Tab moves on; the speed field opens its pick.
  t.Keys("Tab");
  t.Keys("7");
  t.Keys("3");
  t.Keys("Tab");
  ASSERT_TRUE(t.WaitFor("9600")) << t.Screen();  // only the pick shows it
  t.Keys("Down");
  t.Keys("Enter");
  // Ctrl-Enter, sent as its second binding Ctrl-J, completes the form.
  t.Keys("C-j");
  ASSERT_TRUE(t.WaitFor("NAME=IBM PORT=3 SPEED=9600")) << t.Screen();
  EXPECT_EQ(t.Screen().find("Demo Form"), std::string::npos);
  // Escape closes the pull-down, Right and Enter choose Quit.
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitGone("Edit Form")) << t.Screen();
  t.Keys("Right");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("demo ended with 9")) << t.Screen();
#endif
}

TEST(KitTmux, FunctionAndCursorKeysAreDecoded) {
#ifndef QRV_KIT_DEMO
  GTEST_SKIP() << "the kit demo is not built";
#else
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession t("keys");
  ASSERT_TRUE(t.Start(QRV_KIT_DEMO));
  ASSERT_TRUE(t.WaitFor("READY")) << t.Screen();
  t.Keys("M-f");  // the bar entry's own hot key
  ASSERT_TRUE(t.WaitFor("Edit Form")) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Demo Form")) << t.Screen();
  t.Keys("abcdef");
  t.Keys("Home");
  t.Keys("Right");
  t.Keys("DC");  // Delete
  t.Keys("End");
  t.Keys("BSpace");
  t.Keys("Left");
  t.Keys("IC");  // Insert
  t.Keys("x");
  ASSERT_TRUE(t.WaitFor("ACDXE")) << t.Screen();
  // Alt with a digit or a sign arrives as Escape and the character; it is
  // no Escape that would abandon the form, nor a character typed into it.
  t.Keys("M-1");
  t.Keys("M-/");
  t.Keys("y");
  ASSERT_TRUE(t.WaitFor("ACDXYE")) << t.Screen();
  EXPECT_NE(t.Screen().find("Demo Form"), std::string::npos) << t.Screen();
  t.Keys("BTab");  // Shift-Tab wraps to the last field and opens its pick
  ASSERT_TRUE(t.WaitFor("1200")) << t.Screen();
  t.Keys("Escape");
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("FORM ESCAPED")) << t.Screen();
  // Escape gave the name its old text back. Ctrl-Enter as a terminal with
  // extended keys reports it (CSI 13;5u) completes the form.
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Demo Form")) << t.Screen();
  t.Keys("-H 1b 5b 31 33 3b 35 75");
  ASSERT_TRUE(t.WaitFor("NAME= PORT=1 SPEED=2400")) << t.Screen();
  t.Keys("Down");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("This option is not yet implemented")) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitGone("Unimplemented Choice")) << t.Screen();
  // Two Escapes in one burst are two keys, not Alt with something.
  t.Keys("Escape Escape");
  ASSERT_TRUE(t.WaitFor("demo ended with -1")) << t.Screen();
#endif
}

// Every cell of the terminal against the grid the kit composed, on a
// terminal of sixteen colours and on one of eight (bright as bold), through
// screens with a bar, a shadowed pull-down, a form, a blinking hot-key
// window and an error box.
TEST(KitTmux, TheTerminalShowsEveryCellOfTheGridInItsColours) {
#ifndef QRV_KIT_DEMO
  GTEST_SKIP() << "the kit demo is not built";
#else
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"tmux-256color", "screen"}) {
    SCOPED_TRACE(term);
    std::string dump = "/tmp/qrvkit-grid-" + std::to_string(getpid()) + "-" + term;
    std::remove(dump.c_str());
    TmuxSession t(std::string("grid-") + term);
    ASSERT_TRUE(t.Start("QRV_KIT_DEMO_DUMP=" + dump + " " + QRV_KIT_DEMO, term));
    struct Step {
      const char* keys;
      const char* shows;
    } steps[] = {
        {"", "READY"},
        {"f", "Nothing Here"},
        {"e", "Demo Form"},
        {"M-m", "Press a key to close"},
        {"Space", "Speed"},
        {"Escape", "FORM ESCAPED"},
        {"n", "not yet implemented"},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.shows);
      if (*step.keys) t.Keys(step.keys);
      ASSERT_TRUE(t.WaitFor(step.shows)) << t.Screen();
      std::string diff;
      // The grid file and the terminal both settle once the demo waits.
      for (int i = 0; i < 50; ++i) {
        diff = CompareWithGrid(t.ScreenWithColours(), ReadDump(dump));
        if (diff.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_EQ(diff, "");
    }
    std::remove(dump.c_str());
  }
#endif
}

TEST(KitTmux, WithoutKeyboardInputEveryWaitEndsAsEscape) {
#ifndef QRV_KIT_DEMO
  GTEST_SKIP() << "the kit demo is not built";
#else
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // Input at its end (a terminal that went away) must not leave the
  // program spinning on reads: the menu gets Escape and ends.
  TmuxSession t("eof");
  ASSERT_TRUE(t.Start(std::string(QRV_KIT_DEMO) + " </dev/null"));
  ASSERT_TRUE(t.WaitFor("demo ended with -1")) << t.Screen();
#endif
}

}  // namespace
