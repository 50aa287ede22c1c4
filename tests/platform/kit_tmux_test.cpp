// The terminal back end in a real terminal: the kit demo runs under tmux,
// keys go in through send-keys and the screen comes back through
// capture-pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

  bool Start(const std::string& program) {
    std::string cmd = Tmux() + " new-session -d -x 80 -y 25 \"env LANG=C.UTF-8 LC_ALL= TERM=tmux-256color " +
                      program + "; sleep 30\"";
    return std::system(cmd.c_str()) == 0;
  }
  void Keys(const std::string& keys) {
    std::system((Tmux() + " send-keys -t 0 " + keys).c_str());
    // Escape followed too soon by a letter would read as Alt with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  std::string Screen() { return Run(Tmux() + " capture-pane -p -t 0"); }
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
