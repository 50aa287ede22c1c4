// Whole conversions of small captures built from each service's screen
// layout, through ConvertCaptures, against the converted quote file they
// must give in every line format (tests/fixtures/convert/<service>/).
//
// A case folder holds the capture files and whatever else the conversion
// reads (translation file, ticker.cnf), a CASE file, and the expected
// QRVASC.F0 to QRVASC.F5. CASE lines:
//   clock YYYY-MM-DD HH:MM      the time the conversion runs
//   filedate YYYY-MM-DD HH:MM   the captures' directory date
//   pattern TEXT                the capture pattern converted
//   console TEXT                a line the run console must show
// NOQUOTE.EXP, when present, is what NOQUOTE.SYM must hold afterwards.
#include <gtest/gtest.h>

#include <utime.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/capture.h"
#include "convert/compuserve.h"
#include "convert/convert_captures.h"
#include "convert/services.h"
#include "core/config.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "support/temp_dir.h"

namespace convert::golden {

namespace fs = std::filesystem;

namespace {

struct Case {
  dos::DateTime clock;
  dos::DateTime fileDate;
  std::string pattern;
  std::vector<std::string> console;
};

bool ReadDateTime(std::istringstream& in, dos::DateTime& t) {
  std::string date, time;
  if (!(in >> date >> time)) return false;
  char dash1, dash2, colon;
  std::istringstream d(date), h(time);
  return bool(d >> t.year >> dash1 >> t.month >> dash2 >> t.day) && bool(h >> t.hour >> colon >> t.minute);
}

bool ReadCase(const std::string& path, Case& c) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "clock") {
      if (!ReadDateTime(words, c.clock)) return false;
    } else if (key == "filedate") {
      if (!ReadDateTime(words, c.fileDate)) return false;
    } else if (key == "pattern") {
      words >> c.pattern;
    } else if (key == "console") {
      c.console.push_back(line.substr(std::string("console ").size()));
    } else {
      return false;
    }
  }
  return !c.pattern.empty();
}

void SetModified(const std::string& path, const dos::DateTime& t) {
  std::tm tm = {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_isdst = -1;
  utimbuf times;
  times.actime = times.modtime = std::mktime(&tm);
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

bool IsExpectation(const std::string& name) {
  return name == "CASE" || name.rfind("QRVASC.F", 0) == 0 || fs::path(name).extension() == ".EXP";
}

}  // namespace

// Runs the case folder's conversion once per line format.
void ExpectConvertsAsExpected(const std::string& service) {
  const std::string folder = std::string(QRV_SOURCE_DIR) + "/tests/fixtures/convert/" + service;
  Case c;
  ASSERT_TRUE(ReadCase(folder + "/CASE", c)) << folder;
  ASSERT_TRUE(core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
  testsupport::TempDir dir;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (IsExpectation(name)) continue;
    fs::copy_file(entry.path(), dir.File(name));
    SetModified(dir.File(name), c.fileDate);
  }
  dir.Enter();
  dos::SetFakeClock(&c.clock);

  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE("format " + std::to_string(format));
    // Each conversion as the first of a program run.
    ResetServiceParsers();
    gConv = ConversionState();
    core::ResetConfig();
    core::gConfig.asciiOutputFormat = int16_t(format);
    std::remove("QRVASC.PRN");
    std::remove(kNoQuoteFileName);

    std::string output;
    testing::internal::CaptureStdout();
    int16_t status = ConvertCaptures(c.pattern, output);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "QRVASC.PRN");
    EXPECT_EQ(dir.Read("QRVASC.PRN"),
              testsupport::TempDir::ReadFile(folder + "/QRVASC.F" + std::to_string(format)));
    if (fs::exists(folder + "/NOQUOTE.EXP")) {
      EXPECT_EQ(dir.Read(kNoQuoteFileName), testsupport::TempDir::ReadFile(folder + "/NOQUOTE.EXP"));
    }
    for (const std::string& text : c.console) EXPECT_NE(console.find(text), std::string::npos) << text;
  }
  dos::SetFakeClock(nullptr);
  ResetServiceParsers();
  core::ResetConfig();
}

namespace {

TEST(CompuServeGolden, BasicQuoteAndTickerTableCapturesConvertInEveryFormat) {
  ExpectConvertsAsExpected("compuserve");
}

}  // namespace
}  // namespace convert::golden
