// The shipped message and help file, data/QRV.HLP, against what the program
// asks of it: every number the code uses is there, every print message takes
// exactly the values its caller hands it, every scan format reads the fields
// its reader expects, the Prodigy markers cannot be mistaken for another
// service's screens, and every help screen fits the help window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = QRV_SOURCE_DIR;
const std::string kHelpFile = kSourceDir + "/data/QRV.HLP";

class MessageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core::LoadMessageFile(kHelpFile)) << kHelpFile;
  }
  void TearDown() override { core::LoadMessageFile(""); }
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool InMessageFamily(int n) {
  return (n >= 32769 && n <= 32773) || (n >= 36864 && n <= 36973) ||
         (n >= 37889 && n <= 37920) || (n >= 38912 && n <= 38992) ||
         (n >= 40000 && n <= 40999);  // the program's own texts
}

// ---- the file as written ------------------------------------------------
// The loader forgives what an editor of the file should not be forgiven
// silently (a number given twice, a text cut at 254 characters, a help
// screen that swallows the rest of the file), so these are read raw.

struct RawEntry {
  std::string kind;  // MSG or HELP
  int number;
  int line;
  std::string text;  // MSG: the text as written
};

struct RawFile {
  std::vector<RawEntry> entries;
  std::vector<std::string> problems;
};

RawFile ReadRaw() {
  RawFile f;
  std::ifstream in(kHelpFile, std::ios::binary);
  std::string line;
  int lineNo = 0;
  bool inHelp = false;
  int helpStart = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inHelp) {
      if (line == "END") inHelp = false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::string kind = StartsWith(line, "MSG ") ? "MSG" : StartsWith(line, "HELP ") ? "HELP" : "";
    if (kind.empty()) {
      f.problems.push_back("line " + std::to_string(lineNo) + " is neither MSG, HELP nor a comment: " + line);
      continue;
    }
    size_t pos = kind.size() + 1;
    size_t end = pos;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == pos || (end < line.size() && line[end] != ' ')) {
      f.problems.push_back("line " + std::to_string(lineNo) + " has no number: " + line);
      continue;
    }
    RawEntry e{kind, std::stoi(line.substr(pos, end - pos)), lineNo,
               end < line.size() ? line.substr(end + 1) : std::string()};
    if (kind == "HELP") {
      inHelp = true;
      helpStart = lineNo;
    }
    f.entries.push_back(e);
  }
  if (inHelp) f.problems.push_back("the help screen of line " + std::to_string(helpStart) + " has no END");
  return f;
}

// The escapes the file's header promises; anything else after a backslash
// is a typing mistake that would show on the screen.
bool UnescapedLength(const std::string& raw, size_t& length, std::string& problem) {
  std::string s = raw;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  length = 0;
  for (size_t i = 0; i < s.size(); ++i, ++length) {
    if (s[i] != '\\') continue;
    if (i + 1 >= s.size() || !std::strchr("nrt\\\"", s[i + 1])) {
      problem = "unknown escape at column " + std::to_string(i);
      return false;
    }
    ++i;
  }
  return true;
}

TEST_F(MessageFile, EveryLineIsAnEntryAndNoNumberIsGivenTwice) {
  RawFile f = ReadRaw();
  for (const std::string& p : f.problems) ADD_FAILURE() << p;
  std::map<std::string, int> seen;
  for (const RawEntry& e : f.entries) {
    std::string key = e.kind + " " + std::to_string(e.number);
    auto [it, fresh] = seen.emplace(key, e.line);
    EXPECT_TRUE(fresh) << key << " on line " << e.line << " repeats line " << it->second;
    if (e.kind != "MSG") continue;
    EXPECT_TRUE(InMessageFamily(e.number)) << "MSG " << e.number << " is outside every message family";
    size_t length = 0;
    std::string problem;
    EXPECT_TRUE(UnescapedLength(e.text, length, problem)) << "MSG " << e.number << ": " << problem;
    EXPECT_LE(length, core::kMaxMessageLength) << "MSG " << e.number << " would be cut";
  }
  EXPECT_TRUE(core::MessageFileWarnings().empty())
      << "the loader replaced a scan format: " << core::MessageFileWarnings().front();
}

// ---- the numbers the code uses ------------------------------------------

// Every run of exactly five digits in a message family, in every source file.
std::map<int, std::string> NumbersUsedByTheCode() {
  std::map<int, std::string> used;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceDir + "/src")) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < text.size();) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
      // A hex or other literal glued to letters (0x36900, 36900u) is no
      // message number.
      bool glued = i > 0 && (std::isalpha(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_');
      std::string word = text.substr(i, j - i);
      if (!glued && word.size() == 5 && word.find_first_not_of("0123456789") == std::string::npos) {
        int n = std::stoi(word);
        if (InMessageFamily(n))
          used.emplace(n, fs::relative(entry.path(), kSourceDir).string());
      }
      i = j;
    }
  }
  return used;
}

TEST_F(MessageFile, HoldsEveryNumberTheCodeUses) {
  std::map<int, std::string> used = NumbersUsedByTheCode();
  for (const auto& [number, file] : used) {
    core::HelpScreen screen;
    EXPECT_TRUE(core::HasMessage(number) || core::FindHelp(number, screen))
        << number << " (used in " << file << ") is not in QRV.HLP";
  }
}

// Message numbers are named in one place, each once: a second name for a
// number, or a number named again inside a module, is how two parts of the
// program come to show each other's text.
TEST(MessageNumbers, EachIsNamedOnceInTheRegistryAndNowhereElse) {
  const std::regex definition(R"(constexpr int (kMsg\w+) = (\d+);)");
  std::map<int, std::string> nameOf;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceDir + "/src")) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string file = fs::relative(entry.path(), kSourceDir).string();
    for (std::sregex_iterator m(text.begin(), text.end(), definition), end; m != end; ++m) {
      EXPECT_EQ("src/core/message_numbers.h", file) << (*m)[1] << " is named outside the registry";
      const int number = std::stoi((*m)[2]);
      auto [at, fresh] = nameOf.emplace(number, (*m)[1]);
      EXPECT_TRUE(fresh) << number << " is named " << at->second << " and " << (*m)[1];
    }
  }
  EXPECT_FALSE(nameOf.empty());
}

// ---- print messages -------------------------------------------------------

// Where a message goes decides what it may hold.
enum class Use {
  kLine,    // printed on the run console or into the report: ends its line
  kPlaced,  // written at a place, a title or an error box: no line end
  kRaw,     // shown as it stands, never formatted: no conversion at all
};

struct PrintCase {
  int number;
  const char* args;  // conversions in order: s d ld c f
  Use use;
  int width;         // columns each formatted line may take; 0: no limit
};

// The values each message receives from its caller, in order.
const PrintCase kPrintCases[] = {
    // Download error boxes: shown whole, lines up to 64 columns.
    {32769, "", Use::kRaw, 64},
    {32770, "", Use::kRaw, 64},
    {32771, "", Use::kRaw, 64},
    {32772, "", Use::kRaw, 64},
    {32773, "", Use::kRaw, 64},
    // Update run.
    {36864, "", Use::kPlaced, 78},
    {36865, "", Use::kPlaced, 78},
    {36896, "", Use::kPlaced, 76},
    {40060, "", Use::kPlaced, 76},
    {36899, "c", Use::kLine, 78},
    {36900, "c", Use::kLine, 78},
    {36901, "c", Use::kLine, 78},
    {36902, "f", Use::kLine, 78},
    {36903, "", Use::kLine, 78},
    {36904, "d s", Use::kLine, 78},
    {36905, "", Use::kLine, 78},
    {36906, "", Use::kLine, 78},
    {36907, "d", Use::kLine, 78},
    {36908, "s", Use::kLine, 78},
    {36909, "", Use::kLine, 78},
    {36910, "", Use::kLine, 78},
    {36911, "s", Use::kPlaced, 0},  // the caller adds ": " and the reason
    {36921, "d", Use::kLine, 78},
    {36922, "s d s s", Use::kLine, 0},
    {36923, "s", Use::kLine, 78},
    {36924, "", Use::kLine, 78},
    {36925, "s s f f f f f d", Use::kPlaced, 72},  // NH and NL follow it
    {36927, "", Use::kPlaced, 80},
    {36928, "", Use::kLine, 78},
    {36929, "", Use::kLine, 78},
    {36930, "", Use::kLine, 78},
    {36931, "", Use::kPlaced, 60},  // the answer is typed after it
    {36932, "", Use::kPlaced, 64},
    {36933, "s", Use::kPlaced, 64},
    {36934, "", Use::kPlaced, 64},
    {36935, "", Use::kPlaced, 76},
    {36936, "s", Use::kLine, 78},
    {36937, "s", Use::kLine, 78},
    {36938, "s d", Use::kLine, 78},
    {36939, "s f s", Use::kLine, 78},
    {36940, "", Use::kLine, 78},
    {36941, "s", Use::kLine, 78},
    {36942, "d", Use::kLine, 78},
    {36944, "f f f f f f f", Use::kPlaced, 57},  // after a 15-column name; " V NL NH" follow
    {36945, "f f f f f", Use::kLine, 73},        // after "%04d/"
    {36947, "d d s", Use::kPlaced, 70},
    {36949, "d d", Use::kLine, 80},
    {36950, "d d d", Use::kLine, 80},
    {36951, "", Use::kLine, 80},
    {36952, "", Use::kLine, 80},
    {36953, "s", Use::kLine, 78},
    {36954, "", Use::kLine, 78},
    {36967, "s", Use::kLine, 78},
    {36968, "", Use::kLine, 78},
    {36969, "", Use::kPlaced, 76},
    {36970, "s", Use::kLine, 78},
    {36971, "", Use::kPlaced, 76},
    {36973, "s", Use::kPlaced, 0},  // the caller adds ": " and the reason
    // Update run, texts of its own.
    {40000, "s s", Use::kLine, 78},
    {40001, "s s", Use::kLine, 78},
    {40002, "s s", Use::kLine, 78},
    {40003, "s", Use::kLine, 78},
    {40004, "s", Use::kLine, 78},
    {40005, "s", Use::kLine, 78},
    {40006, "s s", Use::kPlaced, 80},
    {40007, "d", Use::kLine, 78},
    {40008, "", Use::kRaw, 60},
    {40009, "s d", Use::kLine, 78},
    {40010, "s", Use::kLine, 78},
    {40011, "s", Use::kPlaced, 60},
    {40012, "s s", Use::kLine, 78},
    {40013, "s s", Use::kLine, 78},
    {40014, "s", Use::kLine, 78},
    {40020, "s", Use::kPlaced, 60},
    {40021, "s s", Use::kPlaced, 60},
    {40022, "s s s", Use::kPlaced, 80},
    {40023, "s d", Use::kLine, 78},
    {40024, "", Use::kPlaced, 40},
    {40025, "", Use::kPlaced, 40},
    {40040, "d s", Use::kLine, 78},
    {40041, "d s s", Use::kLine, 78},
    {40042, "s", Use::kLine, 78},
    {40043, "s s s", Use::kLine, 78},
    {40044, "", Use::kRaw, 60},  // the reason inside 40014 and 40046
    {40045, "d", Use::kLine, 78},
    {40046, "s s", Use::kLine, 78},
    {40047, "s", Use::kPlaced, 76},
    {40048, "s", Use::kPlaced, 76},
    {40049, "d", Use::kLine, 78},
    {40050, "d", Use::kLine, 78},
    // Setup and shell.
    {37889, "", Use::kPlaced, 76},
    {37890, "", Use::kPlaced, 32},
    {37891, "s", Use::kPlaced, 76},
    {37892, "", Use::kPlaced, 62},
    {37893, "", Use::kPlaced, 62},
    {37894, "", Use::kPlaced, 62},
    {37895, "d", Use::kPlaced, 22},
    {37898, "", Use::kRaw, 78},
    {37899, "", Use::kRaw, 78},
    {37916, "", Use::kPlaced, 48},
    {37917, "ld", Use::kPlaced, 48},
    {37918, "ld", Use::kPlaced, 48},
    {37919, "ld", Use::kPlaced, 48},
    {37920, "d d", Use::kPlaced, 48},
    {40400, "s", Use::kPlaced, 76},
    // Capture conversion.
    {38919, "", Use::kPlaced, 76},
    {38920, "d", Use::kLine, 78},
    {38921, "", Use::kPlaced, 76},
    {38926, "s", Use::kPlaced, 77},
    {38927, "s", Use::kLine, 78},
    {38928, "d s", Use::kLine, 78},
    {38929, "", Use::kLine, 78},
    {38930, "d s s", Use::kLine, 78},
    {38931, "s s", Use::kPlaced, 76},
    {38933, "s", Use::kLine, 78},
    {38934, "d d", Use::kLine, 78},
    {38935, "s s", Use::kLine, 78},
    {38992, "s s", Use::kPlaced, 76},
    // Data directories.
    {40300, "s d d", Use::kLine, 78},
    {40301, "s s", Use::kLine, 78},
    {40302, "s", Use::kLine, 78},
    {40310, "s s d d", Use::kLine, 78},
    {40311, "s s d", Use::kLine, 78},
    {40312, "s s d s", Use::kLine, 78},
    {40313, "s s d", Use::kLine, 78},
    {40314, "s s d s s", Use::kLine, 78},
    {40315, "s s", Use::kLine, 78},
    {40316, "s s d d", Use::kLine, 78},
    {40317, "s s s", Use::kLine, 78},
    {40318, "s s d", Use::kLine, 78},
    {40303, "s d d", Use::kLine, 78},
    {40304, "s d", Use::kLine, 78},
    {40305, "s d d", Use::kLine, 78},
    {40319, "s s d d", Use::kLine, 78},
    {40320, "s s s s s", Use::kLine, 0},  // names two symbols and a path
    {40321, "s s", Use::kPlaced, 60},
    {40322, "s d d", Use::kLine, 78},
    {40323, "s d d", Use::kPlaced, 70},
    {40324, "s s d d", Use::kLine, 0},  // names a directory
    {40325, "s s", Use::kPlaced, 60},
    {40326, "s d", Use::kPlaced, 60},
    {40340, "s d", Use::kLine, 78},
    {40341, "", Use::kLine, 78},
    // Start-up and settings: the callers end the faults' lines; paths
    // make them as long as they are.
    {40200, "s d s d s", Use::kPlaced, 0},
    {40201, "s d s", Use::kPlaced, 0},
    {40202, "s d s s ld ld ld", Use::kPlaced, 0},
    {40203, "s d s d", Use::kPlaced, 0},
    {40204, "c d s", Use::kLine, 0},
    {40205, "d s", Use::kLine, 0},
    {40206, "s s s", Use::kPlaced, 0},
    {40207, "s s", Use::kPlaced, 0},
    {40208, "", Use::kPlaced, 60},  // on a box's bottom border
    // Settings files that cannot be read or saved, lines too long.
    {40220, "s d d", Use::kPlaced, 0},
    {40221, "s s", Use::kPlaced, 0},
    {40222, "s d s", Use::kPlaced, 0},
    {40223, "s s", Use::kPlaced, 0},
    {40224, "s d s", Use::kPlaced, 0},
    {40225, "s d s s ld", Use::kPlaced, 0},
    {40226, "s d s", Use::kPlaced, 0},
    {40227, "", Use::kPlaced, 32},  // in the question's window, as 37890
    // Capture conversion: captures, formats and quotes refused.
    {40100, "s s", Use::kPlaced, 76},
    {40101, "s s", Use::kPlaced, 76},
    {40102, "s s", Use::kLine, 78},
    {40103, "s s", Use::kLine, 78},
    {40104, "s s s s", Use::kLine, 78},
    {40105, "s s d d d", Use::kLine, 78},
    {40106, "s s d", Use::kLine, 78},
    {40107, "s s", Use::kLine, 78},
    {40108, "s s d d", Use::kLine, 78},
    {40109, "s d", Use::kLine, 78},
    {40111, "s s", Use::kLine, 78},
    {40120, "s s", Use::kPlaced, 76},
    {40121, "s s", Use::kLine, 78},
    {40130, "s", Use::kLine, 78},
    {40131, "s s", Use::kPlaced, 76},
    {40132, "s", Use::kLine, 78},
    {40140, "d", Use::kPlaced, 76},  // a box's title
    {40141, "", Use::kPlaced, 0},     // a box's text, cut to its width
    {40142, "", Use::kPlaced, 0},
    {40143, "", Use::kPlaced, 0},
    {40144, "", Use::kPlaced, 76},
    // Quote download: limits, refusals, how it ended (status line, console,
    // the box at the end of a download from the menu).
    {40500, "d", Use::kPlaced, 78},
    {40501, "d s", Use::kLine, 0},
    {40502, "s d", Use::kLine, 0},
    {40503, "d s d", Use::kLine, 0},
    {40504, "s d s", Use::kPlaced, 0},
    {40505, "s d s", Use::kPlaced, 0},
    {40506, "", Use::kRaw, 76},
    {40507, "", Use::kRaw, 76},
    {40508, "", Use::kRaw, 76},
    {40509, "", Use::kRaw, 76},
    {40510, "", Use::kRaw, 76},
    {40511, "", Use::kRaw, 76},
    // Download files that cannot be read or written.
    {40520, "s s", Use::kLine, 0},
    {40521, "s s", Use::kLine, 0},
    {40522, "s s", Use::kLine, 0},
    {40523, "s s", Use::kLine, 0},
    {40524, "s s", Use::kLine, 0},
    {40525, "s s", Use::kLine, 0},
    {40526, "s s", Use::kLine, 0},
    {40527, "", Use::kRaw, 76},
    // Refusals before the call, the modem's answers to the dial, a logon
    // that did not finish, a service that stopped asking for tickers.
    {40530, "", Use::kRaw, 76},
    {40531, "", Use::kRaw, 76},
    {40532, "", Use::kRaw, 76},
    {40533, "s s", Use::kLine, 0},
    {40534, "", Use::kRaw, 76},
    {40535, "s s s", Use::kLine, 0},
    {40536, "", Use::kRaw, 76},
    {40537, "", Use::kRaw, 76},
    {40538, "", Use::kRaw, 76},
    {40539, "", Use::kRaw, 76},
    {40540, "", Use::kRaw, 76},
    {40541, "d s", Use::kLine, 0},
    {40542, "d s", Use::kLine, 0},
    {40543, "", Use::kRaw, 76},
    {40544, "d d d", Use::kPlaced, 78},
    // Quote files read through a format file; 40581 to 40586 are the
    // reasons placed inside 36922 and 40587.
    {40580, "s s s", Use::kLine, 0},
    {40581, "d", Use::kPlaced, 0},
    {40582, "d s d", Use::kPlaced, 0},
    {40583, "s s", Use::kPlaced, 0},
    {40584, "s", Use::kPlaced, 0},
    {40585, "s s", Use::kPlaced, 0},
    {40586, "s s", Use::kPlaced, 0},
    {40587, "s s d s", Use::kLine, 0},
    {40588, "s d", Use::kLine, 0},
    {40589, "s", Use::kLine, 0},
    {40590, "s s s", Use::kLine, 0},
    {40591, "s d d", Use::kLine, 0},
    {40620, "s s", Use::kLine, 78},
    // The web download: a line per security, the reasons placed in its
    // line, the run's refusals and summary, the progress window's texts.
    {40650, "s d s s", Use::kLine, 0},
    {40651, "s s s", Use::kLine, 0},
    {40652, "s s", Use::kLine, 0},
    {40653, "ld s", Use::kPlaced, 0},
    {40654, "d", Use::kPlaced, 0},
    {40655, "s", Use::kPlaced, 0},
    {40656, "d", Use::kPlaced, 0},
    {40657, "d s", Use::kPlaced, 0},
    {40658, "s", Use::kPlaced, 0},
    {40659, "s s", Use::kPlaced, 0},
    {40660, "s s", Use::kPlaced, 0},
    {40661, "s", Use::kPlaced, 0},
    {40662, "s", Use::kLine, 0},
    {40663, "", Use::kLine, 0},
    {40664, "s", Use::kLine, 0},
    {40665, "d d d d", Use::kLine, 0},
    {40666, "s", Use::kLine, 0},
    {40667, "s s", Use::kLine, 0},
    {40668, "d d", Use::kLine, 0},
    {40669, "s s d d d", Use::kLine, 0},
    {40670, "", Use::kRaw, 76},
    {40671, "d d s", Use::kPlaced, 0},
    {40672, "s s", Use::kPlaced, 0},
    {40673, "s s", Use::kLine, 0},
    {40674, "", Use::kRaw, 76},
    {40675, "", Use::kRaw, 76},
    {40676, "", Use::kRaw, 76},
    {40677, "", Use::kRaw, 76},
    {40678, "", Use::kRaw, 76},
    {40679, "", Use::kRaw, 76},
    {40680, "d", Use::kLine, 0},
    {40681, "", Use::kRaw, 76},
    {40682, "s", Use::kPlaced, 0},
};

// The printf conversions of a text, as the argument types they consume:
// "s", "c", "d", "ld", "x", "lx", "f"; "?" for one no caller could feed
// (a "*" width takes an argument of its own).
std::vector<std::string> PrintConversions(const std::string& format) {
  std::vector<std::string> out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    bool star = false;
    while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
    while (i < format.size() && (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '*'))
      star |= format[i++] == '*';
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '*'))
        star |= format[i++] == '*';
    }
    std::string length;
    while (i < format.size() && std::strchr("hlL", format[i])) length += format[i++];
    char c = i < format.size() ? format[i] : '\0';
    std::string type;
    if (c == 's' && length.empty()) type = "s";
    else if (c == 'c' && length.empty()) type = "c";
    else if ((c == 'd' || c == 'i') && (length.empty() || length == "l")) type = length + "d";
    else if (c == 'x' && (length.empty() || length == "l")) type = length + "x";
    else if (std::strchr("feEgG", c) && c != '\0' && length.empty()) type = "f";
    out.push_back(star || type.empty() ? "?" : type);
  }
  return out;
}

// Formats the text with sample values of the given types, through the same
// fmt::sprintf the program formats with, so that a conversion that does not
// fit its value throws here as it would fail there.
std::string FormatWithSamples(const std::string& text, const std::string& args) {
  const char* s = "QRVASC.PRN";
  const int d = 1234;
  const long ld = 1234567;
  const char c = 'N';
  const double f = 61.5;
  static const std::map<std::string, std::function<std::string(const std::string&)>> kCalls = {
      {"", [](const std::string& t) { return fmt::sprintf(t); }},
      {"s", [=](const std::string& t) { return fmt::sprintf(t, s); }},
      {"d", [=](const std::string& t) { return fmt::sprintf(t, d); }},
      {"ld", [=](const std::string& t) { return fmt::sprintf(t, ld); }},
      {"c", [=](const std::string& t) { return fmt::sprintf(t, c); }},
      {"f", [=](const std::string& t) { return fmt::sprintf(t, f); }},
      {"d s", [=](const std::string& t) { return fmt::sprintf(t, d, s); }},
      {"s d", [=](const std::string& t) { return fmt::sprintf(t, s, d); }},
      {"s s", [=](const std::string& t) { return fmt::sprintf(t, s, s); }},
      {"d d", [=](const std::string& t) { return fmt::sprintf(t, d, d); }},
      {"s d d", [=](const std::string& t) { return fmt::sprintf(t, s, d, d); }},
      {"s s d", [=](const std::string& t) { return fmt::sprintf(t, s, s, d); }},
      {"s s s", [=](const std::string& t) { return fmt::sprintf(t, s, s, s); }},
      {"s s d d", [=](const std::string& t) { return fmt::sprintf(t, s, s, d, d); }},
      {"s s d s", [=](const std::string& t) { return fmt::sprintf(t, s, s, d, s); }},
      {"s s d s s", [=](const std::string& t) { return fmt::sprintf(t, s, s, d, s, s); }},
      {"d d d", [=](const std::string& t) { return fmt::sprintf(t, 12, 22, 2026); }},
      {"s d s s", [=](const std::string& t) { return fmt::sprintf(t, "IBM", 4, "2026-12-21", "2026-12-24"); }},
      {"ld s", [=](const std::string& t) { return fmt::sprintf(t, 404L, "https://q.example/d?k=***"); }},
      {"d d d d", [=](const std::string& t) { return fmt::sprintf(t, 12, 9, 2, 1); }},
      {"d d s", [=](const std::string& t) { return fmt::sprintf(t, 1, 9, "Dec 22 2026"); }},
      {"d s s", [=](const std::string& t) { return fmt::sprintf(t, d, "CIS Quick/Basic Quotes", s); }},
      {"s d s", [=](const std::string& t) { return fmt::sprintf(t, "GENIE", d, s); }},
      {"d s d", [=](const std::string& t) { return fmt::sprintf(t, 1, "/dev/ttyS0", 1); }},
      {"s f s", [=](const std::string& t) { return fmt::sprintf(t, s, 921127.0, "OPEN INTEREST"); }},
      {"s d s d s", [=](const std::string& t) { return fmt::sprintf(t, "qrv.cnf", 3, "DATA_DIR", 5, "DATA_FORMAT"); }},
      {"s d s", [=](const std::string& t) { return fmt::sprintf(t, "qrv.cnf", 3, "DATA_DIR"); }},
      {"s d s s ld ld ld",
       [=](const std::string& t) { return fmt::sprintf(t, "qrv.cnf", 3, "65538", "ASCII_OUTPUT_FORMAT", -32768L, 32767L, 0L); }},
      {"s d s d", [=](const std::string& t) { return fmt::sprintf(t, "qrv.cnf", 3, "DATA_DIR", 4095); }},
      {"s d s s",
       [=](const std::string& t) { return fmt::sprintf(t, "IBM.CSV", 3, "its CLOSE \"null\" is not a number", s); }},
      {"s d s s ld", [=](const std::string& t) { return fmt::sprintf(t, "qrv.cnf", 3, "many", "AVERAGE_VOLUME_DAYS", 50L); }},
      {"c d s", [=](const std::string& t) { return fmt::sprintf(t, 'd', 4095, "/home/x..."); }},
      {"s s s", [=](const std::string& t) { return fmt::sprintf(t, "QRV.HLP", "Is a directory", "/usr/share/qrv/QRV.HLP"); }},
      {"s s d", [=](const std::string& t) { return fmt::sprintf(t, "1221A.CIS", "WIDGETCOA", 8); }},
      {"s s d d", [=](const std::string& t) { return fmt::sprintf(t, "1221A.CIS", "WIDGETCO", 2, 30); }},
      {"s s d d d", [=](const std::string& t) { return fmt::sprintf(t, "1221A.CIS", "WIDGETCO", 12, 28, 2026); }},
      {"s s s s",
       [=](const std::string& t) { return fmt::sprintf(t, "CIS.XLT", "WIDGETCOA", "WIDGETCOB", "WIDGETCO"); }},
      {"s s s s s", [=](const std::string& t) { return fmt::sprintf(t, "MASTER", "DATA1", "A2A", "ASR", "F1.DAT"); }},
      {"f f f f f", [=](const std::string& t) { return fmt::sprintf(t, 921127.0, f, f, f, 12345.0); }},
      {"f f f f f f f",
       [=](const std::string& t) { return fmt::sprintf(t, f, 60.25, 61.0, 1234500.0, 80.0, -1.25, -2.0); }},
      {"s s f f f f f d",
       [=](const std::string& t) {
         return fmt::sprintf(t, "INTL BUSINESS MACH", "IBM", 61.5, -1.25, 1234500.0, 80.0, -2.0, 1500);
       }},
  };
  auto it = kCalls.find(args);
  if (it == kCalls.end()) {
    ADD_FAILURE() << "no sample call for the values \"" << args << "\"";
    return std::string();
  }
  return it->second(text);
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}

TEST_F(MessageFile, PrintMessagesTakeExactlyTheirCallersValues) {
  for (const PrintCase& pc : kPrintCases) {
    SCOPED_TRACE("MSG " + std::to_string(pc.number));
    ASSERT_TRUE(core::HasMessage(pc.number));
    std::string text = core::MessageText(pc.number);
    if (pc.use == Use::kRaw) {
      EXPECT_EQ(std::string::npos, text.find('%')) << "shown unformatted: " << text;
    } else {
      EXPECT_EQ(pc.args, Joined(PrintConversions(text))) << text;
      EXPECT_TRUE(core::PrintFormatBounded(text)) << "the program would show it unformatted: " << text;
    }
    std::string out;
    try {
      out = pc.use == Use::kRaw ? text : FormatWithSamples(text, pc.args);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "formatting throws: " << e.what() << " in " << text;
      continue;
    }
    // The program's own formatter gives the same text, not the fallback.
    if (pc.use != Use::kRaw && !std::string(pc.args).empty()) {
      EXPECT_NE(text, out) << "the message was not formatted";
    }
    switch (pc.use) {
      case Use::kLine:
        EXPECT_TRUE(!out.empty() && out.back() == '\n') << "must end its line: " << out;
        break;
      case Use::kPlaced:
        EXPECT_EQ(std::string::npos, out.find_first_of("\r\n")) << "no line end where it is placed: " << out;
        break;
      case Use::kRaw:
        EXPECT_FALSE(out.empty());
        break;
    }
    if (pc.width > 0) {
      for (const std::string& line : SplitLines(out)) {
        EXPECT_LE(int(line.size()), pc.width) << "too wide: " << line;
      }
    }
  }
}

TEST_F(MessageFile, EveryMessageOfTheFileHasItsValuesChecked) {
  std::set<int> known;
  for (const PrintCase& pc : kPrintCases) known.insert(pc.number);
  // Scan formats, the Prodigy texts and the service names are checked below.
  for (int n : {36912, 36913, 36914, 36915, 36916, 36917, 36918, 36919, 38912, 38913, 38914, 38915,
                38916, 38917, 38918, 38976, 38977})
    known.insert(n);
  for (int n = 38960; n <= 38967; ++n) known.insert(n);
  for (const RawEntry& e : ReadRaw().entries)
    if (e.kind == "MSG") {
      EXPECT_TRUE(known.count(e.number)) << "MSG " << e.number << " has no case here";
    }
  for (int n : known) EXPECT_TRUE(core::HasMessage(n)) << "MSG " << n << " is missing";
}

TEST_F(MessageFile, ProgramVersionIsOneOhNine) {
  EXPECT_NE(std::string::npos, core::FormatMessage(36947, 1, 9, "Dec 22 2026").find("1.09"));
  EXPECT_NE(std::string::npos, core::FormatMessage(36949, 1, 9).find("1.09"));
}

// A heading labels a column when it ends where the column's numbers end.
void ExpectHeadingsAlign(const std::string& line, const std::string& heading, const std::string& rule) {
  for (size_t a = 0; a < line.size();) {
    if (line[a] == ' ') {
      ++a;
      continue;
    }
    size_t b = line.find(' ', a);
    if (b == std::string::npos) b = line.size();
    std::string field = line.substr(a, b - a);
    if (field.find_first_of("0123456789") != std::string::npos) {
      size_t last = b - 1;
      EXPECT_TRUE(last < heading.size() && heading[last] != ' ' &&
                  (last + 1 >= heading.size() || heading[last + 1] == ' '))
          << "no heading ends over \"" << field << "\" (column " << last << ")\n"
          << heading << "\n" << line;
      if (!rule.empty()) {
        EXPECT_TRUE(b <= rule.size() && rule.substr(a, b - a).find_first_not_of('-') == std::string::npos)
            << "the rule does not underline \"" << field << "\"\n" << rule << "\n" << line;
      }
    }
    a = b;
  }
}

std::string WithoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST_F(MessageFile, ColumnHeadingsStandOverTheirNumbers) {
  {
    SCOPED_TRACE("run console, MSG 36865 over MSG 36925");
    std::string line = core::FormatMessage(36925, "INTL BUSINESS MACH", "IBM", 61.5, -1.25, 1234500.0,
                                           80.0, -2.0, 1500);
    ExpectHeadingsAlign(line, core::MessageText(36865), "");
  }
  {
    SCOPED_TRACE("report, MSG 36951 and 36952 over MSG 36944");
    std::string line = core::SafeSprintf("%-15.15s", "INTL BUSINESS MACHINES") +
                       core::FormatMessage(36944, 61.5, 60.25, 61.0, 1234500.0, 80.0, -1.25, -2.0) +
                       " V" + " NL NH";
    EXPECT_LE(line.size(), 80u) << line;
    ExpectHeadingsAlign(line, WithoutLineEnd(core::MessageText(36951)),
                        WithoutLineEnd(core::MessageText(36952)));
  }
}

TEST_F(MessageFile, ReportPageHeaderCountsFiveLines) {
  std::string header = core::FormatMessage(36949, 1, 9) + core::FormatMessage(36950, 12, 22, 2026) +
                       core::MessageText(36951) + core::MessageText(36952);
  EXPECT_EQ(5, std::count(header.begin(), header.end(), '\n')) << header;
}

// ---- scan formats -----------------------------------------------------------

// The stored fields of a scanf format: "s<width>" for a text (its width is
// what keeps it inside its buffer), "d", "f"; "?" for anything else.
std::vector<std::string> ScanFields(const std::string& format) {
  std::vector<std::string> out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    bool skip = i < format.size() && format[i] == '*';
    if (skip) ++i;
    std::string width;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) width += format[i++];
    std::string length;
    while (i < format.size() && std::strchr("hlL", format[i])) length += format[i++];
    char c = i < format.size() ? format[i] : '\0';
    std::string field = "?";
    if (c == '[') {
      ++i;
      if (i < format.size() && format[i] == '^') ++i;
      if (i < format.size() && format[i] == ']') ++i;
      while (i < format.size() && format[i] != ']') ++i;
      field = "s" + width;
    } else if (c == 's') {
      field = "s" + width;
    } else if (c == 'd' && length.empty()) {
      field = "d";
    } else if (c == 'f' && length.empty()) {
      field = "f";
    }
    if (!skip) out.push_back(field);
  }
  return out;
}

struct QuoteFields {
  char symbol[15] = {};
  int month = 0, day = 0, year = 0;
  float date = 0, open = 0, high = 0, low = 0, close = 0, volume = 0, openInterest = 0;
};

struct ScanCase {
  int number;
  const char* fields;  // as ScanFields gives them
  const char* line;
  int count;           // fields the line fills
  std::function<int(const char*, const char*, QuoteFields&)> scan;
  QuoteFields want;
};

// The readers' own argument lists, one per layout.
int ScanSymbolDateOhlcvi(const char* line, const char* fmt, QuoteFields& q) {
  return std::sscanf(line, fmt, q.symbol, &q.date, &q.open, &q.high, &q.low, &q.close, &q.volume,
                     &q.openInterest);
}
int ScanSymbolHlcv(const char* line, const char* fmt, QuoteFields& q) {
  return std::sscanf(line, fmt, q.symbol, &q.high, &q.low, &q.close, &q.volume);
}
int ScanSymbolDateHlcv(const char* line, const char* fmt, QuoteFields& q) {
  return std::sscanf(line, fmt, q.symbol, &q.date, &q.high, &q.low, &q.close, &q.volume);
}
int ScanSymbolMdyHlcvOi(const char* line, const char* fmt, QuoteFields& q) {
  return std::sscanf(line, fmt, q.symbol, &q.month, &q.day, &q.year, &q.high, &q.low, &q.close,
                     &q.volume, &q.open, &q.openInterest);
}
int ScanYmdHlcv(const char* line, const char* fmt, QuoteFields& q) {
  return std::sscanf(line, fmt, &q.year, &q.month, &q.day, &q.high, &q.low, &q.close, &q.volume);
}
int ScanMdyOhlcvi(const char* line, const char* fmt, QuoteFields& q) {
  return std::sscanf(line, fmt, &q.month, &q.day, &q.year, &q.open, &q.high, &q.low, &q.close,
                     &q.volume, &q.openInterest);
}

QuoteFields Q(const char* symbol, int month, int day, int year, float date, float open, float high,
              float low, float close, float volume, float openInterest) {
  QuoteFields q;
  std::snprintf(q.symbol, sizeof q.symbol, "%s", symbol);
  q.month = month, q.day = day, q.year = year, q.date = date, q.open = open, q.high = high;
  q.low = low, q.close = close, q.volume = volume, q.openInterest = openInterest;
  return q;
}

// The lines are those the conversion writes (formats 0 to 3 and 5 up, years
// as two digits) and the layouts named in the file's comments (6 to 8).
const std::vector<ScanCase>& ScanCases() {
  static const std::vector<ScanCase> kCases = {
      {36912, "s14 f f f f f f f", "IBM,921127,61.000,61.500,60.250,61.000,12345,0", 8,
       ScanSymbolDateOhlcvi, Q("IBM", 0, 0, 0, 921127, 61, 61.5, 60.25, 61, 12345, 0)},
      {36912, "s14 f f f f f f f", "IBM,1261222,61.000,61.500,60.250,61.000,12345,12345", 8,
       ScanSymbolDateOhlcvi, Q("IBM", 0, 0, 0, 1261222, 61, 61.5, 60.25, 61, 12345, 12345)},
      {36912, "s14 f f f f f f f", "IBM,921127,61,61.5,60.25,61,12345", 7, ScanSymbolDateOhlcvi,
       Q("IBM", 0, 0, 0, 921127, 61, 61.5, 60.25, 61, 12345, 0)},
      {36913, "s14 f f f f", "IBM,61.500,60.250,61.000,12345", 5, ScanSymbolHlcv,
       Q("IBM", 0, 0, 0, 0, 0, 61.5, 60.25, 61, 12345, 0)},
      {36914, "s14 f f f f f", "IBM,921127,61.500,60.250,61.000,12345", 6, ScanSymbolDateHlcv,
       Q("IBM", 0, 0, 0, 921127, 0, 61.5, 60.25, 61, 12345, 0)},
      {36914, "s14 f f f f f", "BRK A,1261222,61.500,60.250,61.000,12345", 6, ScanSymbolDateHlcv,
       Q("BRK A", 0, 0, 0, 1261222, 0, 61.5, 60.25, 61, 12345, 0)},
      // A symbol longer than the 14 characters a security holds is refused.
      {36914, "s14 f f f f f", "ABCDEFGHIJKLMNO,921127,61.500,60.250,61.000,12345", 1,
       ScanSymbolDateHlcv, Q("ABCDEFGHIJKLMN", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
      {36915, "s14 d d d f f f f f f", "\"IBM\",\"11/27/92\",61.500,60.250,61.000,12345", 8,
       ScanSymbolMdyHlcvOi, Q("IBM", 11, 27, 92, 0, 0, 61.5, 60.25, 61, 12345, 0)},
      {36915, "s14 d d d f f f f f f", "\"IBM\",\"12/22/26\",61.500,60.250,61.000,12345,61.250,0", 10,
       ScanSymbolMdyHlcvOi, Q("IBM", 12, 22, 26, 0, 61.25, 61.5, 60.25, 61, 12345, 0)},
      {36916, "s14 d d d f f f f f f", "IBM,11/27/92,61.5,60.25,61,12345", 8, ScanSymbolMdyHlcvOi,
       Q("IBM", 11, 27, 92, 0, 0, 61.5, 60.25, 61, 12345, 0)},
      {36917, "d d d f f f f", "92,11,27,61.5,60.25,61,12345", 7, ScanYmdHlcv,
       Q("", 11, 27, 92, 0, 0, 61.5, 60.25, 61, 12345, 0)},
      {36918, "d d d f f f f f f", "\"11/27/92\",61,61.5,60.25,61,12345,0", 9, ScanMdyOhlcvi,
       Q("", 11, 27, 92, 0, 61, 61.5, 60.25, 61, 12345, 0)},
      {36919, "d d d f f f f f f", "11/27/92,61,61.5,60.25,61,12345,0", 9, ScanMdyOhlcvi,
       Q("", 11, 27, 92, 0, 61, 61.5, 60.25, 61, 12345, 0)},
  };
  return kCases;
}

// Fields the line does not reach keep their zero, so every field compares.
void ExpectQuoteFields(const QuoteFields& got, const QuoteFields& want) {
  EXPECT_STREQ(want.symbol, got.symbol);
  EXPECT_EQ(want.month, got.month);
  EXPECT_EQ(want.day, got.day);
  EXPECT_EQ(want.year, got.year);
  EXPECT_FLOAT_EQ(want.date, got.date);
  EXPECT_FLOAT_EQ(want.open, got.open);
  EXPECT_FLOAT_EQ(want.high, got.high);
  EXPECT_FLOAT_EQ(want.low, got.low);
  EXPECT_FLOAT_EQ(want.close, got.close);
  EXPECT_FLOAT_EQ(want.volume, got.volume);
  EXPECT_FLOAT_EQ(want.openInterest, got.openInterest);
}

TEST_F(MessageFile, ScanFormatsReadTheirLinesFieldByField) {
  for (const ScanCase& sc : ScanCases()) {
    SCOPED_TRACE("MSG " + std::to_string(sc.number) + " on " + sc.line);
    std::string format = core::MessageText(sc.number);
    ASSERT_EQ(sc.fields, Joined(ScanFields(format))) << format;
    QuoteFields got;
    EXPECT_EQ(sc.count, sc.scan(sc.line, format.c_str(), got));
    ExpectQuoteFields(got, sc.want);
  }
}

struct HeaderFields {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  char ampm[3] = {};
};

int ScanProdigyHeader(const std::string& rest, HeaderFields& h) {
  return std::sscanf(rest.c_str(), core::MessageText(38913).c_str(), &h.month, &h.day, &h.year, &h.hour,
                     &h.minute, h.ampm);
}

// The header line as the Prodigy parser takes it apart: the first "P"
// begins PRODIGY, the first "i" after it begins the header word, and the
// scan format reads the rest.
bool SplitProdigyHeader(const std::string& line, std::string& rest) {
  size_t p = line.find('P');
  if (p == std::string::npos || line.compare(p, 7, "PRODIGY") != 0) return false;
  size_t i = line.find('i', p);
  const std::string word = core::MessageText(38912);
  if (i == std::string::npos || word.empty() || line.compare(i, word.size(), word) != 0) return false;
  rest = line.substr(i + word.size());
  return true;
}

TEST_F(MessageFile, ProdigyHeaderReadsDateTimeAndHalfOfDay) {
  ASSERT_EQ("d d d d d s2", Joined(ScanFields(core::MessageText(38913))));
  struct Case {
    const char* when;  // the header line's text after the header word
    int month, day, year, hour, minute;
    const char* ampm;
  };
  const Case kCases[] = {
      {"   11/27/92   4:15 PM", 11, 27, 92, 4, 15, "PM"},
      {"  11/30/92  9:29 AM", 11, 30, 92, 9, 29, "AM"},
      {" 12/22/2026 10:05 AM", 12, 22, 2026, 10, 5, "AM"},
  };
  for (const Case& c : kCases) {
    std::string line = "PRODIGY(R) " + core::MessageText(38912) + c.when;
    SCOPED_TRACE(line);
    std::string rest;
    ASSERT_TRUE(SplitProdigyHeader(line, rest));
    HeaderFields h;
    ASSERT_EQ(6, ScanProdigyHeader(rest, h));
    EXPECT_EQ(c.month, h.month);
    EXPECT_EQ(c.day, h.day);
    EXPECT_EQ(c.year, h.year);
    EXPECT_EQ(c.hour, h.hour);
    EXPECT_EQ(c.minute, h.minute);
    EXPECT_STREQ(c.ampm, h.ampm);
  }
}

// ---- Prodigy page markers -----------------------------------------------------

// In the order the Prodigy parser tries them.
const int kMarkers[] = {38916, 38917, 38914, 38915, 38918, 38976, 38977};

// Lines of the other services' screens (and of Prodigy's own market
// sections and indicator lines) that a marker must never be the start of.
const char* const kOtherScreenLines[] = {
    // CompuServe quote screens and the ticker table.
    "Quick Quote QQUOTE",
    "Basic Quote BASICQUOTE",
    "Issue: IBM,DEC,XYZ",
    "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update",
    "--------------------------------------------------------------------------",
    "INTL BUSINESS MACH          1234500   61 1/2    60 1/4    61      +1/2  11/27",
    "XYZ not found.",
    " Ticker   Volume      High       Low      Last     Change    Update",
    " IBM      1234500    61.500    60.250    61.000    +0.500     11/27",
    // GEnie.
    "Tick  Description               TP C         H",
    "IBM   INTL BUSINESS MACHINES     C    11/27 61.5 60.25 61 12345",
    "Welcome to GEnie Quotes",
    "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION",
    "459200101  IBM     INTL BUSINESS MACH     COM",
    "921127, 12345, 61.5, 60.25, 61",
    // Dow Jones //HQ and //TRADELINE.
    "STOCK IBM",
    "INDUSTRIALS",
    " DATE      HIGH        LOW       CLOSE      VOLUME",
    "11/27/92   61 1/2      60 1/4      61        12345",
    "                            TRADELINE (R)",
    "Issue:  IBM",
    // Prodigy market sections and indicator lines.
    "AMEX", "NYSE", "NASDAQ", "KEY RATES/BONDS", "US STOCKS", "Copyright",
    "Up Vol ", "Dn Vol ", "Advance/Decline", "New Highs ", "New Lows  ", "DJ Indus ", "DJ Trans ",
    "DJ Utils ", "S&P 500 ", "S&P 100 ", "NYSE Comp ", "NYSE Volume ", "NYSE Regular Vol ",
    "Market Val ", "Major Mkt ", "Oil Index ", "Instit Idx ", "Computer Idx ", "AMEX Volume ",
    "NASDAQ Comp ", "Insurance   ", "Banks       ", "Financial   ", "Transport   ", "NASDAQ Volume",
    "Prime rate   ", "3-mo T-bills ", "6-mo T-bills ", "12-mo T-bills", "10-yr T-notes",
    "30-yr T-bonds", "DJ 20 bonds ", "DJ 10 util  ", "DJ 10 indu  ", "Value Line  ", "Russell 2000",
    // Prodigy's own header and quote lines.
    "PRODIGY(R) interactive personal service   11/27/92   4:15 PM",
    "IBM       61 1/2        60 7/8     61         61 3/4     60 1/2       1234500",
    "ABCDX  12.34",
    "&NYVL  180000 90000 70000 20000",
};

TEST_F(MessageFile, ProdigyMarkersCannotBeMistakenForOtherLines) {
  for (int m : kMarkers) {
    std::string marker = core::MessageText(m);
    SCOPED_TRACE("MSG " + std::to_string(m) + " \"" + marker + "\"");
    ASSERT_TRUE(core::HasMessage(m));
    ASSERT_FALSE(marker.empty());
    // A Prodigy line holds at most 89 characters before its newline.
    EXPECT_LE(marker.size(), 89u);
    EXPECT_NE(' ', marker[0]);
    EXPECT_EQ(std::string::npos, marker.find_first_of("%\t\r\n"));
    for (const char* other : kOtherScreenLines) {
      EXPECT_FALSE(StartsWith(other, marker)) << "begins the line \"" << other << "\"";
      EXPECT_FALSE(StartsWith(marker, other)) << "is taken for the line \"" << other << "\"";
    }
    for (int n : kMarkers)
      if (n != m) {
        EXPECT_FALSE(StartsWith(core::MessageText(n), marker)) << "hides MSG " << n;
      }
  }
  // The header word is found at the first "i" after PRODIGY.
  std::string word = core::MessageText(38912);
  ASSERT_FALSE(word.empty());
  EXPECT_EQ('i', word[0]);
}

// ---- service names ------------------------------------------------------------

TEST_F(MessageFile, ServiceNamesNameTheTranslationFiles) {
  struct Case {
    int number;
    const char* firstWord;  // "" when any name will do
  };
  const Case kCases[] = {{38960, ""},      {38961, ""},      {38962, ""},    {38963, ""},
                         {38964, "GENIE"}, {38965, "GENIE"}, {38966, "CIS"}, {38967, "CIS"}};
  for (const Case& c : kCases) {
    std::string name = core::MessageText(c.number);
    SCOPED_TRACE("MSG " + std::to_string(c.number) + " \"" + name + "\"");
    ASSERT_TRUE(core::HasMessage(c.number));
    EXPECT_EQ(std::string::npos, name.find_first_of("%\t\r\n"));
    std::string first = name.substr(0, name.find(' '));
    // The first word plus ".XLT" is an 8.3 file name.
    EXPECT_TRUE(!first.empty() && first.size() <= 8 &&
                first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == std::string::npos)
        << first;
    if (*c.firstWord) {
      EXPECT_EQ(c.firstWord, first);
    }
    // The status window shows it after MSG 38926.
    EXPECT_LE(core::FormatMessage(38926, name).size(), 77u);
  }
}

// ---- help screens -----------------------------------------------------------------

TEST_F(MessageFile, HelpScreensExistAndFitTheHelpWindow) {
  // Menu entries and form fields, and the run options of qrv -h.
  const int kTopics[] = {62, 64, 512, 59, 60, 61, 80, 74, 73, 81, 768,  // menus
                         9,  1,  17,  3,  5,  16, 6,  7,  8,         // update options
                         2,                                          // data directories
                         36946};
  for (int topic : kTopics) {
    SCOPED_TRACE("HELP " + std::to_string(topic));
    core::HelpScreen screen;
    ASSERT_TRUE(core::FindHelp(topic, screen));
    EXPECT_FALSE(screen.title.empty());
    EXPECT_LE(screen.title.size(), 70u);
    EXPECT_LE(screen.lines.size(), 18u);
    size_t text = 0;
    for (const std::string& line : screen.lines) {
      EXPECT_LE(line.size(), 76u) << line;
      EXPECT_EQ(std::string::npos, line.find('\t')) << "a tab has no fixed width: " << line;
      if (line.find_first_not_of(' ') != std::string::npos) ++text;
    }
    EXPECT_GE(text, 3u) << "says too little to help";
  }
}

}  // namespace
