// Whole-program downloads as cron would start them: `qrv -D 1 -u` and
// `qrv -D 2 -u` in a directory of their own, COM1 pointed (QRV_COM1) at a
// pseudo-terminal whose far side is the simulated modem and service. The
// real serial back end dials, logs on with a script, asks for every ticker
// of a MetaStock directory, and the capture is converted.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "platform/dos.h"
#include "support/modem_sim.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

// Passed to posix_spawn, so the simulator inherits the test's environment; POSIX leaves this
// declaration to the program.
extern char** environ;

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr const char* kCisScript =
    "W Host Name:\r\nS CIS^M\r\nW User ID:\r\n@\r\nS ^M\r\nW Password:\r\n$\r\nS ^M\r\nW !\r\n";
constexpr const char* kGenieScript = "W U#=\r\n@\r\nS ,\r\n$\r\nS ^M\r\nW elp?\r\nS QUOTES^M\r\n";

// Splits at LF and drops each CR, even one in the middle of a line. Empty lines are kept and a
// last line without LF still counts: "a\r\n\r\nb" gives "a", "" and "b", while empty text gives no
// lines. A test about CRLF itself must therefore look at the raw text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(c);
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The far side: the simulator program on a pseudo-terminal of its own.
class SimProgram {
 public:
  // Starts the simulator and blocks until it has written the name of its terminal to .slave. The
  // directory is held by reference, so it must outlive this object.
  SimProgram(const TempDir& dir, const std::vector<std::string>& options) : dir_(dir) {
    std::vector<std::string> args{QRV_MODEM_SIM, "--slave-file", dir.File(".slave"), "--log", dir.File(".simlog"),
                                  "--limit", "150"};
    args.insert(args.end(), options.begin(), options.end());
    // argv points into the strings of args, so args must not change from here on; that is why the
    // options are inserted first.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number on failure instead of setting errno. With pid_ at -1,
    // Wait has no child to wait for and just reads the log.
    if (posix_spawn(&pid_, QRV_MODEM_SIM, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // Up to 200 tries 25 ms apart, about 5 seconds. After that slave_ stays empty, which Download
    // reports as a failure.
    for (int i = 0; i < 200 && slave_.empty(); ++i) {
      std::string s = TempDir::ReadFile(dir.File(".slave"));
      // The closing newline shows that the name is complete; a half-written file is read again on
      // the next turn.
      if (!s.empty() && s.back() == '\n') slave_ = s.substr(0, s.size() - 1);
      else std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  // Reaps the child on paths that did not call Wait. After a Wait, pid_ is -1 and this just reads
  // the log once more.
  ~SimProgram() { Wait(); }
  const std::string& Slave() const { return slave_; }
  // Waits for the simulator to end (it does once the port is closed), at
  // most 20 seconds; then its log.
  std::string Wait() {
    // pid_ goes back to -1 as soon as the child is reaped, so a second call cannot wait for or
    // kill a process that has since been given the same number.
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 400; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid_ > 0) {
        // SIGKILL cannot be caught or ignored, so the blocking waitpid that follows does return
        // and leaves no zombie.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
      }
    }
    return TempDir::ReadFile(dir_.File(".simlog"));
  }

 private:
  const TempDir& dir_;
  pid_t pid_ = -1;
  std::string slave_;
};

// A test calls Configure, then Download, and then examines simLog and the files left in dir_. Each
// test has a fixture object, and so a directory, of its own.
class DownloadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageFile(dir_);
    // Loads the messages into the test process as well, so that FormatMessage and MessageText
    // build the texts looked for in the program's output. The file has to be installed first.
    core::LoadMessageFile(dir_.File("QRV.HLP"));
    // The runs update this copy, which keeps the fixture in the source tree as the unchanged
    // reference to compare with.
    fs::copy(std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/bbfinance", dir_.File("data"),
             fs::copy_options::recursive);
    dir_.Write("CIS.SCR", kCisScript);
    dir_.Write("GENIE.SCR", kGenieScript);
  }
  // rawQuoteFile may be a pattern such as *.CIS or a plain name. Both services are set up here,
  // and the -D option of the run picks one.
  void Configure(const std::string& rawQuoteFile) {
    dir_.Write("qrv.cnf",
               "DATA_FORMAT = 0\r\n"
               "DATA_DIR = (data)\r\n"
               "RAW_QUOTE_FILE = " + rawQuoteFile + "\r\n"
               "SAVE_ASCII_OUTPUT = 1\r\n"
               "MODEMPORT = 1\r\n"
               "DIALTYPE = T\r\n"
               "CISUSERID = 71234\r\n"
               "CISPWD = SECRET\r\n"
               "CISPHONE = 5551234\r\n"
               "CISSPEED = 2400\r\n"
               "GENUSERID = XTX12345\r\n"
               "GENPWD = SECRET\r\n"
               "GENPHONE = 5554321\r\n"
               "GENSPEED = 2400\r\n");
  }
  // Runs qrv against a fresh simulator; the simulator's log comes back in simLog.
  RunResult Download(const std::vector<std::string>& simOptions, const std::string& args) {
    // The simulator has to run first, because the name of its terminal goes into the environment
    // of the program.
    SimProgram simulator(dir_, simOptions);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_FALSE(simulator.Slave().empty()) << "the simulator gave no pseudo-terminal";
    setenv("QRV_COM1", simulator.Slave().c_str(), 1);
    // A run that hangs is ended by timeout after 150 seconds with status 124, so the test fails on
    // the exit code instead of blocking.
    RunResult r = RunIn(dir_.path(), "timeout", "150 " + ShellQuote(QRV_BINARY) + " " + args);
    unsetenv("QRV_COM1");
    // The log is read after the simulator has ended, so the events of the closing line are in it
    // too.
    simLog = simulator.Wait();
    return r;
  }
  // Picks the log lines that begin with the prefix and cuts it off: for "request ", the line
  // "request AEMI,AUTOI" gives "AEMI,AUTOI".
  std::vector<std::string> SimLines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(simLog))
      if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
  }
  // The symbols of the directory, in MASTER order.
  static std::vector<std::string> Symbols() {
    std::vector<std::string> out;
    std::vector<std::string> rows =
        Lines(TempDir::ReadFile(std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/bbfinance.securities.csv"));
    // Row 0 holds the column titles. The symbol is the second column, between the first two
    // commas, so a row starting "1,AEMI," gives AEMI.
    for (size_t i = 1; i < rows.size(); ++i) {
      size_t a = rows[i].find(','), b = rows[i].find(',', a + 1);
      out.push_back(rows[i].substr(a + 1, b - a - 1));
    }
    return out;
  }
  // The line the conversion writes for a symbol's quote of the given day.
  static std::string QuoteLine(const std::string& symbol, const std::string& date, float off = 0, long more = 0) {
    // The prices come in the order high, low, close, without an open. off lowers all three and
    // more raises the volume, for a quote that differs from the simulator's basic one.
    sim::SimQuote q = sim::QuoteFor(symbol);
    return core::SafeSprintf("\"%s\",\"%s\",%.3f,%.3f,%.3f,%ld", symbol, date, q.high - off, q.low - off,
                             q.close - off, q.volume + more);
  }
  static std::string Today() {
    dos::DateTime d = dos::Now();
    // Month first and a two-digit year: 5 March 2014 becomes 03/05/14.
    return core::SafeSprintf("%02d/%02d/%02d", d.month, d.day, d.year % 100);
  }
  // File names are joined in with the contents, so a file added, lost or renamed shows up in the
  // comparison as well as a changed byte.
  std::string DataBytes() {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_.File("data"))) all += e.path().filename().string() + dir_.Read("data/" + e.path().filename().string());
    return all;
  }

  TempDir dir_;
  std::string simLog;
};

TEST_F(DownloadRun, CompuServeDownloadsEveryTickerAndConvertsTheCapture) {
  Configure("*.CIS");
  std::string today = Today();
  RunResult r = Download({"--service", "cis", "--user", "71234"}, "-D 1 -u CAPTURE.CAP");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, simLog.find("end closed")) << simLog;
  std::vector<std::string> symbols = Symbols();
  ASSERT_EQ(40u, symbols.size());
  // Four requests of ten, a lone CR after the second, the service left.
  std::vector<std::string> requests = SimLines("request ");
  ASSERT_EQ(4u, requests.size()) << simLog;
  std::string joined;
  // Joining the batches again with commas and comparing with the whole list proves that no symbol
  // is lost, repeated or out of order at a batch boundary.
  for (const std::string& q : requests) joined += (joined.empty() ? "" : ",") + q;
  std::string expected;
  for (const std::string& s : symbols) expected += (expected.empty() ? "" : ",") + s;
  EXPECT_EQ(expected, joined);
  std::vector<std::string> events = SimLines("event ");
  EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "lone CR"));
  EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "line off"));
  // The files the download leaves.
  std::vector<std::string> tickers = Lines(dir_.Read("TICKERS.CIS"));
  EXPECT_EQ(symbols, tickers);
  // Lines has dropped the CRs, so the line ends are checked on the raw text.
  EXPECT_NE(std::string::npos, dir_.Read("TICKERS.CIS").find("AEMI\r\nAUTOI\r\n"));
  std::string log = dir_.Read("connect.log");
  // The T after ATD comes from DIALTYPE and the number from CISPHONE.
  EXPECT_NE(std::string::npos, log.find("ATDT5551234\r")) << log;
  EXPECT_NE(std::string::npos, log.find("CONNECT 2400\r")) << log;
  std::string capture = dir_.Read("CAPTURE.CAP");
  EXPECT_NE(std::string::npos, capture.find("Host Name: CIS\r\nUser ID: 71234\r\nPassword: \r\n"));
  EXPECT_NE(std::string::npos, capture.find("Issue: AEMI,AUTOI,"));
  // The password set in qrv.cnf must not turn up in any file or console output gathered here.
  for (const std::string& file : {log, capture, dir_.Read("TICKERS.CIS"), r.out, r.err})
    EXPECT_EQ(std::string::npos, file.find("SECRET"));
  // Only the capture just written is converted.
  std::vector<std::string> converted = Lines(dir_.Read("QRVASC.PRN"));
  ASSERT_EQ(40u, converted.size()) << r.out;
  std::vector<std::string> want;
  for (const std::string& s : symbols) want.push_back(QuoteLine(s, today));
  // Just the expected lines are sorted. The converted file is compared as it stands, so it has to
  // be in that order already.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, converted);
  EXPECT_NE(std::string::npos, r.out.find(core::FormatMessage(40504, std::string("CIS"), 40, std::string("CAPTURE.CAP"))))
      << r.out;
}

TEST_F(DownloadRun, GenieDownloadsIntoTodaysGeneratedCaptureAndConvertsOnlyThatOne) {
  Configure("*.GEN");
  dir_.Write("OLD.GEN", "Welcome to GEnie Quotes\r\n");  // another capture the pattern would match
  std::string today = Today();
  RunResult r = Download({"--service", "genie", "--user", "XTX12345"}, "-D 2 -u");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::vector<std::string> requests = SimLines("request ");
  ASSERT_EQ(2u, requests.size()) << simLog;
  // 29 commas separate 30 symbols and 9 separate 10, which makes the 40 of the directory in two
  // requests.
  EXPECT_EQ(29, std::count(requests[0].begin(), requests[0].end(), ','));
  EXPECT_EQ(9, std::count(requests[1].begin(), requests[1].end(), ','));
  EXPECT_FALSE(dir_.Read("TICKERS.GEN").empty());
  std::string capture;
  for (const auto& e : fs::directory_iterator(dir_.path())) {
    std::string name = e.path().filename().string();
    // Matches seven digits followed by .GEN, 11 characters in all: the first character that is not
    // a digit must be the dot at index 7.
    if (name.size() == 11 && name.substr(7) == ".GEN" && name.find_first_not_of("0123456789") == 7)
      capture = name;
  }
  ASSERT_FALSE(capture.empty()) << "no generated capture name";
  std::vector<std::string> converted = Lines(dir_.Read("QRVASC.PRN"));
  EXPECT_EQ(80u, converted.size()) << r.out;  // two days each
  // With two days for each symbol the file is not compared whole; today's line of one symbol
  // stands for the rest.
  EXPECT_NE(converted.end(), std::find(converted.begin(), converted.end(), QuoteLine("AEMI", today)));
  for (const std::string& l : converted) EXPECT_EQ(std::string::npos, l.find("Press")) << l;
  EXPECT_NE(std::string::npos, r.out.find(capture)) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("OLD.GEN")) << r.out;
}

TEST_F(DownloadRun, ACarrierLostInABatchEndsTheRunWithTheDownloadsResultAndTouchesNothing) {
  Configure("CAPTURE.CAP");
  // Taken before the run, since the update would work on this same directory.
  std::string before = DataBytes();
  auto start = std::chrono::steady_clock::now();
  RunResult r = Download({"--service", "cis", "--user", "71234", "--drop-in-batch", "2"}, "-D 1 -u");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(248, r.exitCode) << r.out << r.err;  // -8 as the exit code's low byte
  EXPECT_LT(seconds, 60.0);
  // The carrier drops in the second of the four batches, so a third request would mean that the
  // program went on after the loss.
  EXPECT_EQ(2u, SimLines("request ").size()) << simLog;
  EXPECT_NE(std::string::npos, simLog.find("event hangup carrier lost"));
  EXPECT_EQ("", dir_.Read("QRVASC.PRN"));
  EXPECT_EQ(before, DataBytes());
  // The message carries the full result -8, whereas the exit status above can hold just its low
  // byte, 256 - 8 = 248.
  EXPECT_NE(std::string::npos, r.out.find(core::FormatMessage(40505, std::string("CIS"), -8, core::MessageText(40510))))
      << r.out;
}

TEST_F(DownloadRun, WithoutUTheRunEndsAfterTheDownload) {
  // The command line names no capture file here, so the capture is expected under the name set as
  // RAW_QUOTE_FILE.
  Configure("CAPTURE.CAP");
  RunResult r = Download({"--service", "cis", "--user", "71234"}, "-D 1");
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_FALSE(dir_.Read("CAPTURE.CAP").empty());
  EXPECT_EQ("", dir_.Read("QRVASC.PRN"));
}

// A modem that answers the dial with BUSY ends the call there, through the
// real serial back end: the answer and what it means are said, nothing is
// hung up (the modem is on hook), no capture is made, and the run ends 254.
TEST_F(DownloadRun, ABusyLineEndsTheCallAtOnceAndTheRunWith254) {
  Configure("CAPTURE.CAP");
  RunResult r = Download({"--service", "cis", "--user", "71234", "--dial-answer", "BUSY"}, "-D 1 -u");
  EXPECT_EQ(254, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find(core::FormatMessage(40535, std::string("BUSY"), std::string("T5551234"),
                                                              core::MessageText(40536))))
      << r.out;
  std::vector<std::string> events = SimLines("event ");
  EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "dial answered BUSY")) << simLog;
  EXPECT_EQ(events.end(), std::find(events.begin(), events.end(), "ATH0")) << simLog;
  EXPECT_FALSE(fs::exists(dir_.File("CAPTURE.CAP")));
  EXPECT_EQ("", dir_.Read("QRVASC.PRN"));
}

// The update of the data directory after the download: every security
// gets the day's quote.
TEST_F(DownloadRun, CompuServeDownloadUpdatesTheDataDirectory) {
  Configure("*.CIS");
  RunResult r = Download({"--service", "cis", "--user", "71234"}, "-D 1 -u CAPTURE.CAP");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::vector<std::string> rows =
      Lines(TempDir::ReadFile(std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/bbfinance.securities.csv"));
  // Each F<n>.DAT has grown by one record of 28 bytes (7 fields).
  for (size_t i = 1; i < rows.size(); ++i) {
    // The first column is the file number: a row starting "12," leads to F12.DAT.
    std::string file = "F" + rows[i].substr(0, rows[i].find(',')) + ".DAT";
    std::string fresh = dir_.Read("data/" + file);
    // The old size comes from the source tree, because the copy in data has already been updated.
    std::string old = TempDir::ReadFile(std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/bbfinance/" + file);
    EXPECT_EQ(old.size() + 28, fresh.size()) << file;
  }
  // The report names the securities (AEMI is "A2A" in MASTER).
  EXPECT_NE(std::string::npos, dir_.Read("qrv.rpt").find("A2A")) << dir_.Read("qrv.rpt");
}

}  // namespace
