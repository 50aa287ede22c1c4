// Golden cases of the whole conversion: each folder under
// tests/fixtures/convert/ (at any depth) that holds a case.txt is one case:
// its capture files (and any .XLT, .FMT or ticker.cnf they need) are
// copied into an empty directory and converted with the settings of
// case.txt, once for each line format it names, and the converted file
// must equal expected.<format>.PRN byte for byte. case.txt keys:
//   today = YYYY-MM-DD HH:MM    the clock during the conversion
//   pattern = *.CIS             the capture pattern
//   formats = 0 1 2 3 4 5       the line formats to run
//   data_format = 1             DATA_FORMAT (CP symbol rewriting)
//   format_file = MINE.FMT      a user-defined format, loaded first
//   status = -1                 the status expected (0 when not given)
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/convert_captures.h"
#include "convert/driver_support.h"

namespace {

namespace fs = std::filesystem;
using convtest::ConversionTest;

const fs::path kCases = fs::path(QRV_SOURCE_DIR) / "tests/fixtures/convert";

// Case folders relative to kCases ("driver/line_formats").
std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(kCases, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory() && fs::exists(it->path() / "case.txt"))
      names.push_back(fs::relative(it->path(), kCases).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string TestName(const std::string& caseName) {
  std::string name;
  for (char c : caseName) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

struct CaseSettings {
  int year = 0, month = 0, day = 0, hour = 12, minute = 0;
  std::string pattern;
  std::vector<int> formats;
  int dataFormat = 0;
  std::string formatFile;
  int status = 0;
};

CaseSettings ReadCase(const fs::path& file) {
  CaseSettings s;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    auto trim = [](std::string& t) {
      while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.pop_back();
      while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    };
    trim(key);
    trim(value);
    std::istringstream v(value);
    if (key == "today") {
      char sep;
      v >> s.year >> sep >> s.month >> sep >> s.day >> s.hour >> sep >> s.minute;
    } else if (key == "pattern") {
      s.pattern = value;
    } else if (key == "formats") {
      int f;
      while (v >> f) s.formats.push_back(f);
    } else if (key == "data_format") {
      v >> s.dataFormat;
    } else if (key == "format_file") {
      s.formatFile = value;
    } else if (key == "status") {
      v >> s.status;
    }
  }
  return s;
}

class DriverGolden : public ConversionTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(DriverGolden, WritesTheExpectedFileInEveryFormat) {
  fs::path source = kCases / GetParam();
  CaseSettings settings = ReadCase(source / "case.txt");
  ASSERT_FALSE(settings.formats.empty()) << "case.txt names no format";
  for (int format : settings.formats) {
    SCOPED_TRACE("format " + std::to_string(format));
    convtest::ResetConversionWorld();
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(source)) {
      std::string name = entry.path().filename().string();
      if (name == "case.txt" || name.rfind("expected", 0) == 0 || entry.is_directory()) continue;
      fs::copy_file(entry.path(), fs::path(dir_.path()) / name);
    }
    convtest::PinClock(settings.year, settings.month, settings.day, settings.hour, settings.minute);
    core::gConfig.asciiOutputFormat = int16_t(format);
    core::gConfig.dataFormat = int16_t(settings.dataFormat);
    if (!settings.formatFile.empty()) {
      std::snprintf(core::gConfig.formatFile, sizeof core::gConfig.formatFile, "%s", settings.formatFile.c_str());
      ASSERT_EQ(1, convert::LoadFormat(settings.formatFile));
    }
    std::string output;
    EXPECT_EQ(settings.status, convert::ConvertCaptures(settings.pattern, output));
    EXPECT_EQ("QRVASC.PRN", output);
    std::string expected = testsupport::TempDir::ReadFile((source / ("expected." + std::to_string(format) + ".PRN")).string());
    EXPECT_EQ(expected, dir_.Read("QRVASC.PRN"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverGolden, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return TestName(info.param); });

TEST(DriverGoldenCases, AreThere) { EXPECT_FALSE(CaseNames().empty()) << kCases; }

}  // namespace
