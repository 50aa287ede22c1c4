// The conversion driver around the parsers: which files it reads, what it
// reports, the status it returns, and where it stops.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "convert/convert_captures.h"
#include "convert/driver.h"
#include "convert/driver_support.h"
#include "convert/virtual_array.h"
#include "platform/heap.h"
#include "platform/kit/testing.h"

namespace {

using namespace convert;
using convtest::ConversionTest;
using convtest::TickerRow;

std::string TickerCapture(const std::vector<std::string>& rows) {
  std::string text = std::string(convtest::kTickerHeader) + "\r\n";
  for (const std::string& r : rows) text += r + "\r\n";
  return text;
}

// A name that directory search lists but that cannot be opened for
// reading (a socket), whoever runs the test.
class Unreadable {
 public:
  explicit Unreadable(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Unreadable() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

class DriverTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    convtest::PinClock(1992, 11, 30, 18, 0);
    core::gConfig.asciiOutputFormat = 2;
  }
  int16_t Convert(const std::string& pattern, std::string output = "") {
    return ConvertCaptures(pattern, output, run_);
  }
};

// A FIFO left among the captures must not hang the run waiting for a
// writer: it fails as a capture that cannot be opened.
TEST_F(DriverTest, AFifoAmongTheCapturesFailsWithoutWaiting) {
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  ASSERT_EQ(0, ::mkfifo(dir_.File("B.CIS").c_str(), 0600));
  std::string output;
  EXPECT_EQ(-1, ConvertCaptures("*.CIS", output, run_));
  EXPECT_EQ("IBM,921127,62.000,60.000,61.000,100\r\n", dir_.Read("QRVASC.PRN")) << Screen();
}

TEST_F(DriverTest, AnUnopenableCaptureFailsOnlyItsOwnConversion) {
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  Unreadable bad(dir_.File("B.CIS"));
  ASSERT_TRUE(bad.ok());
  std::string output;
  EXPECT_EQ(-1, ConvertCaptures("*.CIS", output, run_));
  // The other capture was still converted and the file still written.
  EXPECT_EQ("IBM,921127,62.000,60.000,61.000,100\r\n", dir_.Read("QRVASC.PRN")) << Screen();
  // A later conversion of the same program run starts afresh.
  EXPECT_EQ(0, ConvertCaptures("A.CIS", output, run_));
}

TEST_F(DriverTest, AnUnrecognisedCaptureFailsTheRun) {
  // The last capture of no known service: nothing is written, and the run
  // says so and fails, as one whose capture could not be read.
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  dir_.Write("B.CIS", "no service shows this\r\n");
  dir_.Write("QRVASC.PRN", "old contents\r\n");
  kit::Shutdown();
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, Convert("*.CIS"));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ("old contents\r\n", dir_.Read("QRVASC.PRN"));  // nothing converted: left as it was
  EXPECT_NE(std::string::npos,
            out.find(core::FormatMessage(40111, std::string("QRVASC.PRN"), std::string("B.CIS")))) << out;
  // One that is not the last still lets the others be written.
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, Convert("?.CIS", "OUT.PRN"));
  dir_.Write("C.CIS", TickerCapture({TickerRow("DEC", "50", "30", "29", "29.5", "11/27")}));
  EXPECT_EQ(-1, Convert("?.CIS", "OUT.PRN"));
  testing::internal::GetCapturedStdout();
  kit::Init(kit::Backend::Memory, 25, 80);
  EXPECT_EQ("DEC,921127,30.000,29.000,29.500,50\r\nIBM,921127,62.000,60.000,61.000,100\r\n", dir_.Read("OUT.PRN"));
  // An empty capture shows no screen either.
  dir_.Write("EMPTY.CIS", "");
  EXPECT_EQ(-1, Convert("EMPTY.CIS"));
}

TEST_F(DriverTest, InvestextOutputAppendsToTheConvertedFile) {
  core::gConfig.investextOutput = 1;
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  dir_.Write("B.CIS", TickerCapture({TickerRow("DEC", "50", "30", "29", "29.5", "11/27")}));
  EXPECT_EQ(0, Convert("A.CIS"));
  EXPECT_EQ(0, Convert("B.CIS"));
  EXPECT_EQ("IBM,921127,62.000,60.000,61.000,100\r\nDEC,921127,30.000,29.000,29.500,50\r\n",
            dir_.Read("QRVASC.PRN"));
  core::gConfig.investextOutput = 0;
  EXPECT_EQ(0, Convert("B.CIS"));
  EXPECT_EQ("DEC,921127,30.000,29.000,29.500,50\r\n", dir_.Read("QRVASC.PRN"));
}

TEST_F(DriverTest, OutputThatCannotBeCreatedReadsNoCapture) {
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  std::string output = "nodir/OUT.PRN";
  kit::WindowId before = kit::ActiveWindow();
  size_t heapBefore = heap::UsedBytes();
  EXPECT_EQ(kOutputNotCreated, ConvertCaptures("A.CIS", output, run_));
  // Nothing is left of the conversion: its quote table and its windows.
  EXPECT_EQ(heapBefore, heap::UsedBytes());
  EXPECT_EQ(before, kit::ActiveWindow());
}

TEST_F(DriverTest, NoMatchingFileLeavesTheOutputAndSaysSo) {
  dir_.Write("QRVASC.PRN", "old\r\n");
  kit::Shutdown();  // without a screen the pop-up goes to standard error
  testing::internal::CaptureStderr();
  int16_t result = Convert("caps/*.GEN");
  std::string err = testing::internal::GetCapturedStderr();
  kit::Init(kit::Backend::Memory, 25, 80);
  EXPECT_EQ(-1, result);  // nothing converted is no good run
  EXPECT_EQ("old\r\n", dir_.Read("QRVASC.PRN"));
  EXPECT_EQ(core::FormatMessage(38931, std::string("caps/*.GEN"), dos::ErrorText(ENOENT)) + "\n", err);
}

// The converted file is emptied before the captures are read: a capture
// that is that file, however it is named, is refused before anything is
// written, and every file stays as it was.
TEST_F(DriverTest, TheOutputIsNeverOneOfTheCaptures) {
  std::filesystem::create_directory(dir_.File("caps"));
  const std::string capture = TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")});
  dir_.Write("1221A.CIS", capture);
  dir_.Write("caps/B.CIS", capture);
  ASSERT_EQ(0, ::link(dir_.File("1221A.CIS").c_str(), dir_.File("HARD.PRN").c_str()));
  ASSERT_EQ(0, ::symlink("1221A.CIS", dir_.File("SOFT.PRN").c_str()));
  ASSERT_EQ(0, ::symlink("caps", dir_.File("link").c_str()));
  dir_.Write("qrvasc.prn", "yesterday\r\n");
  struct Case {
    const char* pattern;
    const char* output;
    const char* capture;  // the capture the message names
  };
  const Case cases[] = {
      {"1221A.CIS", "1221A.CIS", "1221A.CIS"},        // the same name
      {"*.CIS", "1221a.cis", "1221A.CIS"},            // another case, through a pattern
      {"1221A.CIS", "./1221A.CIS", "1221A.CIS"},      // another path
      {"1221A.CIS", "HARD.PRN", "1221A.CIS"},         // a hard link
      {"1221A.CIS", "SOFT.PRN", "1221A.CIS"},         // a symbolic link
      {"caps/*.CIS", "link/b.cis", "caps/B.CIS"},     // through a linked folder
      {"QRVASC.PRN", "", "qrvasc.prn"},               // yesterday's converted file, named
  };
  for (bool append : {false, true}) {
    core::gConfig.investextOutput = append ? 1 : 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pattern) + " into " + c.output + (append ? " (appending)" : ""));
      kit::Shutdown();
      testing::internal::CaptureStderr();
      testing::internal::CaptureStdout();
      size_t heapBefore = heap::UsedBytes();
      EXPECT_EQ(kOutputNotCreated, Convert(c.pattern, c.output));
      std::string out = testing::internal::GetCapturedStdout();
      std::string err = testing::internal::GetCapturedStderr();
      kit::Init(kit::Backend::Memory, 25, 80);
      std::string shown = *c.output ? c.output : "QRVASC.PRN";
      EXPECT_EQ(core::FormatMessage(40100, shown, std::string(c.capture)) + "\n", err);
      EXPECT_EQ(std::string::npos, out.find(core::FormatMessage(38927, std::string(c.capture)))) << out;
      EXPECT_EQ(capture, dir_.Read("1221A.CIS"));
      EXPECT_EQ(capture, dir_.Read("caps/B.CIS"));
      EXPECT_EQ("yesterday\r\n", dir_.Read("qrvasc.prn"));
      EXPECT_EQ(heapBefore, heap::UsedBytes());  // no quote table is left
    }
  }
  core::gConfig.investextOutput = 0;
  // A name the pattern does not reach is written as always.
  EXPECT_EQ(0, Convert("1221A.CIS", "caps/C.PRN"));
  EXPECT_EQ("IBM,921127,62.000,60.000,61.000,100\r\n", dir_.Read("caps/C.PRN"));
  // A pattern that reaches yesterday's converted file under its own name
  // passes it over: the links to the capture are converted into it.
  kit::Shutdown();
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, Convert("*.PRN"));
  std::string out = testing::internal::GetCapturedStdout();
  kit::Init(kit::Backend::Memory, 25, 80);
  EXPECT_EQ(std::string::npos, out.find(core::FormatMessage(38927, std::string("QRVASC.PRN")))) << out;
  EXPECT_NE(std::string::npos, out.find(core::FormatMessage(38927, std::string("SOFT.PRN")))) << out;
  EXPECT_EQ("IBM,921127,62.000,60.000,61.000,100\r\n", dir_.Read("qrvasc.prn"));
}

// What the program writes or reads as its own beside the captures (the
// ticker list of every download is TICKERS.CIS) is never taken for a
// capture by a pattern, nor is an empty file; a name given whole is the
// user's capture whatever it is called. A conversion that converts
// nothing leaves the earlier converted file as it was.
TEST_F(DriverTest, APatternPassesOverTheProgramsOwnFilesAndEmptyOnes) {
  const char* const own[] = {"TICKERS.CIS", "tickers.gen", "connect.log", "QRVASC.PRN", "qrv.rpt",
                             "QRVSYM1.IX",  "QRVSYM1.DB",  "NOQUOTE.SYM", "CIS.SCR",    "genie.scr",
                             "qrv.cnf",     "GENIE.XLT",   "ticker.cnf",  "TICKER.IN",  "MINE.FMT",
                             "QRV.HLP",     "qrv.cnf.tmp4242"};
  // Not a screen of any service, and harmless to the files that read it.
  for (const char* name : own) dir_.Write(name, "SP-500 = SPX\r\n");
  dir_.Write("1221A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  dir_.Write("1222A.CIS", "");  // a download that captured nothing, last of the pattern
  const std::string converted = "IBM,921127,62.000,60.000,61.000,100\r\n";
  kit::Shutdown();
  auto convert = [&](const std::string& pattern, std::string& said) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int16_t result = Convert(pattern);
    said = testing::internal::GetCapturedStdout();
    said += testing::internal::GetCapturedStderr();
    return result;
  };
  std::string said;
  for (const char* pattern : {"*.*", "*.CIS"}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(0, convert(pattern, said)) << said;
    EXPECT_NE(std::string::npos, said.find(core::FormatMessage(38927, std::string("1221A.CIS")))) << said;
    EXPECT_NE(std::string::npos, said.find(core::FormatMessage(40130, std::string("1222A.CIS")))) << said;
    for (const char* name : own) {
      std::string shown = name;
      for (char& ch : shown) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(std::string::npos, said.find(core::FormatMessage(38927, shown))) << name << " taken:\n" << said;
      if (shown != "QRVASC.PRN") {
        EXPECT_EQ(std::string::npos, said.find(shown)) << name << " named:\n" << said;
      }
    }
    EXPECT_EQ(converted, dir_.Read("QRVASC.PRN"));
  }

  struct Case {
    const char* what;
    const char* pattern;
    std::string said;
  } nothing[] = {
      {"only the program's own files and an empty one", "*.CIS",
       core::FormatMessage(40131, std::string("*.CIS"), std::string("TICKERS.CIS, 1222A.CIS"))},
      {"an own file named whole is the user's capture", "TICKERS.CIS",
       core::FormatMessage(40111, std::string("QRVASC.PRN"), std::string("TICKERS.CIS"))},
      {"an empty file named whole", "1222A.CIS",
       core::FormatMessage(40111, std::string("QRVASC.PRN"), std::string("1222A.CIS"))},
      {"a known screen without a quote", "NOQUOTE.CAP",
       core::FormatMessage(40132, std::string("QRVASC.PRN"))},
  };
  std::filesystem::rename(dir_.File("1221A.CIS"), dir_.File("1221A.OLD"));
  dir_.Write("NOQUOTE.CAP", TickerCapture({TickerRow("IBM", "100", "6", "60", "61", "11/27")}));  // high below low
  for (bool appending : {false, true}) {
    core::gConfig.investextOutput = appending ? 1 : 0;
    for (const Case& c : nothing) {
      SCOPED_TRACE(std::string(c.what) + (appending ? " (appending)" : ""));
      dir_.Write("QRVASC.PRN", "yesterday,1\x1A");
      EXPECT_EQ(-1, convert(c.pattern, said)) << said;
      EXPECT_NE(std::string::npos, said.find(c.said)) << said;
      EXPECT_EQ("yesterday,1\x1A", dir_.Read("QRVASC.PRN"));
      // Nor is a converted file made where there was none.
      std::string output = "NEW.PRN";
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      EXPECT_EQ(-1, ConvertCaptures(c.pattern, output, run_));
      testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      EXPECT_FALSE(std::filesystem::exists(dir_.File("NEW.PRN")));
    }
  }
  core::gConfig.investextOutput = 0;
  kit::Init(kit::Backend::Memory, 25, 80);
}

TEST_F(DriverTest, ANumberBeyondAFloatDropsItsRow) {
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "1e39", "62", "60", "61", "11/27"),
                                     TickerRow("DEC", "50", "1e39", "29", "29.5", "11/27"),
                                     TickerRow("HP", "50", "30", "29", "29.5", "11/27")}));
  EXPECT_EQ(0, Convert("A.CIS"));
  EXPECT_EQ("HP,921127,30.000,29.000,29.500,50\r\n", dir_.Read("QRVASC.PRN"));
}

TEST_F(DriverTest, OutputNamesAndCases) {
  dir_.Write("a.cis", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  std::string output;
  EXPECT_EQ(0, ConvertCaptures("*.CIS", output, run_));  // found whatever the case
  EXPECT_EQ("QRVASC.PRN", output);
  EXPECT_NE("", dir_.Read("QRVASC.PRN"));
  // An existing file of another case is the one rewritten.
  dir_.Write("mine.prn", "old\r\n");
  output = "MINE.PRN";
  EXPECT_EQ(0, ConvertCaptures("A.CIS", output, run_));
  EXPECT_EQ("MINE.PRN", output);
  EXPECT_EQ("IBM,921127,62.000,60.000,61.000,100\r\n", dir_.Read("mine.prn"));
  EXPECT_EQ("", dir_.Read("MINE.PRN"));
}

TEST_F(DriverTest, WindowsCloseAndTheActiveOneComesBack) {
  dir_.Write("921127.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  kit::WindowId before = kit::OpenWindow(0, 0, 24, 79, kit::kNoBorder, 0x07, 0x07);
  EXPECT_EQ(0, Convert("921127.CIS"));
  // The windows are gone afterwards and the window active before is again.
  EXPECT_EQ(before, kit::ActiveWindow());
}

TEST_F(DriverTest, ProgressLinesInOrder) {
  dir_.Write("921127.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27"),
                                          TickerRow("IBM", "50", "62", "60", "61", "11/27"),
                                          TickerRow("DEC", "50", "30", "29", "29.5", "11/27")}));
  kit::Shutdown();  // without a screen the lines go to standard output
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, Convert("921127.CIS"));
  std::string out = testing::internal::GetCapturedStdout();
  kit::Init(kit::Backend::Memory, 25, 80);
  std::string expected = core::FormatMessage(38920, 21500) +
                         core::FormatMessage(38927, std::string("921127.CIS")) +
                         core::FormatMessage(38930, 3, core::MessageText(38967), std::string("921127.CIS")) +
                         "Sorting 3 quotes\n" + core::FormatMessage(38933, std::string("QRVASC.PRN")) +
                         core::FormatMessage(38934, 2, 1);
  EXPECT_EQ(expected, out);
}

TEST_F(DriverTest, StatusWindowNamesTheServiceAndCountsQuotes) {
  std::vector<std::string> rows;
  for (int i = 0; i < 25; ++i) rows.push_back(TickerRow("S" + std::to_string(i), "100", "2", "1", "1.5", "11/27"));
  dir_.Write("921127.CIS", TickerCapture(rows));
  std::string status;
  // Look at the screen when the conversion shows its error pop-up: the one
  // moment it waits for a key. A second capture that cannot be opened
  // makes that moment come after the first has been read.
  Unreadable bad(dir_.File("921128.CIS"));
  ASSERT_TRUE(bad.ok());
  kit::testing::SetKeyWaitHook([&] {
    if (status.empty()) status = kit::RowText(21) + "\n" + kit::RowText(22) + "\n" + kit::RowText(23);
  });
  std::string output;
  EXPECT_EQ(-1, ConvertCaptures("*.CIS", output, run_));
  kit::testing::SetKeyWaitHook(nullptr);
  EXPECT_NE(std::string::npos, status.find(core::MessageText(38919))) << status;
  EXPECT_NE(std::string::npos, status.find(core::FormatMessage(38926, core::MessageText(38967)))) << status;
  EXPECT_NE(std::string::npos, status.find("S19      921127 #  20")) << status;
}

TEST_F(DriverTest, NulBytesDoNotEndTheCapture) {
  using namespace std::string_literals;
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}) + "\0\r\n"s +
                          TickerRow("DEC", "50", "30", "29", "29.5", "11/27") + "\r\n" + "\0\0"s +
                          TickerRow("HP", "50", "30", "29", "29.5", "11/27") + "\r\n\0"s);
  EXPECT_EQ(0, Convert("A.CIS"));
  EXPECT_EQ("DEC,921127,30.000,29.000,29.500,50\r\nHP,921127,30.000,29.000,29.500,50\r\n"
            "IBM,921127,62.000,60.000,61.000,100\r\n",
            dir_.Read("QRVASC.PRN"));
}

TEST_F(DriverTest, CaptureInADirectoryOfThePattern) {
  std::filesystem::create_directory(dir_.File("caps"));
  dir_.Write("caps/921127.cis", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  kit::Shutdown();
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, Convert("caps/*.CIS"));
  std::string out = testing::internal::GetCapturedStdout();
  kit::Init(kit::Backend::Memory, 25, 80);
  // The name upper-cased, never the directory.
  EXPECT_NE(std::string::npos, out.find(core::FormatMessage(38927, std::string("caps/921127.CIS")))) << out;
  EXPECT_EQ("IBM,921127,62.000,60.000,61.000,100\r\n", dir_.Read("QRVASC.PRN"));
}

TEST_F(DriverTest, TheFileDateIsTheCapturesOwn) {
  // A CompuServe row that shows a time of day, and no session header: the
  // row's day is the capture file's date.
  std::string row = "INTL BUSINESS MACHINES";
  row.resize(27, ' ');
  row += "1000      61.000    61.000    61.000  +0.000 ";
  row.resize(71, ' ');
  dir_.Write("A.CIS", "Basic Quote BASICQUOTE\r\nIssue: IBM\r\n" + row + "15:59\r\n");
  std::tm tm{};
  tm.tm_year = 92;
  tm.tm_mon = 10;
  tm.tm_mday = 27;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, dir_.File("A.CIS").c_str(), times, 0));
  EXPECT_EQ(0, Convert("A.CIS"));
  // Month 11 and day 27 of the file, in the year of the day (1992).
  EXPECT_EQ("IBM,921127,61.000,61.000,61.000,1000\r\n", dir_.Read("QRVASC.PRN"));
}

void SetFileDate(const std::string& path, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

std::string CisRow(const std::string& name, const std::string& last, const std::string& update) {
  std::string line = name;
  line.resize(27, ' ');
  line += "1000      " + last + "    " + last + "    " + last + "  +0.000 ";
  line.resize(71, ' ');
  return line + update + "\r\n";
}

// The day a CompuServe session header shows belongs to its own capture: the
// next capture's times of day take that capture's file date. No quote is
// dated after today, whichever capture it comes from.
TEST_F(DriverTest, TheScreensDayIsEachCapturesOwnAndNeverAfterToday) {
  convtest::PinClock(2026, 12, 24, 10, 0);
  const std::string screen = "Basic Quote BASICQUOTE\r\nIssue: IBM,DEC\r\n";
  dir_.Write("A.CIS", "CompuServe Information Service 16:02 EST Monday 21-Dec-2026\r\n" + screen +
                          CisRow("INTL BUSINESS MACHINES", "61.000", "15:59") +
                          CisRow("DIGITAL EQUIPMENT CORP", "39.500", "12/28"));
  dir_.Write("B.CIS", screen + CisRow("INTL BUSINESS MACHINES", "62.000", "15:59") +
                          CisRow("DIGITAL EQUIPMENT CORP", "40.000", "12/23"));
  SetFileDate(dir_.File("A.CIS"), 2026, 12, 24);
  SetFileDate(dir_.File("B.CIS"), 2026, 12, 23);
  kit::Shutdown();
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, Convert("*.CIS"));
  std::string out = testing::internal::GetCapturedStdout();
  kit::Init(kit::Backend::Memory, 25, 80);
  EXPECT_EQ("DEC,1261223,40.000,40.000,40.000,1000\r\n"
            "IBM,1261221,61.000,61.000,61.000,1000\r\n"
            "IBM,1261223,62.000,62.000,62.000,1000\r\n",
            dir_.Read("QRVASC.PRN"));
  EXPECT_NE(std::string::npos,
            out.find(core::FormatMessage(40105, std::string("A.CIS"), std::string("DEC"), 12, 28, 2026))) << out;
}

TEST_F(DriverTest, AFullQuoteTableEndsTheConversion) {
  std::string text = std::string(convtest::kTickerHeader) + "\n";
  for (int i = 0; i < kQuoteTableCapacity + 10; ++i)
    text += TickerRow("S" + std::to_string(i), "100", "2", "1", "1.5", "11/27") + "\n";
  dir_.Write("BIG.CIS", text);
  kit::Shutdown();
  testing::internal::CaptureStdout();
  size_t heapBefore = heap::UsedBytes();
  EXPECT_EQ(kConversionLimits, Convert("BIG.CIS"));
  std::string out = testing::internal::GetCapturedStdout();
  kit::Init(kit::Backend::Memory, 25, 80);
  std::string full = core::FormatMessage(38928, kQuoteTableCapacity, std::string("BIG.CIS")) + core::MessageText(38929);
  ASSERT_GE(out.size(), full.size());
  EXPECT_EQ(full, out.substr(out.size() - full.size()));
  EXPECT_EQ("", dir_.Read("QRVASC.PRN"));
  EXPECT_EQ(heapBefore, heap::UsedBytes());  // the table is freed
}

TEST_F(DriverTest, OneBelowTheCapacityConverts) {
  std::string text = std::string(convtest::kTickerHeader) + "\n";
  for (int i = 0; i < kQuoteTableCapacity - 1; ++i)
    text += TickerRow("S" + std::to_string(i), "100", "2", "1", "1.5", "11/27") + "\n";
  dir_.Write("BIG.CIS", text);
  EXPECT_EQ(0, Convert("BIG.CIS"));
  std::string written = dir_.Read("QRVASC.PRN");
  EXPECT_EQ(size_t(kQuoteTableCapacity - 1), size_t(std::count(written.begin(), written.end(), '\n')));
  EXPECT_EQ(0u, written.find("S0,921127,"));
  EXPECT_NE(std::string::npos, written.find("\r\nS9999,921127,"));
}

int gBlocks = 0;
void* TwoBlocks(size_t bytes) { return gBlocks-- > 0 ? std::malloc(bytes) : nullptr; }

TEST_F(DriverTest, ATableWithoutMemoryEndsAsAFullOne) {
  std::string text = std::string(convtest::kTickerHeader) + "\n";
  for (int i = 0; i < 1200; ++i) text += TickerRow("S" + std::to_string(i), "100", "2", "1", "1.5", "11/27") + "\n";
  dir_.Write("BIG.CIS", text);
  gBlocks = 2;
  SetVaBlockAllocator(TwoBlocks, std::free);
  int16_t result = Convert("BIG.CIS");
  SetVaBlockAllocator(nullptr, nullptr);
  EXPECT_EQ(kConversionLimits, result);
}

TEST_F(DriverTest, TranslationFileIsNamedAfterTheLastKind) {
  // GEnie's display name begins with GENIE: a GENIE.XLT is read for a GEnie
  // capture, CIS.XLT for a CompuServe one.
  EXPECT_EQ("CIS", core::MessageText(38967).substr(0, 3));
  EXPECT_EQ("CIS", core::MessageText(38966).substr(0, 3));
  EXPECT_EQ("GENIE ", core::MessageText(38964).substr(0, 6));
  EXPECT_EQ("GENIE ", core::MessageText(38965).substr(0, 6));
  dir_.Write("GENIE.XLT", "DECX=DEC\n");
  dir_.Write("CIS.XLT", "IBMX=IBM\n");
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27"),
                                     TickerRow("DEC", "50", "30", "29", "29.5", "11/27")}));
  EXPECT_EQ(0, Convert("A.CIS"));
  EXPECT_EQ("DEC,921127,30.000,29.000,29.500,50\r\nIBMX,921127,62.000,60.000,61.000,100\r\n", dir_.Read("QRVASC.PRN"));
}

TEST_F(DriverTest, ProdigyTextsLiveOnlyDuringAConversion) {
  dir_.Write("A.CIS", TickerCapture({TickerRow("IBM", "100", "62", "60", "61", "11/27")}));
  EXPECT_EQ(0, Convert("A.CIS"));
  // The texts belong to the conversion that loaded them: the next one
  // starts without them.
  convtest::QuoteList quotes;
  Conversion next(run_, quotes);
  EXPECT_EQ("", ProdigyText(next, 38916));
}

}  // namespace
