// Drives a program in a real terminal: a detached tmux session of 80 x 25
// on a private server socket, keys sent in, the screen read back as text.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/run_program.h"

namespace testsupport {

inline bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

inline std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

class TmuxSession {
 public:
  // Starts `command` in `dir`; when it ends, its exit code is written to
  // `exitFile` (by default the file .exitcode there).
  TmuxSession(const std::string& dir, const std::string& command, int cols = 80, int rows = 25,
              const std::string& exitFile = "")
      : socket_("qrv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)),
        exitFile_(exitFile.empty() ? dir + "/.exitcode" : exitFile) {
    std::string inner = "cd " + ShellQuote(dir) + " && TERM=xterm-256color " + command + "; echo $? > " +
                        ShellQuote(exitFile_) + "; sleep 30";
    Tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " -s t " +
         ShellQuote(inner));
  }
  ~TmuxSession() { Tmux("kill-server"); }
  // With the colours as escape sequences and the blanks at line ends kept.
  std::string ScreenWithColours() {
    return Capture("tmux -L " + socket_ + " capture-pane -p -e -N -t t 2>/dev/null");
  }

  void Keys(const std::string& keys) { Tmux("send-keys -t t " + keys); }
  std::string Screen() { return Capture("tmux -L " + socket_ + " capture-pane -p -t t 2>/dev/null"); }
  // The title the program in the pane set (by an escape sequence).
  std::string Title() { return Capture("tmux -L " + socket_ + " display-message -p -t t '#{pane_title}' 2>/dev/null"); }

  // Waits up to `seconds` for the text to appear on the screen.
  bool WaitFor(const std::string& text, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Waits up to `seconds` for the text to leave the screen.
  bool WaitGone(const std::string& text, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Waits for the program to end; its exit code, or -1.
  int WaitExit(double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      std::string code = TempDir::ReadFile(exitFile_);
      if (!code.empty()) return std::atoi(code.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }
  // Presses `key` until the program ends, for a wait that a key ends: a key
  // pressed before the program waits may be dropped as typed ahead, so it
  // is pressed again. The exit code, or -1.
  int PressUntilExit(const std::string& key, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      Keys(key);
      int code = WaitExit(0.3);
      if (code != -1) return code;
    }
    return -1;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  void Tmux(const std::string& args) {
    std::string cmd = "tmux -L " + socket_ + " " + args + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    (void)rc;
  }
  std::string socket_;
  std::string exitFile_;
};

}  // namespace testsupport
