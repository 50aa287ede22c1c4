// Runs the program (or any command) in a directory, as a script would:
// standard input from /dev/null, output and errors captured.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q.push_back(c);
  }
  return q + "'";
}

// `args` is appended to the command line as it stands (quote it yourself);
// `env` words (NAME=VALUE ...) go before the program.
inline RunResult RunIn(const std::string& dir, const std::string& program, const std::string& args,
                       const std::string& env = "") {
  RunResult r;
  std::string outFile = dir + "/.stdout", errFile = dir + "/.stderr";
  std::string cmd = "cd " + ShellQuote(dir) + " && " + env + " " + ShellQuote(program) + " " + args + " </dev/null >" +
                    ShellQuote(outFile) + " 2>" + ShellQuote(errFile);
  int status = std::system(cmd.c_str());
  if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = TempDir::ReadFile(outFile);
  r.err = TempDir::ReadFile(errFile);
  std::remove(outFile.c_str());
  std::remove(errFile.c_str());
  return r;
}

// Runs a shell command line as it stands; its exit code and what it wrote
// to standard output (err stays empty: redirect in the line to keep it).
inline RunResult RunShell(const std::string& command) {
  RunResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = ::pclose(p);
  r.exitCode = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Copies the shipped message file into a test directory.
inline void InstallMessageFile(const TempDir& dir) {
  dir.Write("QRV.HLP", TempDir::ReadFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
}

}  // namespace testsupport
