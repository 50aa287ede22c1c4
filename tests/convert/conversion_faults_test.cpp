// The conversion against failing files, by countdown: file operation N
// (and every one after it) fails, as a dying disk or a full one would
// leave it, or operation N alone, as a passing fault would, for N = 1, 2,
// ... until a conversion completes. After each: the captures and the
// settings files are as they were, byte for byte; a conversion that
// returns success left the folder as an uninterrupted one leaves it; one
// that did not says so, with the system's reason. And a conversion that
// never touches the disk.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "convert/convert_captures.h"
#include "convert/driver_support.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/memory_env.h"

namespace {

using convtest::ConversionTest;
using namespace std::string_literals;
namespace fs = std::filesystem;

const std::string kCases = std::string(QRV_SOURCE_DIR) + "/tests/e2e/cases/convert/";

std::string ReadFixture(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

int64_t LocalTimeNs(int year, int month, int day, int hour) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return int64_t(std::mktime(&tm)) * 1000000000;
}

// Four captures of three services in a folder of their own, the last of
// them CompuServe's, so that the CompuServe translation file translates;
// ticker.cnf renames the market indicators of the Prodigy one. The //HQ
// capture has a chunk's worth of lines no service shows between its
// screens, so that its last screens come with the capture's second read
// (after the first has recognised it); the first CompuServe capture has
// lost its session header, so that its times of day are of its file's
// day. The settings files' names are not in the case the program looks
// for, so that finding them takes a search of the folder.
std::map<std::string, std::string> CaseFiles() {
  std::string padding;
  while (padding.size() <= 65536) padding += std::string(70, ' ') + "\r\n";
  std::string cis = ReadFixture(kCases + "compuserve/input/1221A.CIS");
  std::string hq = ReadFixture(kCases + "dowjones/input/DJHQ.TXT");
  hq.insert(hq.find("INDUSTRIALS"), padding);
  return {
      {"caps/0DJHQ.TXT", hq},
      {"caps/0MARKETS.TXT", ReadFixture(kCases + "indicators/input/MARKETS.TXT")},
      {"caps/1221A.CIS", cis.substr(cis.find('\n') + 1)},
      {"caps/1221B.CIS", ReadFixture(kCases + "compuserve/input/1221B.CIS")},
      {"TICKER.CNF", ReadFixture(kCases + "indicators/input/ticker.cnf")},
      {"cis.xlt", ReadFixture(kCases + "compuserve/input/CIS.XLT")},
  };
}

// What an earlier program left in the converted file (under a name of
// another case): a last line without its line end, then a DOS end mark.
const std::string kEarlierOutput = "OLD,1261220,1.000,1.000,1.000,1\r\nLAST,1261220,2.000,2.000,2.000,2\x1A";

// Every file under a folder, by its path inside it.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) all[fs::relative(e.path(), root).string()] = ReadFixture(e.path().string());
  return all;
}

// The world of the countdowns: the clock pinned, no screen (console lines
// to standard output, error boxes to standard error), a conversion made as
// a new program run makes it.
class FaultsTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    convtest::PinClock(2026, 12, 24, 10, 0);
    kit::Shutdown();
  }
  void TearDown() override {
    faults_.Clear();
    ConversionTest::TearDown();
  }

  void MakeFiles(const std::string& root, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
      std::string path = root + "/" + name;
      fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
      const int64_t ns = LocalTimeNs(2026, 12, 21, 17);
      struct timespec times[2] = {{time_t(ns / 1000000000), 0}, {time_t(ns / 1000000000), 0}};
      ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    }
  }

  // One conversion in `root`; what it said comes back in `said`.
  int16_t Convert(const std::string& root, const std::string& pattern, std::string output, bool appending,
                  std::string& said) {
    fs::path cwd = fs::current_path();
    fs::current_path(root);
    convert::ResetConversion();
    run_ = core::RunContext();
    core::gConfig.investextOutput = appending ? 1 : 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int16_t result = convert::ConvertCaptures(pattern, output, run_);
    said = testing::internal::GetCapturedStdout();
    said += testing::internal::GetCapturedStderr();
    fs::current_path(cwd);
    return result;
  }

  platform::FaultInjectingEnv faults_{&platform::RealEnv()};
};

struct Mode {
  const char* name;
  int error;
  unsigned kinds;
  bool sticky;  // every operation after N fails too; else N alone (a passing fault)
  bool appending;
};
void PrintTo(const Mode& mode, std::ostream* os) { *os << mode.name; }

class ConversionCountdown : public FaultsTest, public ::testing::WithParamInterface<Mode> {
 protected:
  void MakeCase(const std::string& root) {
    std::map<std::string, std::string> files = CaseFiles();
    if (GetParam().appending) files["qrvasc.prn"] = kEarlierOutput;
    MakeFiles(root, files);
  }
  int16_t Convert(const std::string& root, std::string& said) {
    return FaultsTest::Convert(root, "caps/*.*", "", GetParam().appending, said);
  }
};

TEST_P(ConversionCountdown, NoStopTouchesAnInputOrPassesAShortFileForAGoodOne) {
  const Mode mode = GetParam();
  const std::map<std::string, std::string> inputs = CaseFiles();
  const std::string ref = dir_.File("reference");
  MakeCase(ref);
  std::string said;
  ASSERT_EQ(0, Convert(ref, said)) << said;
  const std::map<std::string, std::string> expected = Snapshot(ref);
  const std::string prn = mode.appending ? "qrvasc.prn" : "QRVASC.PRN";
  ASSERT_TRUE(expected.count(prn));
  const std::string& converted = expected.at(prn);
  ASSERT_NE(std::string::npos, converted.find("IBMX")) << "the translation file was used";
  ASSERT_NE(std::string::npos, converted.find("DJ-30")) << "the //HQ capture was read to its end";
  ASSERT_NE(std::string::npos, converted.find("SPX")) << "ticker.cnf was used";
  ASSERT_NE(std::string::npos, converted.find("\"AAPL\",\"12/21/26\"")) << "the file's day dated the times of day";
  if (mode.appending) {
    ASSERT_EQ(0u, converted.find("OLD,")) << converted;
  }
  ASSERT_TRUE(expected.count("NOQUOTE.SYM"));

  int completedAt = 0;
  int failures = 0;
  for (int n = 1; n < 2000 && completedAt == 0; ++n) {
    SCOPED_TRACE(std::string(mode.name) + ": file operations fail from number " + std::to_string(n));
    const std::string root = dir_.File("run" + std::to_string(n));
    MakeCase(root);
    int16_t result;
    int attempted;
    {
      platform::ScopedEnv use(&faults_);
      faults_.FailFrom(n, mode.error, mode.kinds, mode.sticky);
      result = Convert(root, said);
      attempted = faults_.Count();
      faults_.FailFrom(0);
    }
    if (attempted < n) completedAt = n;  // it needed fewer operations: nothing failed
    std::map<std::string, std::string> after = Snapshot(root);
    for (const auto& [name, bytes] : inputs) EXPECT_EQ(bytes, after[name]) << name << " changed";
    if (result == 0) {
      // The names not found are the next download's hint: a failure to
      // add them is said, and the conversion is still good.
      if (after["NOQUOTE.SYM"] != expected.at("NOQUOTE.SYM")) {
        EXPECT_NE(std::string::npos, said.find(core::FormatMessage(38935, std::string("NOQUOTE.SYM"),
                                                                   dos::ErrorText(mode.error))))
            << said;
        after["NOQUOTE.SYM"] = expected.at("NOQUOTE.SYM");
      }
      EXPECT_EQ(expected, after) << "a failure passed for success:\n" << said;
    } else {
      ++failures;
      EXPECT_NE(std::string::npos, said.find(dos::ErrorText(mode.error))) << "a failure not said:\n" << said;
    }
    fs::remove_all(root);
  }
  ASSERT_GT(completedAt, 1) << "the countdown reached a conversion that completed";
  EXPECT_GT(failures, 0);
}

constexpr unsigned kAll = platform::FaultInjectingEnv::kAllOperations;
constexpr unsigned kWrites = platform::FaultInjectingEnv::kWrite;
INSTANTIATE_TEST_SUITE_P(Faults, ConversionCountdown,
                         ::testing::Values(Mode{"Eio", EIO, kAll, true, false},
                                           Mode{"EnospcOnWrites", ENOSPC, kWrites, true, false},
                                           Mode{"EioAppending", EIO, kAll, true, true},
                                           Mode{"EioOnOneOperation", EIO, kAll, false, false},
                                           Mode{"EioOnOneOperationAppending", EIO, kAll, false, true}),
                         [](const ::testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

// A converted file named as one of the captures is refused before it is
// opened, whatever failed on the way: the capture is never emptied.
TEST_F(FaultsTest, AnOutputThatIsACaptureIsNeverOpenedWhateverFails) {
  const std::map<std::string, std::string> files = {
      {"caps/1221A.CIS", ReadFixture(kCases + "compuserve/input/1221A.CIS")},
      {"caps/1221B.CIS", ReadFixture(kCases + "compuserve/input/1221B.CIS")}};
  std::string said;
  for (bool sticky : {true, false}) {
    int completedAt = 0;
    for (int n = 1; n < 200 && completedAt == 0; ++n) {
      SCOPED_TRACE(std::string(sticky ? "from" : "only") + " operation " + std::to_string(n));
      const std::string root = dir_.File("run" + std::to_string(n));
      MakeFiles(root, files);
      int16_t result;
      {
        platform::ScopedEnv use(&faults_);
        faults_.FailFrom(n, EIO, kAll, sticky);
        result = Convert(root, "caps/*.CIS", "caps/1221b.cis", false, said);
        if (faults_.Count() < n) completedAt = n;
        faults_.FailFrom(0);
      }
      EXPECT_EQ(convert::kOutputNotCreated, result) << said;
      EXPECT_EQ(files, Snapshot(root));
      fs::remove_all(root);
    }
    EXPECT_GT(completedAt, 1);
  }
}

// Files the system refuses (tests run as root, so the refusal comes from
// the seam): each is said with its name and the system's reason, and the
// conversion fails; what could be read is still written, except where the
// converted file itself cannot be.
TEST_F(FaultsTest, RefusedFilesAreSaidAndFailTheConversion) {
  using F = platform::FaultInjectingEnv;
  const std::string denied = dos::ErrorText(EACCES);
  struct Case {
    const char* what;
    unsigned kinds;
    const char* pathPart;
    int16_t result;
    std::string said;
    const char* written;  // a line the converted file holds ("" none)
  } cases[] = {
      {"a capture", F::kOpen, "1221B.CIS", -1, core::FormatMessage(38931, "caps/1221B.CIS"s, denied), "\"DJ-30\""},
      {"the converted file", F::kOpen | F::kOpenForWriting, "QRVASC.PRN", convert::kOutputNotCreated,
       core::FormatMessage(38992, "QRVASC.PRN"s, denied), ""},
      {"the translation file", F::kOpen, "cis.xlt", -1, core::FormatMessage(40103, "cis.xlt"s, denied),
       "\"IBM\",\"12/21/26\""},
      {"ticker.cnf", F::kOpen, "TICKER.CNF", -1, core::FormatMessage(40121, "TICKER.CNF"s, denied), "\"SP-500\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = dir_.File(c.what);
    MakeFiles(root, CaseFiles());
    std::string said;
    int16_t result;
    {
      platform::ScopedEnv use(&faults_);
      faults_.Refuse(c.kinds, c.pathPart, EACCES);
      result = Convert(root, "caps/*.*", "", false, said);
      faults_.Clear();
    }
    EXPECT_EQ(c.result, result) << said;
    EXPECT_NE(std::string::npos, said.find(c.said)) << said;
    std::string written;
    platform::ReadWholeFile(root + "/QRVASC.PRN", written);
    if (*c.written) {
      EXPECT_NE(std::string::npos, written.find(c.written)) << written;
    } else {
      EXPECT_EQ("", written);
    }
  }
}

// The whole conversion in memory: captures, translation file and the
// converted file it writes live in a MemoryEnv, and the disk is not
// touched; it writes what the whole-program run of the same captures
// writes.
TEST_F(ConversionTest, AConversionRunsWhollyInMemory) {
  convtest::PinClock(2026, 12, 24, 10, 0);
  const std::string golden = kCases + "compuserve/";
  platform::MemoryEnv memory;
  memory.SetNowNs(LocalTimeNs(2026, 12, 24, 9));
  for (const char* name : {"1221A.CIS", "1221B.CIS", "CIS.XLT"}) memory.Put(name, ReadFixture(golden + "input/" + name));
  const std::string expectedPrn = ReadFixture(golden + "expected.1/QRVASC.PRN");
  const std::string expectedNoQuote = ReadFixture(golden + "expected.1/NOQUOTE.SYM");

  int16_t result;
  std::string output;
  {
    platform::ScopedEnv use(&memory);
    result = convert::ConvertCaptures("*.CIS", output, run_);
  }
  EXPECT_EQ(0, result) << Screen();
  std::string bytes;
  ASSERT_TRUE(memory.Contents("QRVASC.PRN", bytes));
  EXPECT_EQ(expectedPrn, bytes);
  ASSERT_TRUE(memory.Contents("NOQUOTE.SYM", bytes));
  EXPECT_EQ(expectedNoQuote, bytes);
  EXPECT_TRUE(fs::is_empty(dir_.path())) << "the conversion wrote to the disk";
}

}  // namespace
