// Golden whole-program cases: reading a case folder, running the built
// program on it under a pinned clock, and comparing what it printed and
// wrote with what the folder expects. tests/e2e/cases/README.md describes
// a case folder; this header is its one reader, so the two stay in step.
//
// Every function reports a problem as text (an empty string or an empty
// list means none); nothing here throws across its interface except the
// filesystem errors of a case folder that cannot be read at all.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/faketime.h"
#include "support/tmux.h"

namespace golden {

namespace fs = std::filesystem;

// A line of expected console text may hold this; it stands for any run of
// characters within that line.
inline const char* kAnyText = "{{*}}";

// ---------------------------------------------------------------------------
// Dates

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS", read as UTC (the program
// runs with TZ=UTC0). False for anything else or an impossible date.
inline bool ParseDateTime(const std::string& text, std::time_t& out) {
  int y, mo, d, h, mi, s = 0, used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n", &y, &mo, &d, &h, &mi, &used) != 5) return false;
  if (text[size_t(used)] == ':') {
    int more = 0;
    if (std::sscanf(text.c_str() + used, ":%2d%n", &s, &more) != 1 || more != 3) return false;
    used += more;
  }
  if (size_t(used) != text.size() || text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ') return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || y < 1970)
    return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  out = ::timegm(&tm);
  std::tm back{};
  ::gmtime_r(&out, &back);
  return back.tm_mday == d && back.tm_mon == mo - 1;  // 2026-02-30 is refused, not moved on
}

inline std::string FormatDateTime(std::time_t t) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// ---------------------------------------------------------------------------
// The CASE file

// What input/ cannot hold, made in the working directory once the input is
// laid out: a folder git would not keep, a FIFO, a socket, an empty file, a
// link, a line added to a file, a permission.
struct SetUpStep {
  std::string what;   // make, link, hardlink, append, mode
  std::string name;   // its path in the working directory
  std::string value;  // folder|fifo|socket|empty, the link's target, the line, the octal mode
};

// One thing done while a run goes on in a terminal.
struct TerminalStep {
  std::string what;   // wait, gone, keys, screen, end
  std::string value;  // the text, the keys, the screen file
};

// The user a run is made as: "nobody" when the tests run as root, so that a
// permission the set-up takes away is not passed over as root passes it.
constexpr uid_t kNobody = 65534;

struct RunStep {
  std::vector<std::string> args;
  std::time_t now = 0;
  int exitCode = 0;
  bool fresh = false;
  std::map<std::string, std::string> env;
  std::vector<std::string> absent;
  std::vector<SetUpStep> setUp;  // before this run (run 1, or a fresh run)
  bool asNobody = false;
  int cols = 0, rows = 0;        // a terminal of this size; 0: no terminal
  std::vector<TerminalStep> steps;
};

struct Case {
  std::vector<RunStep> runs;
  std::vector<SetUpStep> setUp;                // after every laying out of the input
  std::time_t mtime = 0;                       // of every input file
  std::map<std::string, std::time_t> mtimeOf;  // of one input file, by its path under input/
  // Input taken from the project instead of input/: the name in the
  // working directory, and the file or folder's path from the project root.
  std::map<std::string, std::string> inputFrom;
};

// Splits an argument line into words: blanks separate, '...' and "..."
// keep blanks and each other's quote; nothing else is special (no shell:
// a pattern such as *.CIS reaches the program as written).
inline bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\'' || c == '"') {
      size_t close = line.find(c, i + 1);
      if (close == std::string::npos) {
        error = "unclosed quote in: " + line;
        return false;
      }
      word += line.substr(i + 1, close - i - 1);
      inWord = true;
      i = close;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return true;
}

inline std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

// A name of the working directory as CASE writes it: \xHH stands for the
// byte HH (a control character a file name may hold), \\ for "\". `text`
// is a copy: `out` may be the same string.
inline bool Unescape(const std::string text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out.push_back(char(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

inline bool StaysInside(const std::string& path) {
  return !path.empty() && path[0] != '/' && path.find("..") == std::string::npos;
}

// Reads a CASE text. Keys before the first "run" are the defaults of every
// run; "run = ARGS" starts a run, and the keys after it belong to it.
// Returns the first problem found, with its line number.
inline std::string ParseCase(const std::string& text, Case& c) {
  c = Case();
  RunStep defaults;
  bool haveMtime = false;
  RunStep* current = &defaults;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string where = "CASE line " + std::to_string(number) + ": ";
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return where + "no '=' in: " + line;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    std::string word = key.substr(0, key.find(' '));
    std::string name = key.size() > word.size() ? Trim(key.substr(word.size())) : std::string();
    static const std::set<std::string> kNamed = {"mtime", "env", "input", "make", "link", "hardlink", "append", "mode"};
    if (!name.empty() && !kNamed.count(word)) return where + "unknown key: " + key;
    if (!name.empty() && word != "env" && !Unescape(name, name)) return where + "a \\ in a name is \\xHH or \\\\: " + key;
    static const std::set<std::string> kSteps = {"wait", "gone", "keys", "screen", "end"};
    std::string error;
    if (word == "run") {
      RunStep run = defaults;
      if (!SplitWords(value, run.args, error)) return where + error;
      c.runs.push_back(run);
      current = &c.runs.back();
    } else if (word == "now") {
      if (!ParseDateTime(value, current->now)) return where + "not a date and time (YYYY-MM-DD HH:MM[:SS]): " + value;
    } else if (word == "exit") {
      char* end = nullptr;
      long v = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || v < 0 || v > 255) return where + "not an exit code 0..255: " + value;
      current->exitCode = int(v);
    } else if (word == "fresh") {
      if (value != "yes" && value != "no") return where + "fresh is yes or no: " + value;
      current->fresh = value == "yes";
    } else if (word == "env") {
      if (name.empty()) return where + "env needs a name: env NAME = VALUE";
      current->env[name] = value;
    } else if (word == "absent") {
      std::vector<std::string> names;
      if (!SplitWords(value, names, error)) return where + error;
      current->absent.insert(current->absent.end(), names.begin(), names.end());
    } else if (word == "input") {
      if (current != &defaults) return where + "input belongs before the first run";
      if (name.empty() || value.empty()) return where + "input needs a name and a path: input NAME = PATH";
      if (!StaysInside(name) || !StaysInside(value))
        return where + "input names and paths stay inside the working directory and the project: " + line;
      c.inputFrom[name] = value;
    } else if (word == "make" || word == "link" || word == "hardlink" || word == "append" || word == "mode") {
      if (name.empty()) return where + word + " needs a name: " + word + " NAME = ...";
      if (!StaysInside(name)) return where + "set-up names stay inside the working directory: " + line;
      if (word == "make" && value != "folder" && value != "fifo" && value != "socket" && value != "empty")
        return where + "make is folder, fifo, socket or empty: " + value;
      if ((word == "link" || word == "hardlink") && (value.empty() || value[0] == '/' || !Unescape(value, value)))
        return where + word + " needs a target inside the working directory: " + line;
      if (word == "hardlink" && !StaysInside(value)) return where + "hardlink needs an input file: " + line;
      if (word == "append" && !Unescape(value, value)) return where + "a \\ in a line is \\xHH or \\\\: " + line;
      if (word == "mode" && (value.size() < 3 || value.size() > 4 || value.find_first_not_of("01234567") != std::string::npos))
        return where + "mode is octal, as chmod takes it (0300, 0444): " + value;
      (current == &defaults ? c.setUp : current->setUp).push_back({word, name, value});
    } else if (word == "user") {
      if (value != "nobody" && value != "self") return where + "user is nobody or self: " + value;
      current->asNobody = value == "nobody";
    } else if (word == "terminal") {
      int cols = 0, rows = 0, used = 0;
      if (std::sscanf(value.c_str(), "%dx%d%n", &cols, &rows, &used) != 2 || size_t(used) != value.size() ||
          cols < 20 || cols > 300 || rows < 5 || rows > 100)
        return where + "terminal is COLUMNSxROWS (80x25): " + value;
      current->cols = cols;
      current->rows = rows;
    } else if (kSteps.count(word)) {
      if (current == &defaults) return where + word + " belongs to a run";
      if (value.empty()) return where + word + " needs a value";
      if (word == "screen" && (value.find('/') != std::string::npos || value.rfind("screen", 0) == 0 ||
                               value.rfind("stdout", 0) == 0 || value.rfind("stderr", 0) == 0 ||
                               value.rfind("expected", 0) == 0 || value == "CASE" || value == "input"))
        return where + "a screen file is a plain name of its own (menu.screen): " + value;
      current->steps.push_back({word, value});
    } else if (word == "mtime") {
      if (current != &defaults) return where + "mtime belongs before the first run";
      std::time_t t;
      if (!ParseDateTime(value, t)) return where + "not a date and time (YYYY-MM-DD HH:MM[:SS]): " + value;
      if (name.empty()) {
        c.mtime = t;
        haveMtime = true;
      } else {
        c.mtimeOf[name] = t;
      }
    } else {
      return where + "unknown key: " + key;
    }
  }
  if (c.runs.empty()) return "CASE has no run line";
  for (size_t i = 0; i < c.runs.size(); ++i)
    if (c.runs[i].now == 0) return "run " + std::to_string(i + 1) + " has no date: give now = YYYY-MM-DD HH:MM";
  for (size_t i = 0; i < c.runs.size(); ++i) {
    const RunStep& run = c.runs[i];
    std::string which = "run " + std::to_string(i + 1);
    if (!run.steps.empty() && run.cols == 0) return which + " has terminal steps but no terminal = COLUMNSxROWS";
    if (!run.setUp.empty() && i > 0 && !run.fresh)
      return which + " has a set-up of its own: only run 1 or a run with fresh = yes may have one";
    if (run.asNobody && run.cols > 0) return which + ": user = nobody is for runs without a terminal";
  }
  if (!haveMtime) c.mtime = c.runs.front().now;
  return std::string();
}

// ---------------------------------------------------------------------------
// Files and trees

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

// Every regular file under `root`, by its path relative to it with "/"
// between folders. A missing root is an empty tree.
using Tree = std::map<std::string, std::string>;

inline Tree ReadTree(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return tree;
  // A folder the set-up made unreadable is passed over (only when the tests
  // do not run as root): the same before and after a run, so it compares.
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) tree[fs::relative(it->path(), root).generic_string()] = ReadBytes(it->path());
  return tree;
}

// A byte string as it can be read in a failure message.
inline std::string Visible(const std::string& s, size_t limit = 200) {
  std::string out;
  for (size_t i = 0; i < s.size() && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(char(c));
    }
  }
  if (s.size() > limit) out += "...";
  return out;
}

// Where two byte strings part: offset, line, and both lines there.
inline std::string DescribeDifference(const std::string& expected, const std::string& actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
  lineStart = (lineStart == std::string::npos || at == 0) ? 0 : lineStart + 1;
  size_t line = 1 + std::count(expected.begin(), expected.begin() + long(lineStart), '\n');
  auto lineAt = [&](const std::string& s) {
    if (lineStart >= s.size()) return std::string("(end of file)");
    size_t end = s.find('\n', lineStart);
    return Visible(s.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart + 1));
  };
  std::ostringstream out;
  out << expected.size() << " bytes expected, " << actual.size() << " written; first difference at byte " << at
      << " (line " << line << ")\n  expected: " << lineAt(expected) << "\n  actual:   " << lineAt(actual);
  return out.str();
}

// ---------------------------------------------------------------------------
// Console text

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl + 1 - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// One line against a pattern line in which kAnyText stands for any text
// (never a line end).
inline bool LineMatches(const std::string& pattern, const std::string& line) {
  size_t star = pattern.find(kAnyText);
  if (star == std::string::npos) return pattern == line;
  const size_t width = std::strlen(kAnyText);
  std::string head = pattern.substr(0, star);
  if (line.compare(0, head.size(), head) != 0) return false;
  std::string rest = pattern.substr(star + width);
  for (size_t from = head.size(); from <= line.size(); ++from) {
    if (LineMatches(rest, line.substr(from))) return true;
    if (line[from] == '\n') break;
  }
  return false;
}

// Empty when the text matches the expected text line by line.
inline std::string CompareConsole(const std::string& expected, const std::string& actual) {
  std::vector<std::string> want = SplitLines(expected), got = SplitLines(actual);
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    if (i < want.size() && i < got.size() && LineMatches(want[i], got[i])) continue;
    std::ostringstream out;
    out << "line " << i + 1 << " differs\n  expected: "
        << (i < want.size() ? Visible(want[i]) : std::string("(no more lines)"))
        << "\n  actual:   " << (i < got.size() ? Visible(got[i]) : std::string("(no more lines)"))
        << "\n--- whole text printed ---\n" << actual << "--- end ---";
    return out.str();
  }
  return std::string();
}

// The actual text, keeping each expected line that holds kAnyText and
// still matches, so that regenerating a case keeps its ignored parts.
inline std::string MergeConsole(const std::string& expected, const std::string& actual) {
  std::vector<std::string> want = SplitLines(expected), got = SplitLines(actual);
  std::string merged;
  for (size_t i = 0; i < got.size(); ++i) {
    bool keep = i < want.size() && want[i].find(kAnyText) != std::string::npos && LineMatches(want[i], got[i]);
    merged += keep ? want[i] : got[i];
  }
  return merged;
}

// ---------------------------------------------------------------------------
// The state of the working directory after a run

// What the run should have left, against what it left: every file either
// as expected, or as it was given, and nothing new that is not expected.
// `absent` names input files (or folders) the run removes.
inline std::vector<std::string> CompareState(const Tree& input, const Tree& expected, const Tree& actual,
                                             const std::vector<std::string>& absent) {
  std::vector<std::string> problems;
  auto isAbsent = [&](const std::string& name) {
    for (const std::string& a : absent)
      if (name == a || name.rfind(a + "/", 0) == 0) return true;
    return false;
  };
  for (const auto& [name, bytes] : actual) {
    if (isAbsent(name)) {
      problems.push_back(name + ": should be absent but is there");
    } else if (auto e = expected.find(name); e != expected.end()) {
      if (e->second != bytes) problems.push_back(name + ": " + DescribeDifference(e->second, bytes));
    } else if (auto i = input.find(name); i != input.end()) {
      if (i->second != bytes) problems.push_back(name + ": changed, and no expected file says so: " +
                                                 DescribeDifference(i->second, bytes));
    } else {
      problems.push_back(name + ": written, and no expected file says so (" + std::to_string(bytes.size()) +
                         " bytes: " + Visible(bytes, 80) + ")");
    }
  }
  for (const auto& [name, bytes] : expected)
    if (!actual.count(name)) problems.push_back(name + ": expected, but the run left no such file");
  for (const auto& [name, bytes] : input)
    if (!actual.count(name) && !expected.count(name) && !isAbsent(name))
      problems.push_back(name + ": given as input, and the run removed it (say absent = " + name + ")");
  return problems;
}

// The expected files a run's result gives: every file new or changed
// against the input.
inline Tree ExpectedFromRun(const Tree& input, const Tree& actual) {
  Tree expected;
  for (const auto& [name, bytes] : actual) {
    auto i = input.find(name);
    if (i == input.end() || i->second != bytes) expected[name] = bytes;
  }
  return expected;
}

// ---------------------------------------------------------------------------
// Running the program

using testsupport::FindLibFaketime;

struct Outcome {
  int exitCode = -1;
  std::string out, err;
  std::string problem;  // the program could not be run, was killed, or ran too long
};

// The environment of a run: a small fixed one, the wall clock frozen at
// `now` (UTC) through libfaketime; the monotonic clock is left alone so that
// time-outs still pass, and file times are the real ones.
inline std::map<std::string, std::string> RunEnvironment(const fs::path& dir, std::time_t now,
                                                         const std::string& libFaketime,
                                                         const std::map<std::string, std::string>& extraEnv) {
  std::map<std::string, std::string> envMap = {
      {"PATH", "/usr/bin:/bin"},
      {"HOME", dir.string()},
      {"LC_ALL", "C"},
      {"TZ", "UTC0"},
      {"LD_PRELOAD", libFaketime},
      {"FAKETIME", FormatDateTime(now)},
      {"NO_FAKE_STAT", "1"},
      {"DONT_FAKE_MONOTONIC", "1"},
  };
  // A sanitizer build's settings reach the program under test too, so that
  // its reports stop it as they stop the tests.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) envMap[name] = value;
  for (const auto& [k, v] : extraEnv) envMap[k] = v;
  return envMap;
}

// Runs `program` with `args` in `dir`: standard input /dev/null, output and
// errors into files of `scratch`, the environment of RunEnvironment. As
// root, `asNobody` makes the run as the user nobody.
inline Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                          const fs::path& scratch, std::time_t now, const std::string& libFaketime,
                          const std::map<std::string, std::string>& extraEnv, double timeoutSeconds = 60,
                          bool asNobody = false) {
  Outcome o;
  fs::path outFile = scratch / "stdout", errFile = scratch / "stderr";
  std::map<std::string, std::string> envMap = RunEnvironment(dir, now, libFaketime, extraEnv);
  std::vector<std::string> envStrings, argStrings = {program};
  for (const auto& [k, v] : envMap) envStrings.push_back(k + "=" + v);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (std::string& s : argStrings) argv.push_back(s.data());
  for (std::string& s : envStrings) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const bool dropToNobody = asNobody && ::geteuid() == 0;

  pid_t pid = ::fork();
  if (pid < 0) {
    o.problem = "fork failed";
    return o;
  }
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    if (dropToNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  while (true) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      o.problem = "still running after " + std::to_string(int(timeoutSeconds)) + " seconds; killed";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (o.problem.empty()) {
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) o.problem = "ended by signal " + std::to_string(WTERMSIG(status));
  }
  o.out = ReadBytes(outFile);
  o.err = ReadBytes(errFile);
  return o;
}

// Sets a file's access and modification time (of a link itself, not of
// what it names).
inline bool SetFileTime(const fs::path& path, std::time_t t) {
  timespec times[2] = {{t, 0}, {t, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Modification times (nanoseconds) and sizes of every file under `root`.
inline std::map<std::string, std::pair<int64_t, int64_t>> FileTimes(const fs::path& root) {
  std::map<std::string, std::pair<int64_t, int64_t>> times;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    if (it->is_regular_file(ec) && ::stat(it->path().c_str(), &st) == 0)
      times[fs::relative(it->path(), root).generic_string()] = {
          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, int64_t(st.st_size)};
  }
  return times;
}

// Gives the owner back every folder under `root` (top down, so that a
// folder the set-up closed can be entered again), so that it can be read
// and removed when the tests do not run as root.
inline void GiveBack(const fs::path& root) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  ::chmod(root.c_str(), (st.st_mode & 07777) | S_IRWXU);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) GiveBack(entry.path());
}

// Hands the working directory to the user nobody, so that a run made as
// nobody works in a directory of its own as a user does.
inline void HandOver(const fs::path& scratchRoot, const fs::path& work) {
  ::chmod(scratchRoot.c_str(), 0711);
  ::lchown(work.c_str(), kNobody, kNobody);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(work, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    ::lchown(it->path().c_str(), kNobody, kNobody);
}

// ---------------------------------------------------------------------------
// One whole case

struct Settings {
  std::string sourceDir;    // the project root, which `input NAME = PATH` paths start from
  std::string program;      // the built qrv
  std::string messageFile;  // laid out as QRV.HLP unless the case brings one
  std::string libFaketime;
  bool update = false;      // write the expectations from the runs instead of comparing
  double stepSeconds = 20;  // how long a terminal step waits for what it waits for
};

// The modification time an input file gets: that of the longest `mtime
// NAME` naming the file or a folder above it, else the case's own.
inline std::time_t InputTime(const Case& c, const std::string& file) {
  std::time_t t = c.mtime;
  size_t best = 0;
  for (const auto& [name, when] : c.mtimeOf)
    if ((file == name || file.rfind(name + "/", 0) == 0) && name.size() > best) {
      best = name.size();
      t = when;
    }
  return t;
}

// Lays the input out in `work`: every file of the tree, each dated as the
// case says. Returns a problem, or empty.
inline std::string LayOut(const Case& c, const Tree& input, const fs::path& work) {
  std::error_code ec;
  GiveBack(work);
  fs::remove_all(work, ec);
  fs::create_directories(work);
  for (const auto& [name, t] : c.mtimeOf) {
    bool names = false;
    for (const auto& entry : input) names = names || entry.first == name || entry.first.rfind(name + "/", 0) == 0;
    for (const RunStep& run : c.runs)
      for (const SetUpStep& step : run.setUp) names = names || step.name == name;
    for (const SetUpStep& step : c.setUp) names = names || step.name == name;
    if (!names) return "mtime names no input file or folder: " + name;
  }
  for (const auto& [name, bytes] : input)
    if (!WriteBytes(work / name, bytes) || !SetFileTime(work / name, InputTime(c, name)))
      return "cannot lay out input file " + name;
  return std::string();
}

// Makes the set-up steps in `work`, in their order; the permissions last,
// so that a folder closed to writing was still filled first. Returns a
// problem, or empty.
inline std::string MakeSetUp(const Case& c, const std::vector<SetUpStep>& steps, const fs::path& work) {
  for (const SetUpStep& step : steps) {
    const fs::path at = work / step.name;
    const std::string what = step.what + " " + Visible(step.name) + ": ";
    std::error_code ec;
    fs::create_directories(at.parent_path(), ec);
    bool made = true;
    if (step.what == "make" && step.value == "folder") {
      made = fs::create_directory(at, ec);
    } else if (step.what == "make" && step.value == "fifo") {
      made = ::mkfifo(at.c_str(), 0644) == 0;
    } else if (step.what == "make" && step.value == "empty") {
      made = !fs::exists(at) && WriteBytes(at, "");
    } else if (step.what == "make" && step.value == "socket") {
      // A bound socket leaves its name behind when it is closed: a file
      // that no open() can read.
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      if (at.string().size() >= sizeof addr.sun_path) return what + "the path is too long for a socket";
      std::memcpy(addr.sun_path, at.c_str(), at.string().size());
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      if (fd >= 0) ::close(fd);
    } else if (step.what == "link") {
      made = ::symlink(step.value.c_str(), at.c_str()) == 0;
    } else if (step.what == "hardlink") {
      made = ::link((work / step.value).c_str(), at.c_str()) == 0;
    } else if (step.what == "append") {
      made = fs::is_regular_file(at) && WriteBytes(at, ReadBytes(at) + step.value + "\n");
    } else if (step.what != "mode") {
      return what + "not a set-up step";
    }
    if (!made) return what + "cannot be made (" + std::strerror(errno) + ")";
    if (step.what != "mode") SetFileTime(at, InputTime(c, step.name));
  }
  for (const SetUpStep& step : steps)
    if (step.what == "mode" && ::chmod((work / step.name).c_str(), mode_t(std::stoi(step.value, nullptr, 8))) != 0)
      return "mode " + Visible(step.name) + ": " + std::strerror(errno);
  return std::string();
}

// Compares (or, when updating, writes) one console stream of a run.
inline std::string CheckConsole(const fs::path& file, const std::string& printed, bool update) {
  std::string expected = fs::exists(file) ? ReadBytes(file) : std::string();
  if (update) {
    std::string merged = MergeConsole(expected, printed);
    std::error_code ec;
    if (merged.empty()) fs::remove(file, ec);
    else WriteBytes(file, merged);
    return std::string();
  }
  std::string problem = CompareConsole(expected, printed);
  return problem.empty() ? problem : file.filename().string() + ": " + problem;
}

inline std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// ---------------------------------------------------------------------------
// A run in a terminal

// A terminal's text as a screen file holds it: each row without the blanks
// at its end, and no blank rows after the last one that shows something.
inline std::string ScreenText(const std::string& capture) {
  std::vector<std::string> rows;
  for (std::string line : SplitLines(capture)) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Compares the screen with a screen file: the screen has `seconds` to come
// to show it, since a program draws a screen in more than one write. When
// updating, the screen once it stays as it is is written instead.
inline std::string CheckScreen(const fs::path& file, testsupport::TmuxSession& session, bool update, bool keepEmpty,
                               double seconds) {
  std::string expected = fs::exists(file) ? ReadBytes(file) : std::string();
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string shown = ScreenText(session.Screen());
  if (update) {
    for (std::string last; shown != last && std::chrono::steady_clock::now() < end;) {
      last = shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      shown = ScreenText(session.Screen());
    }
    std::string merged = MergeConsole(expected, shown);
    std::error_code ec;
    if (merged.empty() && !keepEmpty) fs::remove(file, ec);
    else WriteBytes(file, merged);
    return std::string();
  }
  while (!CompareConsole(expected, shown).empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shown = ScreenText(session.Screen());
  }
  std::string problem = CompareConsole(expected, shown);
  return problem.empty() ? problem : file.filename().string() + ": " + problem;
}

// Runs the program in a terminal of the run's size (a tmux session of its
// own), with the environment of RunEnvironment, TERM=xterm-256color and
// LC_ALL=C.UTF-8 unless the case names others, and makes the run's steps in order. The
// outcome's `out` is the screen once the program has ended; a step that
// did not come true is a problem in `problems`, and ends the steps.
inline Outcome RunInTerminal(const fs::path& folder, const Settings& settings, const RunStep& run, const fs::path& dir,
                             const fs::path& scratch, std::vector<std::string>& problems, const std::string& what) {
  Outcome o;
  if (!testsupport::HaveTmux()) {
    o.problem = "tmux is not installed, and a terminal run is made in it; `make test` installs it";
    return o;
  }
  // A terminal as tmux gives one: UTF-8, so that the screen shows the
  // characters the program draws, not a fallback for a plain terminal.
  std::map<std::string, std::string> extra = {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}};
  for (const auto& [k, v] : run.env) extra[k] = v;
  std::map<std::string, std::string> env = RunEnvironment(dir, run.now, settings.libFaketime, extra);
  std::string command = "env -i";
  for (const auto& [k, v] : env) command += " " + testsupport::ShellQuote(k + "=" + v);
  command += " " + testsupport::ShellQuote(settings.program);
  for (const std::string& a : run.args) command += " " + testsupport::ShellQuote(a);
  const fs::path exitFile = scratch / "exitcode";
  std::error_code ec;
  fs::remove(exitFile, ec);
  testsupport::TmuxSession session(dir.string(), command, run.cols, run.rows, exitFile.string());
  int code = -1;
  for (const TerminalStep& step : run.steps) {
    std::string failed;
    if (step.what == "wait") {
      if (!session.WaitFor(step.value, settings.stepSeconds)) failed = "never shown";
    } else if (step.what == "gone") {
      if (!session.WaitGone(step.value, settings.stepSeconds)) failed = "never left the screen";
    } else if (step.what == "keys") {
      std::vector<std::string> keys;
      std::string error;
      SplitWords(step.value, keys, error);
      std::string quoted;
      for (const std::string& k : keys) quoted += " " + testsupport::ShellQuote(k);
      session.Keys(quoted);
      // Escape and a key too soon after it would read as Alt and that key.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else if (step.what == "screen") {
      if (std::string p = CheckScreen(folder / step.value, session, settings.update, true, settings.stepSeconds); !p.empty())
        problems.push_back(what + "screen = " + step.value + ": " + p);
    } else if (step.what == "end") {
      // A key pressed before the program waits may be dropped as typed
      // ahead, so it is pressed until the program ends.
      code = session.PressUntilExit(step.value, settings.stepSeconds);
      if (code == -1) failed = "pressed, and the program went on";
    }
    if (!failed.empty()) {
      problems.push_back(what + step.what + " = " + step.value + ": " + failed + "\n--- screen ---\n" +
                         ScreenText(session.Screen()) + "--- end ---");
      break;
    }
  }
  if (code == -1) code = session.WaitExit(60);
  if (code == -1) {
    o.problem = "still running after the last step and 60 seconds more; killed\n--- screen ---\n" +
                ScreenText(session.Screen()) + "--- end ---";
    return o;
  }
  o.exitCode = code;
  // The terminal may still be drawing the program's last output.
  o.out = ScreenText(session.Screen());
  for (int i = 0; i < 15; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string again = ScreenText(session.Screen());
    if (again == o.out) break;
    o.out = again;
  }
  return o;
}

// ---------------------------------------------------------------------------
// The case folder

// The names a case folder may hold besides CASE and input/: the console,
// screen and state expectations of its runs, the screens its terminal
// steps name, and notes. Anything else is a mistake (a misspelt or
// mis-numbered expectation would otherwise never be compared).
inline std::vector<std::string> StrayEntries(const fs::path& folder, const Case& c) {
  const size_t runs = c.runs.size();
  std::set<std::string> known = {"CASE", "input", "README", "README.md"};
  for (size_t k = 1; k <= runs; ++k)
    for (const char* stem : {"stdout", "stderr", "expected", "screen"})
      known.insert(runs == 1 ? std::string(stem) : std::string(stem) + "." + std::to_string(k));
  for (const RunStep& run : c.runs)
    for (const TerminalStep& step : run.steps)
      if (step.what == "screen") known.insert(step.value);
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (!known.count(name))
      stray.push_back(name + ": not a file of this case (" + std::to_string(runs) +
                      (runs == 1 ? " run: stdout, stderr, screen, expected/" : " runs: stdout.N, stderr.N, screen.N, expected.N/") +
                      ", or a screen a step names)");
  }
  std::sort(stray.begin(), stray.end());
  return stray;
}

// Runs every run of the case folder in `scratchRoot` (an empty directory
// the caller owns) and returns every difference found, each naming its run.
inline std::vector<std::string> RunCase(const fs::path& folder, const Settings& settings, const fs::path& scratchRoot) {
  std::vector<std::string> problems;
  Case c;
  std::string error = ParseCase(ReadBytes(folder / "CASE"), c);
  if (!error.empty()) return {folder.string() + ": " + error};
  problems = StrayEntries(folder, c);
  Tree input = ReadTree(folder / "input");
  for (const auto& [name, from] : c.inputFrom) {
    const fs::path source = fs::path(settings.sourceDir) / from;
    Tree taken;
    if (fs::is_regular_file(source)) taken[""] = ReadBytes(source);
    else taken = ReadTree(source);
    if (taken.empty()) return {"input " + name + ": " + source.string() + " is missing or empty"};
    for (auto& [rel, bytes] : taken) {
      std::string at = rel.empty() ? name : name + "/" + rel;
      if (input.count(at)) return {"input " + name + ": " + at + " is also in input/"};
      input[at] = std::move(bytes);
    }
  }
  // The shipped message file, unless the case brings a QRV.HLP of its own
  // (a file, or something the set-up makes in its place).
  bool ownHelp = input.count("QRV.HLP") != 0;
  auto makesHelp = [](const std::vector<SetUpStep>& steps) {
    for (const SetUpStep& step : steps)
      if (step.name == "QRV.HLP" && step.what != "append" && step.what != "mode") return true;
    return false;
  };
  ownHelp = ownHelp || makesHelp(c.setUp);
  for (const RunStep& run : c.runs) ownHelp = ownHelp || makesHelp(run.setUp);
  if (!ownHelp) input["QRV.HLP"] = ReadBytes(settings.messageFile);
  const fs::path work = scratchRoot / "work", scratch = scratchRoot / "out";
  fs::create_directories(scratch);
  // What every file is compared with: the working directory as the input
  // and the set-up left it, before run 1 or a fresh run.
  Tree given;
  auto prepare = [&](const RunStep& run) {
    std::string problem = LayOut(c, input, work);
    if (problem.empty()) problem = MakeSetUp(c, c.setUp, work);
    if (problem.empty()) problem = MakeSetUp(c, run.setUp, work);
    given = ReadTree(work);
    return problem;
  };

  for (size_t k = 0; k < c.runs.size(); ++k) {
    const RunStep& run = c.runs[k];
    const std::string suffix = c.runs.size() == 1 ? "" : "." + std::to_string(k + 1);
    const std::string what = "run " + std::to_string(k + 1) + " (qrv " + Joined(run.args) + "): ";
    if (k == 0 || run.fresh)
      if (error = prepare(run); !error.empty()) {
        GiveBack(work);
        problems.push_back(error);
        return problems;
      }
    if (run.asNobody && ::geteuid() == 0) HandOver(scratchRoot, work);

    auto before = FileTimes(work);
    Outcome o = run.cols > 0 ? RunInTerminal(folder, settings, run, work, scratch, problems, what)
                             : RunProgram(settings.program, run.args, work, scratch, run.now, settings.libFaketime,
                                          run.env, 60, run.asNobody);
    if (!o.problem.empty()) {
      problems.push_back(what + o.problem + "\n--- stdout ---\n" + o.out + "--- stderr ---\n" + o.err);
      GiveBack(work);
      return problems;
    }
    // What the run wrote carries the run's date, as it would on the day,
    // so a later run that reads a file's date sees a fixed one.
    for (const auto& [name, stamp] : FileTimes(work)) {
      auto was = before.find(name);
      if (was == before.end() || was->second != stamp) SetFileTime(work / name, run.now);
    }

    if (o.exitCode != run.exitCode)
      problems.push_back(what + "exit code " + std::to_string(o.exitCode) + ", expected " +
                         std::to_string(run.exitCode) + "\n--- " + (run.cols > 0 ? "screen" : "stdout") + " ---\n" +
                         o.out + "--- stderr ---\n" + o.err);
    // In a terminal both streams go to the screen: what it shows once the
    // program has ended is compared, and nothing can be in the streams.
    const std::pair<std::string, const std::string*> streams[] = {
        {run.cols > 0 ? "screen" : "stdout", &o.out}, {"stderr", &o.err}};
    for (const auto& [name, text] : streams)
      if (error = CheckConsole(folder / (name + suffix), *text, settings.update); !error.empty())
        problems.push_back(what + error);
    if (run.cols > 0 && fs::exists(folder / ("stdout" + suffix)))
      problems.push_back(what + "stdout" + suffix + ": a run in a terminal prints to its screen");

    const fs::path expectedDir = folder / ("expected" + suffix);
    Tree actual = ReadTree(work);
    if (settings.update) {
      std::error_code ec;
      fs::remove_all(expectedDir, ec);
      for (const auto& [name, bytes] : ExpectedFromRun(given, actual)) WriteBytes(expectedDir / name, bytes);
    }
    for (const std::string& problem : CompareState(given, ReadTree(expectedDir), actual, run.absent))
      problems.push_back(what + problem);
  }
  GiveBack(work);
  return problems;
}

}  // namespace golden
