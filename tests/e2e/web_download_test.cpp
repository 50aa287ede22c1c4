// Whole-program web downloads as cron starts them: `qrv -D 6` and
// `qrv -D 6 -u` in a directory of their own against the test quote site
// on 127.0.0.1, the date pinned. A MetaStock and a CP directory (rows of
// one table) are brought up to today.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/messages.h"
#include "io/format_driver.h"
#include "support/faketime.h"
#include "support/quote_site.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "update/update_support.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// A Thursday. The last stored day of IBM is Friday 18 December, so a request from the 19th to the
// 24th spans a weekend and yields four trading days, 21 to 24.
constexpr const char* kToday = "2026-12-24 18:00:00";

// name becomes the suffix of the test's name; dataFormat goes both into DATA_FORMAT for the
// program and into io::SelectFormat for reading the result back in the test.
struct Family {
  const char* name;
  int dataFormat;
};

// Googletest builds a new fixture for each test and family, so files and logged requests carry
// over between runs within one test, but not between tests.
class WebDownload : public ::testing::TestWithParam<Family> {
 protected:
  // A failed ASSERT here leaves SetUp at once, and googletest then skips the test body.
  void SetUp() override {
    InstallMessageFile(dir_);
    libFaketime_ = FindLibFaketime();
    ASSERT_FALSE(libFaketime_.empty()) << "libfaketime is not installed; `make test` installs it";
    ASSERT_TRUE(site_.Up()) << "python3 and openssl make the test site";
    core::ResetConfig();
    // This sets the configuration of the test's own process, for building the directory. The
    // program runs as a separate process and learns its format from qrv.cnf.
    core::gConfig.dataFormat = int16_t(GetParam().dataFormat);
    // IBM lacks the days after 18 December, DEC is complete to today.
    std::vector<io::QuoteRecord> complete = updatetest::History(5);
    for (float d : {1261221.0f, 1261222.0f, 1261223.0f, 1261224.0f}) complete.push_back(updatetest::Day(d, 20));
    updatetest::MakeDirectory(dir_.File("DATA"), GetParam().dataFormat,
                              {{"IBM", "IBM", 5, 'D', updatetest::History(20)}, {"DEC", "DEC", 5, 'D', complete}});
    // The selected format is shared by the whole process, so it is put back to 0 here and after
    // each read-back below.
    io::SelectFormat(0);
  }
  // Writes the settings anew, with extra as the last lines; each line in extra has to bring its
  // own \r\n. The key holds a space so that its encoding in the request can be checked.
  void Configure(const std::string& extra = "") {
    dir_.Write("qrv.cnf", "DATA_FORMAT = " + std::to_string(GetParam().dataFormat) +
                              "\r\nDATA_DIR = (DATA)\r\nWEBURL = " + site_.Http() +
                              "/q?s={symbol}&d1={from}&d2={to}&k={key}\r\nWEBDIR = web\r\nWEBDELAY = 0\r\n"
                              "WEBKEY = Hush Hush\r\n" + extra);
  }
  RunResult Qrv(const std::string& args) {
    return RunIn(dir_.path(), QRV_BINARY, args, FrozenClockWords(libFaketime_, kToday));
  }
  TempDir dir_;
  QuoteSite site_;
  std::string libFaketime_;
};

TEST_P(WebDownload, DownloadsTheMissingDaysOfEachSecurityIntoTheFolder) {
  Configure();
  // The translated symbol goes into the request only: the messages and the CSV file keep the name
  // IBM.
  dir_.Write("WEB.XLT", "IBM=ibm.us\r\n");
  RunResult r = Qrv("-D 6");
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("IBM: 4 days received, 2026-12-19 to 2026-12-24\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("DEC: complete to 2026-12-24; not asked\n")) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("Web Quotes: 1 securities asked, 1 with new days, 0 with none to get, 0 not downloaded.\n"))
      << r.out;
  // The key must appear neither on standard output nor on standard error.
  EXPECT_EQ(std::string::npos, (r.out + r.err).find("Hush"));
  const std::string file = dir_.Read("web/IBM.CSV");
  EXPECT_EQ(0u, file.find("Date,Open,High,Low,Close,Volume\n2026-12-21,")) << file;
  // Five line ends less the one of the header row leave four days.
  EXPECT_EQ(4, std::count(file.begin(), file.end(), '\n') - 1);
  // The whole log is compared, so this one line also proves that DEC caused no request.
  EXPECT_EQ("/q?s=ibm.us&d1=20261219&d2=20261224&k=Hush%20Hush Quorvane/1.09\n", site_.Requests());
}

TEST_P(WebDownload, WithoutAnAddressOrWithATickerInSecurityNoDirectoryTakesItSaysSoAndEnds) {
  dir_.Write("qrv.cnf", "DATA_FORMAT = " + std::to_string(GetParam().dataFormat) + "\r\nDATA_DIR = (DATA)\r\n");
  RunResult r = Qrv("-D 6 -u");
  EXPECT_EQ(241, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("WEBURL is not set")) << r.out;
  // The run has to end before the site is contacted at all.
  EXPECT_EQ("", site_.Requests());

  Configure();
  dir_.Write("TICKER.IN", "NEWONE\r\n");
  r = Qrv("-D 6");
  EXPECT_EQ(105, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("NEWONE: in TICKER.IN, in no data directory, and NEW_SECURITY_DIR names none"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Not downloaded: NEWONE\n")) << r.out;
  // The ticker without a directory doesn't stop the others: IBM is still fetched, although the run
  // ends with 105.
  EXPECT_TRUE(fs::exists(dir_.File("web/IBM.CSV")));
  EXPECT_FALSE(fs::exists(dir_.File("web/NEWONE.CSV")));
}

// This covers every TEST_P of WebDownload, including those further down, since googletest expands
// them only once all are registered.
INSTANTIATE_TEST_SUITE_P(Families, WebDownload, ::testing::Values(Family{"MetaStock", 0}, Family{"CP", 1}),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The site's days of a downloaded file: date value and close.
std::vector<std::pair<float, float>> SiteDays(const std::string& csv) {
  std::vector<std::pair<float, float>> out;
  // Skips the header. Without any line end, npos + 1 wraps to 0 and reading starts at the
  // beginning.
  size_t start = csv.find('\n') + 1;
  while (start < csv.size()) {
    size_t end = csv.find('\n', start);
    std::string line = csv.substr(start, end - start);
    start = end == std::string::npos ? csv.size() : end + 1;
    int y = 0, m = 0, d = 0;
    float open = 0, high = 0, low = 0, close = 0;
    // Needs the date and four prices; the volume after them is ignored, and a line giving fewer
    // than seven values is dropped. 2026-12-24 becomes 126 * 10000 + 1224 = 1261224, which a float
    // holds exactly.
    if (std::sscanf(line.c_str(), "%d-%d-%d,%f,%f,%f,%f", &y, &m, &d, &open, &high, &low, &close) == 7)
      out.emplace_back(float((y - 1900) * 10000 + m * 100 + d), close);
  }
  return out;
}

TEST_P(WebDownload, UpdateBringsEachDirectoryUpToTodayAndASecondRunChangesNothing) {
  Configure("WEBFORMAT = STOOQ\r\nWEBYEARS = 1\r\nNEW_SECURITY_DIR = 1\r\n");
  // An index symbol names its file %5EGSPC.CSV, and the import takes the
  // symbol back from it.
  dir_.Write("TICKER.IN", "NEWONE\r\n^GSPC\r\n");
  RunResult r = Qrv("-D 6 -u");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(fs::exists(dir_.File("web/%5EGSPC.CSV")));
  EXPECT_NE(std::string::npos, r.out.find("IBM: 4 days received, 2026-12-19 to 2026-12-24\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("NEWONE: 262 days received, 2025-12-24 to 2026-12-24\n")) << r.out;
  io::SelectFormat(int16_t(GetParam().dataFormat));
  // The gap is filled with the site's days, after the 20 that were there.
  std::vector<io::QuoteRecord> ibm = updatetest::ReadSecurity(dir_.File("DATA"), "IBM");
  std::vector<std::pair<float, float>> sent = SiteDays(dir_.Read("web/IBM.CSV"));
  ASSERT_EQ(4u, sent.size());
  // The 20 days stored by SetUp plus the 4 sent; the ASSERT also keeps the index 20 + i below
  // within range.
  ASSERT_EQ(24u, ibm.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].first, ibm[20 + i].date) << i;
    EXPECT_NEAR(sent[i].second, ibm[20 + i].close, 0.005) << i;
  }
  // The TICKER.IN security is made in NEW_SECURITY_DIR with its history.
  std::vector<io::QuoteRecord> fresh = updatetest::ReadSecurity(dir_.File("DATA"), "NEWONE");
  sent = SiteDays(dir_.Read("web/NEWONE.CSV"));
  // From Wednesday 2025-12-24 to Thursday 2026-12-24 are 52 full weeks and two days: 52 * 5 + 2 =
  // 262 weekdays.
  ASSERT_EQ(262u, fresh.size());
  EXPECT_EQ(sent.front().first, fresh.front().date);
  EXPECT_EQ(1261224.0f, fresh.back().date);
  EXPECT_NEAR(sent.back().second, fresh.back().close, 0.005);
  // History(5) and the four days added in SetUp make nine.
  EXPECT_EQ(9u, updatetest::ReadSecurity(dir_.File("DATA"), "DEC").size()) << "the complete one is left alone";
  EXPECT_EQ(262u, updatetest::ReadSecurity(dir_.File("DATA"), "^GSPC").size());
  io::SelectFormat(0);

  // Run again the same day: nothing asked, nothing changed.
  const std::string asked = site_.Requests();
  const std::map<std::string, std::string> before = updatetest::Snapshot(dir_.File("DATA"));
  r = Qrv("-D 6 -u");
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  for (const char* s : {"IBM", "DEC", "NEWONE", "^GSPC"})
    EXPECT_NE(std::string::npos, r.out.find(std::string(s) + ": complete to 2026-12-24; not asked\n")) << r.out;
  // The log grows over both runs, so an unchanged log means the second run sent nothing.
  EXPECT_EQ(asked, site_.Requests());
  EXPECT_EQ(before, updatetest::Snapshot(dir_.File("DATA")));
}

// Some securities not downloaded: each named, the others applied, 105;
// a code of the update itself (a data directory gone: 104) comes first.
TEST_P(WebDownload, TheOthersAreAppliedWith105AndTheUpdatesOwnCodeComesFirst) {
  const std::string settings = "WEBFORMAT = STOOQ\r\nWEBYEARS = 1\r\nNEW_SECURITY_DIR = 1\r\n";
  Configure(settings);
  // The site answers 404 for this symbol, which makes IBM the one security that fails.
  dir_.Write("WEB.XLT", "IBM=missing\r\n");
  dir_.Write("TICKER.IN", "NEWONE\r\n");
  RunResult r = Qrv("-D 6 -u");
  EXPECT_EQ(105, r.exitCode) << r.out << r.err;
  // The address is shown with the key masked as ***.
  EXPECT_NE(std::string::npos, r.out.find("IBM: not downloaded: the site answered 404 to " + site_.Http() +
                                           "/q?s=missing&d1=20261219&d2=20261224&k=***"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Not downloaded: IBM\n")) << r.out;
  io::SelectFormat(int16_t(GetParam().dataFormat));
  EXPECT_EQ(262u, updatetest::ReadSecurity(dir_.File("DATA"), "NEWONE").size());
  // The failed download leaves the 20 stored days as they were.
  EXPECT_EQ(20u, updatetest::ReadSecurity(dir_.File("DATA"), "IBM").size());
  io::SelectFormat(0);

  Configure(settings);
  std::string cnf = dir_.Read("qrv.cnf");
  // 17 is the length of the text replaced. GONE is never created, so the update meets a missing
  // directory.
  cnf.replace(cnf.find("DATA_DIR = (DATA)"), 17, "DATA_DIR = (DATA, GONE)");
  dir_.Write("qrv.cnf", cnf);
  // WEB.XLT still sends IBM to the missing symbol, so the reason for 105 remains and 104 has to
  // win over it. OTHER is new, which shows that downloading goes on despite the missing directory.
  dir_.Write("TICKER.IN", "NEWONE\r\nOTHER\r\n");
  r = Qrv("-D 6 -u");
  EXPECT_EQ(104, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("OTHER: 262 days received")) << r.out;
}

}  // namespace
