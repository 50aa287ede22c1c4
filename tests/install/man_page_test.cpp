// The man page against the program: it renders without a warning, lists
// the run options `qrv -h` lists, and both lists of exit codes name every
// code the README gives (its table, and the codes of a failed download).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

RunResult Shell(const std::string& command) { return testsupport::RunShell(command); }

std::string Slurp(const fs::path& p) { return testsupport::TempDir::ReadFile(p.string()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The page as the build makes it from its source, with this build's paths.
const fs::path kManPage = fs::path(QRV_BINARY).parent_path() / "qrv.1";

// The lines of one section of the page, up to the next .SH.
std::vector<std::string> Section(const std::string& name) {
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& l : Lines(Slurp(kManPage))) {
    if (l.rfind(".SH", 0) == 0) {
      in = l == ".SH " + name || l == ".SH \"" + name + "\"";
      continue;
    }
    if (in) lines.push_back(l);
  }
  return lines;
}

// The first word of the line after each .TP: the items of a tagged list.
std::set<std::string> TaggedItems(const std::string& section) {
  std::set<std::string> items;
  std::vector<std::string> lines = Section(section);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    std::istringstream words(lines[i + 1]);
    std::string macro, item;
    words >> macro >> item;
    items.insert(std::regex_replace(item, std::regex(R"(\\-)"), "-"));
  }
  return items;
}

// qrv -h, run where no file of a run lies about.
std::string RunHelp(const std::string& option) {
  fs::path dir = fs::temp_directory_path() / ("qrv-man-page-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  RunResult o = Shell("cd '" + dir.string() + "' && '" QRV_BINARY "' " + option + " </dev/null 2>/dev/null");
  fs::remove_all(dir);
  EXPECT_EQ(o.exitCode, 0) << option;
  return o.out;
}

std::set<int> Numbers(const std::string& text, const std::string& pattern) {
  std::set<int> found;
  std::regex number(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    found.insert(std::stoi((*it)[1]));
  return found;
}

// Every code the README says the program ends with: the rows of its table
// of exit codes, and the three-digit codes of a failed download.
std::set<int> ReadmeCodes() {
  std::string readme = Slurp(QRV_SOURCE_DIR "/README.md");
  size_t table = readme.find("## Exit codes");
  size_t tableEnd = readme.find("\n## ", table + 1);
  std::set<int> codes = Numbers(readme.substr(table, tableEnd - table), R"(\n\| (\d+) \|)");
  // Its paragraph as one line, wherever its lines are broken.
  std::string joined = std::regex_replace(readme, std::regex(R"(([^\n])\n(?=[^\n]))"), "$1 ");
  size_t download = joined.find("A failed download ends the run with its code:");
  EXPECT_NE(download, std::string::npos);
  if (download == std::string::npos) return codes;
  size_t downloadEnd = joined.find('\n', download);
  std::set<int> more = Numbers(joined.substr(download, downloadEnd - download), R"((?:^|[^\d])(\d{3})(?=[^\d]))");
  EXPECT_FALSE(codes.empty());
  EXPECT_FALSE(more.empty());
  codes.insert(more.begin(), more.end());
  return codes;
}

TEST(ManPage, RendersWithoutAWarning) {
  RunResult o = Shell("groff -man -ww -z '" + kManPage.string() + "' 2>&1");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, "");
}

TEST(ManPage, HasTheUsualSections) {
  for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS",
                           "EXAMPLES", "SEE ALSO"})
    EXPECT_FALSE(Section(name).empty()) << name;
  std::string environment;
  for (const std::string& l : Section("ENVIRONMENT")) environment += l + "\n";
  EXPECT_NE(environment.find("QRV_COMn"), std::string::npos);
}

TEST(ManPage, ListsTheRunOptionsOfTheHelp) {
  // The options of the help are the words "-" and one character of its
  // indented lines, the table of options.
  std::set<std::string> help;
  std::regex option(R"((?:^|\s)(-[A-Za-z!])(?=\s|$))");
  for (const std::string& l : Lines(RunHelp("-h"))) {
    if (l.empty() || l[0] != ' ') continue;
    for (auto it = std::sregex_iterator(l.begin(), l.end(), option); it != std::sregex_iterator(); ++it)
      help.insert((*it)[1]);
  }
  std::set<std::string> page = TaggedItems("OPTIONS");
  EXPECT_EQ(page.erase("--help"), 1u);
  EXPECT_EQ(page.erase("--version"), 1u);
  EXPECT_EQ(page, help);
}

TEST(ManPage, LongHelpPrintsTheRunHelp) { EXPECT_EQ(RunHelp("--help"), RunHelp("-h")); }

TEST(ExitCodes, BothListsNameEveryCodeOfTheReadme) {
  const std::set<int> readme = ReadmeCodes();
  for (int code : {0, 1, 2, 30, 102, 103, 104, 255, 254, 253, 252, 251, 248, 241})
    EXPECT_EQ(readme.count(code), 1u) << code << " is missing from what the test reads of the README";

  std::set<int> page;
  for (const std::string& item : TaggedItems("EXIT STATUS")) page.insert(std::stoi(item));
  EXPECT_EQ(page, readme);

  // The help's list is the text after "Exit codes"; its numbers are codes.
  std::string help = RunHelp("-h");
  size_t from = help.find("Exit codes");
  ASSERT_NE(from, std::string::npos) << help;
  EXPECT_EQ(Numbers(help.substr(from), R"((?:^|[^\d-])(\d+)(?=[^\d]))"), readme);
}

}  // namespace
