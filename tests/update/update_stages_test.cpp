// The update stages on real data directories of every family: quotes
// applied, reruns, reports-only runs, the report's pages and marks, the
// console line's colours, and the ways a run stops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/fault_env.h"
#include "platform/kit/keys.h"
#include "platform/kit/testing.h"
#include "update/run_state.h"
#include "update/update_stages.h"
#include "update/update_support.h"

namespace {

using namespace updatetest;

// A text as the report holds it: every line feed written as CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The carriage return goes in before each line feed whatever precedes it, so the text passed
    // in must hold bare line feeds; one already ending in CR LF would come out with two carriage
    // returns.
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Counts matches that do not overlap, as each search starts after the end of the last match. The
// searched text must not be empty: the position would then not move on and the loop would not end.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

class UpdateStagesTest : public UpdateTest {
 protected:
  // A row of a table starts without a data directory and a symbol index.
  void StartAfresh() {
    std::filesystem::remove_all("data");
    std::remove("QRVSYM1.IX");
    std::remove("QRVSYM1.DB");
  }
  // Two securities with 60 days each up to Friday 18 December 2026.
  void TwoSecurities(int family) {
    UseDirectories(family, {"data"});
    MakeDirectory("data", family,
                  {{"IBM", "INTL BUSINESS", 7, 'D', History(60, 50, 0.25f)},
                   {"DEC", "DIGITAL EQUIP", 5, 'D', History(60, 20, 0)}});
  }
};

// Monday and Tuesday after the history.
constexpr int kMonday = 1261221;
// Dates are written as the year less 1900, then month and day in two digits each: 126, 12 and 22
// give 1261222, which is 22 December 2026.
constexpr int kTuesday = 1261222;

TEST_F(UpdateStagesTest, EachFamilyTakesTheNewDayAndARerunLeavesTheFilesAsOneRunDid) {
  for (int family : {0, 1, 2}) {
    SCOPED_TRACE("family " + std::to_string(family));
    StartAfresh();
    TwoSecurities(family);
    dir_.Write("QRVASC.PRN", Line3("DEC", kMonday, 20, 21, 19.5f, 20.5f, 1500) +
                                 Line3("IBM", kMonday, 65, 65.5f, 64, 65.25f, 3000));
    std::string out;
    ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
    std::vector<io::QuoteRecord> ibm = ReadSecurity("data", "IBM");
    ASSERT_EQ(61u, ibm.size()) << out;
    EXPECT_FLOAT_EQ(kMonday, ibm.back().date);
    EXPECT_FLOAT_EQ(65.25f, ibm.back().close);
    EXPECT_FLOAT_EQ(History(60, 50, 0.25f).back().close, ibm[59].close) << "older days unchanged";
    std::vector<io::QuoteRecord> dec = ReadSecurity("data", "DEC");
    ASSERT_EQ(61u, dec.size());
    EXPECT_FLOAT_EQ(1500, dec.back().volume);
    auto once = Snapshot("data");

    // The same day again replaces it: the files are those of one run.
    ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
    EXPECT_EQ(once, Snapshot("data"));
    EXPECT_EQ(0u, Count(out, "reading all of it")) << "the index knows the files now: " << out;

    // The next day appends.
    dir_.Write("QRVASC.PRN", Line3("IBM", kTuesday, 65, 66, 65, 66, 2000));
    ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
    ibm = ReadSecurity("data", "IBM");
    ASSERT_EQ(62u, ibm.size());
    EXPECT_FLOAT_EQ(kMonday, ibm[60].date);
    EXPECT_FLOAT_EQ(kTuesday, ibm[61].date);
    EXPECT_EQ(61u, ReadSecurity("data", "DEC").size());
  }
}

TEST_F(UpdateStagesTest, AnEarlierDayIsMergedIntoItsPlaceAndADayPresentIsReplaced) {
  UseDirectories(0, {"data"});
  std::vector<io::QuoteRecord> days = History(10, 10, 1);
  // The day is copied before it is erased, since its date is needed for the quote below. After the
  // erase the later days move down by one, so days[6] is the day that was at index 7.
  io::QuoteRecord missing = days[4];
  days.erase(days.begin() + 4);
  MakeDirectory("data", 0, {{"IBM", "INTL BUSINESS", 5, 'D', days}});
  // The later day is written first and the earlier one after it, which puts the quote file out of
  // date order. The open is 0 because this security is made with 5 fields and has no place for it.
  dir_.Write("QRVASC.PRN", Line3("IBM", int(days[6].date), 0, 77, 76, 76.5f, 8) +
                               Line3("IBM", int(missing.date), 0, 99, 98, 98.5f, 7));
  std::string out;
  ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
  std::vector<io::QuoteRecord> got = ReadSecurity("data", "IBM");
  // Nine stored days and the one merged in make 10; the replaced day adds none.
  ASSERT_EQ(10u, got.size()) << out;
  // The strict comparison also rules out the same date stored twice, which a merge that inserted
  // instead of replacing would leave.
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1].date, got[i].date);
  EXPECT_FLOAT_EQ(98.5f, got[4].close);
  // With the missing day back at index 4, the replaced day stands at index 7 again, although it
  // was days[6] when its quote was written.
  EXPECT_FLOAT_EQ(76.5f, got[7].close);
  EXPECT_FLOAT_EQ(days.back().close, got.back().close);
  // Matching just the first 30 characters of the message keeps the check independent of the text
  // that follows them.
  EXPECT_EQ(1u, Count(out, core::MessageText(36910).substr(0, 30))) << "out of order, said once: " << out;
}

// A user's format reads any number as a date; one beyond every 32-bit
// number is no day of the calendar: refused aloud (the run ends with 104)
// and, being refused, does not make the file look out of order.
TEST_F(UpdateStagesTest, ADateBeyondEveryNumberIsRefusedWithoutDisorder) {
  TwoSecurities(0);
  dir_.Write("MINE.FMT", "TYPE = CSV\nSYMBOL = (1)\nDATE = (2)\nHIGH = (3)\nLOW = (4)\nCLOSE = (5)\nVOLUME = (6)\n");
  std::snprintf(core::gConfig.formatFile, sizeof core::gConfig.formatFile, "MINE.FMT");
  dir_.Write("QRVASC.PRN", "IBM,1261221,65.5,64,65.25,3000\r\nIBM,2147483647,66,65,65.5,10\r\n");
  std::string out;
  ASSERT_EQ(104, Run({"-s"}, &out));
  EXPECT_NE(std::string::npos, out.find("QRVASC.PRN line 2: ")) << out;
  std::vector<io::QuoteRecord> ibm = ReadSecurity("data", "IBM");
  ASSERT_EQ(61u, ibm.size()) << out;
  EXPECT_FLOAT_EQ(kMonday, ibm.back().date);
  EXPECT_FLOAT_EQ(65.25f, ibm.back().close);
  EXPECT_EQ(0u, Count(out, core::MessageText(36910).substr(0, 30))) << out;
}

TEST_F(UpdateStagesTest, TheReportShowsTheAverageVolumeChangesAndMarks) {
  UseDirectories(0, {"data"});
  core::gConfig.averageVolumeDays = 50;
  // 200 days of volume 1000 and close 10 rising to a last close of 10; a
  // new day of volume 1600 (60 % above the 50 days before) at 11.5 (+15 %,
  // a new high).
  std::vector<io::QuoteRecord> days = History(200, 10, 0, 1000);
  // An average over all 200 days would be (199 x 1000 + 999999) / 200, about 5995, and the new
  // volume of 1600 would show as a fall of 73 % instead of a rise of 60 %.
  days[10].volume = 999999;  // outside the 50-day window
  MakeDirectory("data", 0, {{"IBM", "INTL BUSINESS MACHINES", 5, 'D', days}});
  dir_.Write("QRVASC.PRN", Line3("IBM", kMonday, 0, 12, 11, 11.5f, 1600));
  // The first run verifies the whole file (new to the index); the second
  // is the daily incremental update; both must give the same figures.
  for (int run = 0; run < 2; ++run) {
    // In the second run Monday is already in the file and is replaced. Its own volume must stay
    // out of the average: 49 days of 1000 with the 1600 would average 1012 and give +58 % instead
    // of +60 %.
    SCOPED_TRACE(run == 0 ? "full verification" : "incremental");
    std::string out;
    ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
    std::string report = dir_.Read("qrv.rpt");
    std::string line = report.substr(report.find("INTL BUSINESS M"));
    line = line.substr(0, line.find("\r\n"));
    // The name is cut to 15 characters. The figures are high, low, close, volume, volume change in
    // percent, price change and its percent: 11.5 less 10 is 1.5, or 15 %. The marks for volume
    // and new high follow.
    EXPECT_EQ("INTL BUSINESS M" + core::FormatMessage(36944, 12.0, 11.0, 11.5, 1600.0, 60.0, 1.5, 15.0) + " V  NH",
              line);
    EXPECT_NE(std::string::npos, report.find(Crlf(core::FormatMessage(36950, 12, 21, 2026)))) << report;
    EXPECT_EQ(0u, report.find(Crlf(core::FormatMessage(36949, 1, 9))));
  }
}

// A name as the data file holds it: its controls shown in caret form in
// the report's column of 15 and the console's of 13, cut or padded there,
// and no control of it reaching either.
TEST_F(UpdateStagesTest, NamesAreShownCutAndPaddedWithTheirControlsInBothLines) {
  UseDirectories(0, {"data"});
  const struct {
    const char* symbol;
    const char* name;
    const char* reportColumn;
    const char* consoleColumn;
  } cases[] = {
      {"ESC", "INTL\x1b[2JBUSINE", "INTL^[[2JBUSINE", "INTL^[[2JBUSI"},
      {"BELL", "BELL\aNAME", "BELL^GNAME     ", "BELL^GNAME   "},
      {"ONE", "D", "D              ", "D            "},
      {"FULL", "GENERAL ELECTRIC", "GENERAL ELECTRI", "GENERAL ELECT"},
  };
  std::vector<TestSecurity> securities;
  std::string quotes;
  for (const auto& c : cases) {
    securities.push_back({c.symbol, c.name, 5, 'D', History(20, 10, 0, 1000)});
    quotes += Line3(c.symbol, kMonday, 0, 10.5f, 9.5f, 10.25f, 1200);
  }
  MakeDirectory("data", 0, securities);
  dir_.Write("QRVASC.PRN", quotes);
  std::string out;
  ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
  const std::string report = dir_.Read("qrv.rpt");
  for (const std::string& text : {out, report}) {
    EXPECT_EQ(std::string::npos, text.find('\x1b')) << text;
    EXPECT_EQ(std::string::npos, text.find('\a')) << text;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::string figures = core::FormatMessage(36944, 10.5, 9.5, 10.25, 1200.0, 20.0, 0.25, 2.5);
    EXPECT_NE(std::string::npos, report.find("\r\n" + std::string(c.reportColumn) + figures)) << report;
    char symbolColumn[16];
    std::snprintf(symbolColumn, sizeof symbolColumn, " %-8.8s", c.symbol);
    EXPECT_NE(std::string::npos, out.find("\n" + std::string(c.consoleColumn) + symbolColumn + "   10.250  +0.250"))
        << out;
  }
}

// Securities one after another, each unlike the one before it in one
// thing the day's figures are made of (the close before, the day's close
// or volume, the average volume, the days averaged, the highest high):
// both lines of each show its own figures, never those of the security
// before it; two alike in everything show the same.
TEST_F(UpdateStagesTest, EachSecurityShowsItsOwnFiguresInBothLines) {
  UseDirectories(0, {"data"});
  core::gConfig.averageVolumeDays = 50;
  const struct {
    const char* symbol;
    int days;
    float before, historyVolume, close, volume;
    bool doubledFirst;  // the oldest day's volume twice the others' (fewer than 50 days)
    bool higherHigh;    // an older high far above the day's
    bool lowerLow;      // an older low far below the day's
    bool newHigh, newLow;
  } cases[] = {
      {"BASE", 60, 10, 1000, 11, 1500, false, false, false, true, false},
      {"SAME", 60, 10, 1000, 11, 1500, false, false, false, true, false},
      {"BEFORE", 60, 12, 1000, 11, 1500, false, false, false, false, true},
      {"CLOSE", 60, 12, 1000, 12.5f, 1500, false, false, false, false, false},
      {"VOLUME", 60, 12, 1000, 12.5f, 1800, false, false, false, false, false},
      {"AVERAGE", 60, 12, 1200, 12.5f, 1800, false, false, false, false, false},
      {"FEWER", 20, 12, 1200, 12.5f, 1800, true, false, false, false, false},
      {"LOWER", 20, 10, 1200, 12.5f, 1800, true, false, false, true, false},
      // The same volume total over one day more.
      {"COUNT", 21, 10, 1200, 12.5f, 1800, false, false, false, true, false},
      {"NEARER", 21, 10.5f, 1200, 12.5f, 1800, false, false, false, true, false},
      {"HIGHER", 21, 10.5f, 1200, 13, 1800, false, false, false, true, false},
      {"OLDHIGH", 21, 10.5f, 1200, 13, 1800, false, true, false, false, false},
      {"LOWDAY", 21, 12, 1200, 11, 1800, false, false, false, false, true},
      {"OLDLOW", 21, 12, 1200, 11, 1800, false, false, true, false, false},
  };
  std::vector<TestSecurity> securities;
  std::string quotes;
  for (const auto& c : cases) {
    std::vector<io::QuoteRecord> days = History(c.days, c.before, 0, c.historyVolume);
    if (c.doubledFirst) days[0].volume = c.historyVolume * 2;
    if (c.higherHigh) days[1].high = 99;
    if (c.lowerLow) days[1].low = 1;
    securities.push_back({c.symbol, std::string("NAME ") + c.symbol, 5, 'D', days});
    quotes += Line3(c.symbol, kMonday, 0, c.close, c.close, c.close, c.volume);
  }
  MakeDirectory("data", 0, securities);
  dir_.Write("QRVASC.PRN", quotes);
  std::string out;
  ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
  const std::string report = dir_.Read("qrv.rpt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const float average = c.doubledFirst ? c.historyVolume * float(c.days + 1) / float(c.days) : c.historyVolume;
    const float change = c.close - c.before;
    const float volumePct = c.volume / average * 100.0f - 100.0f;
    const float changePct = change / c.before * 100.0f;
    const std::string name = std::string("NAME ") + c.symbol;
    char column[16];
    std::snprintf(column, sizeof column, "%-15.15s", name.c_str());
    const std::string figures = core::FormatMessage(36944, double(c.close), double(c.close), double(c.close),
                                                    double(c.volume), double(volumePct), double(change),
                                                    double(changePct));
    const size_t at = report.find("\r\n" + std::string(column) + figures);
    ASSERT_NE(std::string::npos, at) << report;
    const std::string rest = report.substr(at + 2, report.find("\r\n", at + 2) - at - 2);
    EXPECT_EQ(c.newHigh, rest.find("NH") != std::string::npos) << rest;
    EXPECT_EQ(c.newLow, rest.find("NL") != std::string::npos) << rest;
    const std::string line = core::FormatMessage(36925, name, std::string(c.symbol), double(c.close), double(change),
                                                 double(c.volume), double(volumePct), double(changePct), c.days + 1);
    EXPECT_NE(std::string::npos, out.find("\n" + line)) << out;
  }
}

TEST_F(UpdateStagesTest, AShortFileAveragesTheDaysItHas) {
  UseDirectories(0, {"data"});
  MakeDirectory("data", 0, {{"IBM", "INTL BUSINESS", 5, 'D', History(30, 10, 0, 1000)}});
  std::string out;
  for (int run = 0; run < 2; ++run) {
    // Adding the run number to the date gives Monday, then Tuesday, which works because both lie
    // in the same month.
    dir_.Write("QRVASC.PRN", Line3("IBM", kMonday + run, 0, 10.5f, 9.5f, 10, 2000));
    ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
    // The second figure comes from (30 x 1000 + 2000) / 31, about 1032, against which 2000 is 94 %
    // more. This needs a configured averaging window of at least 31 days, as a shorter one would
    // drop days from the sum.
    std::string report = dir_.Read("qrv.rpt");
    // 2000 against 30 days of 1000, then against those and the 2000 day.
    EXPECT_NE(std::string::npos, report.find(run == 0 ? " +100% " : "  +94% ")) << report;
  }
}

TEST_F(UpdateStagesTest, FiftySixSecuritiesMakeTwoPages) {
  UseDirectories(0, {"data"});
  std::vector<TestSecurity> many;
  std::string prn;
  for (int i = 0; i < 56; ++i) {
    // Numbers from 100 to 155 keep the symbols equally long, and the shared "NAME S" lets the
    // security lines be counted on each page.
    std::string sym = "S" + std::to_string(100 + i);
    many.push_back({sym, "NAME " + sym, 5, 'D', History(3, 10)});
    prn += Line3(sym, kMonday, 0, 10.5f, 9.5f, 10, 1000);
  }
  MakeDirectory("data", 0, many);
  dir_.Write("QRVASC.PRN", prn);
  ASSERT_EQ(0, Run({"-f", "3", "-s"}));
  std::string report = dir_.Read("qrv.rpt");
  std::string header = Crlf(core::FormatMessage(36949, 1, 9));
  ASSERT_EQ(0u, report.find(header));
  size_t feed = report.find('\f');
  ASSERT_NE(std::string::npos, feed);
  // The search starts at 1 to pass over the first header at 0. The same text is expected again, so
  // the header must not differ from page to page.
  EXPECT_EQ(feed + 1, report.find(header, 1)) << "a form feed, then the second header";
  // A page takes 55 securities, so 56 is the smallest number that needs a second page, with a
  // single line on it.
  EXPECT_EQ(55u, Count(report.substr(0, feed), "NAME S"));
  EXPECT_EQ(1u, Count(report.substr(feed), "NAME S"));
  EXPECT_EQ(std::string::npos, report.find('\f', feed + 1));
  EXPECT_EQ(report.size(), report.rfind("\r\n") + 2) << "lines end in CR LF";
  // Each CR LF contains a line feed, so the difference cannot go below zero; it is 0 when no line
  // feed stands without its carriage return.
  EXPECT_EQ(0u, Count(report, "\n") - Count(report, "\r\n"));
}

TEST_F(UpdateStagesTest, ReportsOnlyRecomputesEveryDailySecurityAndChangesNoDataByte) {
  UseDirectories(0, {"data", "more"});
  MakeDirectory("data", 0,
                {{"IBM", "INTL BUSINESS", 7, 'D', History(60, 50, 0.25f)},
                 {"SPXW", "SP WEEKLY", 5, 'W', History(20, 4000)}});
  MakeDirectory("more", 0, {{"DEC", "DIGITAL EQUIP", 5, 'D', History(40, 20)}});
  dir_.Write("QRVASC.PRN", Line3("IBM", kMonday, 65, 65.5f, 64, 65.25f, 3000));
  ASSERT_EQ(0, Run({"-f", "3", "-s"}));
  // The snapshots are taken after the first run has applied IBM's new day, so they show what the
  // reports-only run alone does to the files. DEC has no quote at all and must still appear in the
  // report.
  auto data = Snapshot("data");
  auto more = Snapshot("more");
  std::string out;
  ASSERT_EQ(0, Run({"-r"}, &out));
  EXPECT_EQ(data, Snapshot("data"));
  EXPECT_EQ(more, Snapshot("more"));
  std::string report = dir_.Read("qrv.rpt");
  EXPECT_NE(std::string::npos, report.find("INTL BUSINESS"));
  EXPECT_NE(std::string::npos, report.find("DIGITAL EQUIP"));
  EXPECT_EQ(std::string::npos, report.find("SP WEEKLY")) << "weekly securities are not daily";
  EXPECT_EQ(0, core::gConfig.onlyCreateRpts) << "reports-only mode ends with its run";
}

TEST_F(UpdateStagesTest, NewSymbolsPerFamily) {
  // MetaStock without anyone to ask: skipped and said; CP: created at once
  // in the first directory with its symbol as name; TT: never created, and
  // said.
  struct Case {
    int family;
    bool created;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("family " + std::to_string(c.family));
    StartAfresh();
    std::filesystem::remove_all("two");
    TwoSecurities(c.family);
    MakeDirectory("two", c.family, {});
    UseDirectories(c.family, {"data", "two"});
    dir_.Write("QRVASC.PRN", Line3("NEWCO", kMonday, 5, 5.5f, 4.5f, 5, 100));
    std::string out;
    ASSERT_EQ(0, Run({"-f", "3", "-S"}, &out));
    io::SecurityEntry e;
    std::vector<io::QuoteRecord> got = ReadSecurity("data", "NEWCO", &e);
    EXPECT_EQ(c.created, got.size() == 1) << out;
    if (c.created) {
      EXPECT_STREQ("NEWCO", e.name);
      // A single day on a new file compares with itself: no change.
      EXPECT_NE(std::string::npos, dir_.Read("qrv.rpt").find(core::FormatMessage(36944, 5.5, 4.5, 5.0, 100.0, 0.0, 0.0, 0.0)))
          << dir_.Read("qrv.rpt");
    }
    if (!c.created) {
      EXPECT_NE(std::string::npos, out.find(core::FormatMessage(40004, std::string("NEWCO")))) << out;
    }
    if (c.family == 2) {
      EXPECT_TRUE(ReadSecurity("two", "NEWCO").empty());
    }
  }
}

TEST_F(UpdateStagesTest, SkippedMissingSymbolsAreSkippedWithoutAWord) {
  TwoSecurities(0);
  dir_.Write("QRVASC.PRN", Line3("NEWCO", kMonday, 5, 5.5f, 4.5f, 5, 100));
  std::string out;
  ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
  EXPECT_EQ(std::string::npos, out.find("NEWCO")) << out;
}

TEST_F(UpdateStagesTest, LongSymbolsFindTheirOwnSecurityOnly) {
  UseDirectories(0, {"data"});
  MakeDirectory("data", 0,
                {{"ALIVSDB.ST", "ALIV STOCKHOLM", 5, 'D', History(5, 10)},
                 {"ALIVSDB.MI", "ALIV MILANO", 5, 'D', History(5, 20)}});
  // The two symbols share their first eight characters, and the Stockholm one stands first in the
  // directory. A lookup that compared only eight would give this quote to the wrong security.
  dir_.Write("QRVASC.PRN", Line3("ALIVSDB.MI", kMonday, 0, 21, 20, 20.5f, 10));
  ASSERT_EQ(0, Run({"-f", "3", "-s"}));
  EXPECT_EQ(6u, ReadSecurity("data", "ALIVSDB.MI").size());
  EXPECT_EQ(5u, ReadSecurity("data", "ALIVSDB.ST").size());
}

TEST_F(UpdateStagesTest, QuotesThatCannotBeDatesOrSymbolsAreRefusedAloud) {
  TwoSecurities(0);
  dir_.Write("QRVASC.PRN", Line3("IBM", 1271221, 0, 1, 1, 1, 1) +  // next year
                               Line3("IBM", 1261321, 0, 1, 1, 1, 1) +  // month 13
                               Line3("DEC", 591221, 0, 1, 1, 1, 1) +   // 1959... read as 2059
                               "ABCDEFGHIJKLMNO,1261221,1,1,1,1,1,0\r\n");
  std::string out;
  ASSERT_EQ(0, Run({"-f", "3", "-s"}, &out));
  EXPECT_EQ(60u, ReadSecurity("data", "IBM").size());
  EXPECT_EQ(60u, ReadSecurity("data", "DEC").size());
  EXPECT_EQ(3u, Count(out, "refused")) << out;
  EXPECT_NE(std::string::npos, out.find(core::FormatMessage(36922, std::string("QRVASC.PRN"), 4,
                                                            core::FormatMessage(40581, 3),
                                                            std::string("ABCDEFGHIJKLMNO,1261221,1,1,1,1,1,0"))))
      << "a symbol beyond the line format's width: " << out;
}

// ---- the ways a run stops ---------------------------------------------

// A stop leaves quotes unapplied: the run says from where, in which file,
// and ends with 104.
TEST_F(UpdateStagesTest, FatalStopsNameTheQuotesLeftEndWith104AndLeaveTheFilesWhole) {
  struct Case {
    const char* id;
    std::vector<std::string> args;
    const char* prnName;
    std::string prn;
    std::string reason;
    std::string left;  // the line naming the quotes not applied
  };
  const std::string good = Line3("DEC", kMonday, 20, 21, 19.5f, 20.5f, 1500);
  const std::string prn = "QRVASC.PRN";
  const Case cases[] = {
      {"unknown line format 4", {"-f", "4", "-s"}, "QRVASC.PRN", good, core::FormatMessage(36921, 4),
       core::FormatMessage(40040, 1, prn)},
      {"unknown line format 77 (qrv.cnf)", {"-s"}, "QRVASC.PRN", good, core::FormatMessage(36921, 77),
       core::FormatMessage(40040, 1, prn)},
      {"format 6 without a date", {"-f", "6", "-a", "NODATE.PRN", "-s"}, "NODATE.PRN", "IBM,62,60,61,100\r\n",
       core::MessageText(36909), core::FormatMessage(40042, std::string("NODATE.PRN"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    StartAfresh();
    core::ResetConfig();
    TwoSecurities(0);
    auto before = Snapshot("data");
    dir_.Write(c.prnName, c.prn);
    if (c.args.size() == 1) core::gConfig.asciiOutputFormat = 77;
    std::string out;
    EXPECT_EQ(104, Run(c.args, &out));
    EXPECT_NE(std::string::npos, out.find(c.reason)) << out;
    EXPECT_NE(std::string::npos, out.find(c.left)) << out;
    EXPECT_EQ(c.prn, dir_.Read(c.prnName)) << "the quotes not applied are kept for the next run";
    EXPECT_EQ(0, core::gConfig.onlyCreateRpts);
    // The open security, the directories and the report were closed.
    EXPECT_EQ(std::vector<std::string>(), updatetest::FilesLeftOpen(dir_.path() + "/data"));
    EXPECT_EQ(std::vector<std::string>(), updatetest::FilesLeftOpen(dir_.path() + "/" + update::kReportFileName));
    EXPECT_EQ(before, Snapshot("data"));
  }
}

// A damaged number, in a day the data file holds or in a quote, costs its
// own security the update (said with the file and the reason, in the
// report too, and the run ends with 104) and no other security its day.
// With verification the field reads as 0 and that security is updated.
TEST_F(UpdateStagesTest, ADamagedNumberLeavesItsSecurityAsItIsAndTheRunGoesOn) {
  struct Case {
    const char* id;
    int family;  // TT stores prices as scaled whole numbers: never damaged
    bool inFile;
    bool indexed;  // the index of the day before: only a tail is read
    const char* reason;
  };
  const Case cases[] = {
      {"MetaStock file", 0, true, false, "IBM was NOT updated: its data file data/F1.DAT holds a damaged number"},
      {"CP file", 1, true, false, "IBM was NOT updated: its data file data/IBM.PRO holds a damaged number"},
      // The tail grows back over the damaged day for a quote before it.
      {"MetaStock file, in the tail", 0, true, true, "IBM was NOT updated: its data file data/F1.DAT holds"},
      {"CP file, in the tail", 1, true, true, "IBM was NOT updated: its data file data/IBM.PRO holds"},
      {"MetaStock quote", 0, false, true, "IBM was NOT updated: its quote of 12/21/2026 in QRVASC.PRN holds"},
      {"CP quote", 1, false, false, "IBM was NOT updated: its quote of 12/21/2026 in QRVASC.PRN holds"},
      {"TT quote", 2, false, true, "IBM was NOT updated: its quote of 12/21/2026 in QRVASC.PRN holds"},
  };
  const std::vector<io::QuoteRecord> history = History(60, 50, 0.25f);
  for (const Case& c : cases) {
    for (bool verify : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + (verify ? " -v" : ""));
      StartAfresh();
      core::ResetConfig();
      UseDirectories(c.family, {"data"});
      // IBM is applied first: the securities after it still get their day.
      MakeDirectory("data", c.family,
                    {{"IBM", "INTL BUSINESS", 7, 'D', history}, {"DEC", "DIGITAL EQUIP", 5, 'D', History(60, 20, 0)}});
      if (c.indexed) {
        ASSERT_EQ(0, Run({"-r"})) << "the index of the day before";
      }
      if (c.inFile) {
        // Day 57 of IBM's file takes a close no number can be four times.
        const io::DataFamily& drv = io::SelectedFamily();
        io::DirectoryHandle d = drv.OpenDirectory("data");
        io::SecurityHandle s = drv.OpenSecurity(d, "IBM", 0);
        ASSERT_NE(nullptr, s);
        io::QuoteRecord damaged = history[57];
        damaged.close = -1.7e38f;
        ASSERT_EQ(0, drv.SeekRecord(s, 57, io::kSeekSet));
        for (const io::QuoteRecord& r : {damaged, history[58], history[59]}) ASSERT_GT(drv.WriteRecord(s, r), 0);
        ASSERT_EQ(0, drv.CloseSecurity(s));
        drv.CloseDirectory(d);
        ASSERT_FLOAT_EQ(-1.7e38f, ReadSecurity("data", "IBM").at(57).close);
      }
      auto before = Snapshot("data");
      std::string prn = Line3("IBM", kMonday, 1, 1, 1, c.inFile ? 1 : 1e38f, 1);
      if (c.inFile) prn += Line3("IBM", int(history[56].date), 1, 1, 1, 1, 1);
      dir_.Write("QRVASC.PRN", prn + Line3("DEC", kMonday, 20, 21, 19.5f, 20.5f, 1500));
      std::string out;
      std::vector<std::string> args = {"-f", "3", "-s"};
      if (verify) args.push_back("-v");
      const int16_t result = Run(args, &out);
      std::vector<io::QuoteRecord> dec = ReadSecurity("data", "DEC");
      ASSERT_EQ(61u, dec.size()) << out;
      EXPECT_FLOAT_EQ(kMonday, dec.back().date);
      std::vector<io::QuoteRecord> ibm = ReadSecurity("data", "IBM");
      if (verify) {
        EXPECT_EQ(0, result) << out;
        EXPECT_NE(std::string::npos, out.find(core::FormatMessage(36941, std::string("CLOSE")))) << out;
        ASSERT_EQ(61u, ibm.size()) << out;
        EXPECT_FLOAT_EQ(c.inFile ? 1 : 0, ibm.back().close);
        if (c.inFile) {
          EXPECT_FLOAT_EQ(0, ibm[57].close) << "verification repairs the stored day";
        }
        continue;
      }
      EXPECT_EQ(104, result) << out;
      EXPECT_NE(std::string::npos, out.find("OVERFLOW")) << out;
      EXPECT_NE(std::string::npos, out.find(c.reason)) << out;
      EXPECT_NE(std::string::npos, out.find(core::FormatMessage(40007, 1))) << out;
      EXPECT_EQ(std::string::npos, out.find("INTL BUSINESS")) << "no figures for IBM: " << out;
      const auto now = Snapshot("data");
      for (const auto& [name, bytes] : before)
        if (name.find("DEC") == std::string::npos && name != "F2.DAT" && name != "MASTER") {
          EXPECT_EQ(bytes, now.at(name)) << name << " was touched";
        }
      if (c.family == 0) {
        EXPECT_EQ(before.at("MASTER").substr(53, 53), now.at("MASTER").substr(53, 53));
      }
      std::string report = testsupport::TempDir::ReadFile("qrv.rpt");
      const std::string said =
          std::string("IBM NOT UPDATED: a damaged number in its ") + (c.inFile ? "data file" : "quote");
      EXPECT_NE(std::string::npos, report.find(said)) << report;
    }
  }
}

// A verification (the first run of a security, -v) writes from the first
// day the file must change at and no earlier: a file found in order takes
// its new day as an append (the file stays the one it was, its days byte
// for byte), and a day left out, mended or stored in another form rewrites
// the tail from that day on, giving the file every other run gives.
TEST_F(UpdateStagesTest, AVerificationWritesFromTheFirstDayThatChanges) {
  enum Change { kNone, kDayRefused, kNumberMended, kZeroInAnotherForm };
  struct Case {
    const char* id;
    int family;
    bool verify;  // -v; otherwise the first run (no index)
    Change change;
  };
  const Case cases[] = {
      {"MetaStock, first run, in order", 0, false, kNone},
      {"CP, first run, in order", 1, false, kNone},
      {"TT, first run, in order", 2, false, kNone},
      {"MetaStock, -v, in order", 0, true, kNone},
      {"TT, -v, in order", 2, true, kNone},
      {"MetaStock, a stored day refused", 0, false, kDayRefused},
      {"CP, a stored day refused", 1, true, kDayRefused},
      {"MetaStock, -v mends a damaged number", 0, true, kNumberMended},
      {"CP, -v mends a damaged number", 1, true, kNumberMended},
      {"MetaStock, a zero stored in another form", 0, false, kZeroInAnotherForm},
  };
  const std::vector<io::QuoteRecord> history = History(60, 50, 0.25f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    StartAfresh();
    core::ResetConfig();
    UseDirectories(c.family, {"data"});
    MakeDirectory("data", c.family, {{"IBM", "INTL BUSINESS", 7, 'D', history}});
    const std::string file = std::string("data/") + (c.family == 0 ? "F1.DAT" : c.family == 1 ? "IBM.PRO" : "IBM.TTD");
    std::vector<io::QuoteRecord> expected = history;
    if (c.change == kDayRefused || c.change == kNumberMended) {
      const io::DataFamily& drv = io::SelectedFamily();
      io::DirectoryHandle d = drv.OpenDirectory("data");
      io::SecurityHandle sec = drv.OpenSecurity(d, "IBM", 0);
      ASSERT_NE(nullptr, sec);
      io::QuoteRecord changed = history[30];
      if (c.change == kDayRefused) changed.date = 1261321;  // month 13
      else changed.close = -1.7e38f;
      ASSERT_EQ(0, drv.SeekRecord(sec, 30, io::kSeekSet));
      for (int i = 30; i < 60; ++i) ASSERT_GT(drv.WriteRecord(sec, i == 30 ? changed : history[size_t(i)]), 0);
      ASSERT_EQ(0, drv.CloseSecurity(sec));
      drv.CloseDirectory(d);
      if (c.change == kDayRefused) expected.erase(expected.begin() + 30);
      else expected[30].close = 0;
    }
    const size_t zeroAt = 28 + 40 * 28 + 24;  // the open interest of day 40
    if (c.change == kZeroInAnotherForm) {
      // The open interest, 0, as an exponent byte of 0 under stray bits.
      std::string bytes = testsupport::TempDir::ReadFile(file);
      ASSERT_EQ(std::string(4, '\0'), bytes.substr(zeroAt, 4));
      bytes[zeroAt] = '\x5A';
      std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    // (The index's reports-only run would stop at the damaged number.)
    if (c.verify && c.change != kNumberMended) {
      ASSERT_EQ(0, Run({"-r"})) << "the index of the day before";
    }
    const std::string before = testsupport::TempDir::ReadFile(file);
    struct stat old {};
    ASSERT_EQ(0, ::stat(file.c_str(), &old));
    dir_.Write("QRVASC.PRN", Line3("IBM", kMonday, 1, 2, 0.5f, 1.5f, 700));
    std::vector<std::string> args = {"-f", "3", "-s"};
    if (c.verify) args.push_back("-v");
    std::string out;
    ASSERT_EQ(0, Run(args, &out)) << out;
    expected.push_back(Day(kMonday, 1.5f, 700));
    const std::vector<io::QuoteRecord> now = ReadSecurity("data", "IBM");
    ASSERT_EQ(expected.size(), now.size()) << out;
    for (size_t i = 0; i < now.size(); ++i) {
      EXPECT_FLOAT_EQ(expected[i].date, now[i].date) << "day " << i;
      EXPECT_FLOAT_EQ(expected[i].close, now[i].close) << "day " << i;
    }
    const std::string after = testsupport::TempDir::ReadFile(file);
    struct stat fresh {};
    ASSERT_EQ(0, ::stat(file.c_str(), &fresh));
    if (c.change == kNone) {
      EXPECT_EQ(old.st_ino, fresh.st_ino) << "a file in order is appended to, not replaced";
      // Past the header, every stored byte is where it was.
      const size_t header = c.family == 0 ? 28 : c.family == 1 ? 0 : 16;
      ASSERT_GT(after.size(), before.size());
      EXPECT_EQ(before.substr(header), after.substr(header, before.size() - header));
    } else {
      EXPECT_NE(old.st_ino, fresh.st_ino) << "a changed day rewrites the tail beside the file";
    }
    if (c.change == kZeroInAnotherForm) {
      EXPECT_EQ(std::string(4, '\0'), after.substr(zeroAt, 4)) << "the zero is written as zeros";
    }
  }
}

TEST_F(UpdateStagesTest, NoDataDirectoryStopsTheRunWithQuotesNotApplied) {
  UseDirectories(0, {"nowhere"});
  dir_.Write("QRVASC.PRN", Line3("IBM", kMonday, 1, 1, 1, 1, 1));
  std::string out;
  EXPECT_EQ(104, Run({"-f", "3", "-s"}, &out));
  // The path as written, not in upper case.
  EXPECT_NE(std::string::npos, out.find(core::FormatMessage(36967, std::string("nowhere")))) << out;
  EXPECT_NE(std::string::npos, out.find(core::MessageText(36896))) << out;
  EXPECT_NE(std::string::npos, out.find(core::FormatMessage(40042, std::string("QRVASC.PRN")))) << out;
}

TEST_F(UpdateStagesTest, AReportOrIndexThatCannotBeCreatedEndsTheProgram) {
  TwoSecurities(0);
  dir_.Write("QRVASC.PRN", Line3("IBM", kMonday, 1, 1, 1, 1, 1));
  std::filesystem::create_directory("qrv.rpt");
  Run({"-f", "3", "-s"});
  EXPECT_EQ(102, gEndCode);
  EXPECT_FALSE(std::filesystem::exists("QRVSYM1.IX")) << "the new index goes with the run that made it";
  EXPECT_FALSE(std::filesystem::exists("QRVSYM1.DB"));
  std::filesystem::remove("qrv.rpt");
  std::filesystem::create_directory("QRVSYM1.IX");
  dir_.Write("qrv.rpt", "the report of the day before\r\n");
  gEndCode = -1;
  Run({"-f", "3", "-s"});
  EXPECT_EQ(103, gEndCode);
  EXPECT_EQ(60u, ReadSecurity("data", "IBM").size());
  EXPECT_EQ("the report of the day before\r\n", dir_.Read("qrv.rpt")) << "a run that ends first leaves it";
}

// When several failures meet, the first of the order is the run's code:
// what was not converted or opened, quotes not applied, the index, the
// report.
TEST(RunResult, TheFirstFailureOfTheOrderWins) {
  struct Case {
    const char* id;
    update::RunFailures failures;
    int16_t code;
  } cases[] = {
      {"none", {0, false, false, false}, 0},
      {"report", {0, false, false, true}, 102},
      {"index", {0, false, true, false}, 103},
      {"index beats report", {0, false, true, true}, 103},
      {"quotes beat report", {0, true, false, true}, 104},
      {"quotes beat index", {0, true, true, false}, 104},
      {"quotes beat both", {0, true, true, true}, 104},
      {"converted file not read beats quotes", {-1, true, true, true}, -1},
      {"nothing converted beats quotes", {30, true, false, false}, 30},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, update::RunResultOf(c.failures)) << c.id;
}

// The same order through whole runs: a data file that cannot be opened
// (its quotes not applied) together with a report or an index that cannot
// be written, and a converted file that cannot be read to its end.
TEST_F(UpdateStagesTest, QuotesNotAppliedWinOverTheReportAndTheIndexButNotOverAFileNotRead) {
  using Faults = platform::FaultInjectingEnv;
  struct Case {
    const char* id;
    const char* refused;  // a second refusal beside DEC's data file
    unsigned kinds;
    int error;
    int16_t code;
  } cases[] = {
      {"report not written whole", "qrv.rpt", Faults::kWrite, ENOSPC, 104},
      {"index not written", "QRVSYM1.DB", Faults::kWrite, ENOSPC, 104},
      {"a converted file not read", "B.PRN", Faults::kRead, EIO, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    StartAfresh();
    core::ResetConfig();
    TwoSecurities(0);
    // The index of the day before holds both: the run writes it only for
    // the statistics at its end.
    dir_.Write("A.PRN", "");
    ASSERT_EQ(0, Run({"-f", "3", "-s", "-a", "A.PRN"}));
    dir_.Write("A.PRN", Line3("DEC", kMonday, 20, 21, 19.5f, 20.5f, 1500) +
                            Line3("IBM", kMonday, 50, 51, 49, 50.5f, 1500));
    dir_.Write("B.PRN", Line3("IBM", kTuesday, 50, 51, 49, 50.5f, 1500));
    Faults faults(&platform::RealEnv());
    std::string out;
    int16_t result;
    {
      platform::ScopedEnv use(&faults);
      faults.Refuse(Faults::kOpen, "F2.DAT", EACCES);  // DEC's data file
      faults.Refuse(c.kinds, c.refused, c.error);
      gEndCode = -1;
      testing::internal::CaptureStderr();
      result = Run({"-f", "3", "-s", "-a", "*.PRN"}, &out);
      out += testing::internal::GetCapturedStderr();
      faults.Clear();
    }
    EXPECT_EQ(c.code, result) << out;
    if (c.code == 104) {
      EXPECT_EQ(104, gEndCode) << "the program still ends, with the first code";
      EXPECT_NE(std::string::npos, out.find(dos::ErrorText(ENOSPC))) << "and says why: " << out;
    }
    EXPECT_NE(std::string::npos, out.find(core::FormatMessage(40002, std::string("DEC"),
                                                              core::FormatMessage(40011, dos::ErrorText(EACCES)))))
        << out;
  }
}

// A security whose quotes come back later in the file is counted once.
TEST_F(UpdateStagesTest, ASecurityNotUpdatedIsCountedOnceHoweverOftenItComesBack) {
  TwoSecurities(0);
  UseDirectories(0, {"data"});
  dir_.Write("QRVASC.PRN", Line3("DEC", kMonday, 20, 21, 19.5f, 20.5f, 1500) +
                               Line3("IBM", kMonday, 50, 51, 49, 50.5f, 1500) +
                               Line3("DEC", kTuesday, 20, 21, 19.5f, 20.5f, 1500));
  using Faults = platform::FaultInjectingEnv;
  Faults faults(&platform::RealEnv());
  std::string out;
  int16_t result;
  {
    platform::ScopedEnv use(&faults);
    faults.Refuse(Faults::kOpen, "F2.DAT", EACCES);
    result = Run({"-f", "3", "-s"}, &out);
    faults.Clear();
  }
  EXPECT_EQ(104, result);
  EXPECT_EQ(2u, Count(out, "DEC was NOT updated")) << "each of its groups is said: " << out;
  EXPECT_NE(std::string::npos, out.find(core::FormatMessage(40007, 1))) << out;
}

TEST_F(UpdateStagesTest, NoConvertedFileIsSaidAndChangesNothing) {
  TwoSecurities(0);
  auto before = Snapshot("data");
  std::string out;
  EXPECT_EQ(0, Run({"-s"}, &out));
  EXPECT_NE(std::string::npos, out.find(core::FormatMessage(40003, std::string("QRVASC.PRN")))) << out;
  EXPECT_EQ(before, Snapshot("data"));
}

TEST_F(UpdateStagesTest, SaveAsciiOutputZeroDeletesTheConvertedFile) {
  TwoSecurities(0);
  core::gConfig.saveAsciiOutput = 0;
  dir_.Write("QRVASC.PRN", Line3("IBM", kMonday, 1, 1, 1, 1, 1));
  EXPECT_EQ(0, Run({"-f", "3", "-s"}));
  EXPECT_FALSE(dos::StatFile("QRVASC.PRN").exists);
  // The 61 days show that the quotes were applied before their file was deleted.
  EXPECT_EQ(61u, ReadSecurity("data", "IBM").size());
}

// ---- the console line on the screen -------------------------------------

TEST_F(UpdateStagesTest, ConsoleLinesTakeTheColoursOfTheirMoves) {
  UseDirectories(0, {"data"});
  core::gConfig.averageVolumeDays = 10;
  MakeDirectory("data", 0,
                {{"UP", "UP TWELVE", 5, 'D', History(20, 10, 0, 1000)},
                 {"DOWN", "DOWN TWELVE", 5, 'D', History(20, 10, 0, 1000)},
                 {"VOL", "VOLUME UP", 5, 'D', History(20, 10, 0, 1000)},
                 {"QUIET", "QUIET DAY", 5, 'D', History(20, 10, 0, 1000)}});
  // Against a close of 10 and a volume of 1000, DOWN falls 12 %, QUIET stays level, UP rises 12 %,
  // and VOL gains just 1 % in price but 80 % in volume.
  dir_.Write("QRVASC.PRN", Line3("DOWN", kMonday, 0, 9, 8.5f, 8.8f, 1000) +
                               Line3("QUIET", kMonday, 0, 10.4f, 9.6f, 10, 1000) +
                               Line3("UP", kMonday, 0, 11.5f, 10, 11.2f, 1000) +
                               Line3("VOL", kMonday, 0, 10.4f, 9.6f, 10.1f, 1800));
  // The memory screen must be set up before the run, so that the console lines land in cells whose
  // text and attributes can be read back.
  ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
  ASSERT_EQ(0, Run({"-f", "3", "-s"}));
  struct Want {
    const char* name;
    uint8_t attr;
  } wants[] = {{"DOWN TWELVE", 0x4E}, {"QUIET DAY", 0x07}, {"UP TWELVE", 0x2E}, {"VOLUME UP", 0x2F}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    bool seen = false;
    for (int row = 3; row < 25 && !seen; ++row) {
      // Searching backwards from position 0 can match just at the start of the row, so this keeps
      // the rows that begin with the name.
      if (kit::RowText(row).rfind(w.name, 0) != 0) continue;
      seen = true;
      EXPECT_EQ(w.attr, kit::CellAt(row, 0).attr);
      if (std::string(w.name) == "UP TWELVE") {
        size_t nh = kit::RowText(row).find(" NH");
        ASSERT_NE(std::string::npos, nh);
        // One is added to pass the blank in front of the mark and land on its N. The mark has its
        // own attribute, unlike the 0x2E at the start of the same line.
        EXPECT_EQ(0x2F, kit::CellAt(row, int(nh) + 1).attr) << "the new high in green";
      }
    }
    // Without this check a line missing from the screen would skip the colour checks and the test
    // would pass.
    EXPECT_TRUE(seen);
  }
}

}  // namespace

namespace {

// ---- the missing-symbol dialogue ------------------------------------------

struct DialogueCase {
  const char* id;
  std::vector<int> keys;  // typed when the dialogue waits
  // An empty text equals neither directory name, so the test then expects the symbol to be absent
  // from both.
  const char* createdIn;  // "" when not created
  const char* name;
  int skipAfter;          // SKIP_MISSING_SYMBOLS after the run
  bool aborted;
};

class MissingSymbolDialogue : public UpdateStagesTest,
                              public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(MissingSymbolDialogue, AnswersAsTheKeysSay) {
  const DialogueCase& c = GetParam();
  UseDirectories(0, {"data", "two"});
  MakeDirectory("data", 0, {{"IBM", "INTL BUSINESS", 5, 'D', History(5, 10)}});
  MakeDirectory("two", 0, {});
  // NEWCO comes before IBM, so the dialogue is answered while IBM is still to be done. IBM's day
  // count then tells whether the run went on.
  dir_.Write("QRVASC.PRN", Line3("NEWCO", kMonday, 5, 5.5f, 4.5f, 5, 100) + Line3("IBM", kMonday, 0, 11, 10, 10.5f, 9));
  ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
  bool typed = false;
  std::string seen;
  // The hook runs when the program waits for a key. It holds back until the screen shows the
  // question about NEWCO, keeps that screen for the checks, and types the keys once; later waits
  // get nothing from it.
  kit::testing::SetKeyWaitHook([&] {
    if (typed) return;
    std::string screen;
    for (const std::string& row : kit::testing::ScreenText()) screen += row + "\n";
    if (screen.find(core::FormatMessage(36933, std::string("NEWCO"))) == std::string::npos) return;
    seen = screen;
    typed = true;
    kit::testing::TypeKeys(c.keys);
  });
  Run({"-f", "3", "-S"});
  // The hook refers to local variables of this test, so it must be removed before they go out of
  // scope.
  kit::testing::SetKeyWaitHook(nullptr);
  EXPECT_TRUE(typed) << "the dialogue was shown";
  EXPECT_NE(std::string::npos, seen.find("Full Name")) << seen;
  EXPECT_NE(std::string::npos, seen.find("Press F1 for Help")) << seen;
  io::SecurityEntry e;
  for (const char* d : {"data", "two"}) {
    bool here = !ReadSecurity(d, "NEWCO", &e).empty();
    // Checking both directories shows that the security was created in the chosen one and not in
    // the other as well.
    EXPECT_EQ(std::string(c.createdIn) == d, here) << d;
    if (here) {
      EXPECT_STREQ(c.name, e.name);
      EXPECT_EQ('D', e.period);
      EXPECT_EQ(7, e.fieldCount) << "format 3 quotes carry the open";
    }
  }
  EXPECT_EQ(c.skipAfter, core::gConfig.skipMissingSymbols);
  // Ctrl-C stops the run before IBM; otherwise IBM is updated after it.
  EXPECT_EQ(c.aborted ? 5u : 6u, ReadSecurity("data", "IBM").size());
}

const int kTab = kit::kKeyTab;
// The first case shows that the first directory is the one offered. In the second, Tab leaves the
// name, F1 opens the list, Down and Enter take the second directory, and Ctrl-Enter accepts the
// whole dialogue.
INSTANTIATE_TEST_SUITE_P(
    Keys, MissingSymbolDialogue,
    ::testing::Values(
        DialogueCase{"accepted as offered", {kit::kKeyCtrlEnter}, "data", "NEWCO", 0, false},
        DialogueCase{"a name and the second directory from the list",
                     {'N', 'E', 'W', ' ', 'C', 'O', 'R', 'P', kTab, kit::kKeyF1, kit::kKeyDown, kit::kKeyEnter,
                      kit::kKeyCtrlEnter},
                     "two", "NEW CORP", 0, false},
        DialogueCase{"Escape skips it", {kit::kKeyEsc}, "", "", 0, false},
        DialogueCase{"Alt-S skips it and every later one", {kit::AltKey('s')}, "", "", 1, false},
        DialogueCase{"Ctrl-C ends the run", {kit::kKeyCtrlC}, "", "", 0, true}),
    [](const ::testing::TestParamInfo<DialogueCase>& info) {
      std::string n;
      // GoogleTest takes letters, digits and underscores in these names, so "Ctrl-C ends the run"
      // becomes Ctrl_C_ends_the_run. Ids must still differ after this. The cast is needed because
      // isalnum is undefined for negative char values.
      for (const char* p = info.param.id; *p; ++p) n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
      return n;
    });

}  // namespace

namespace {

TEST_F(UpdateStagesTest, AFormat8FileTakesItsSymbolFromItsName) {
  UseDirectories(0, {"data"});
  MakeDirectory("data", 0, {{"IBM", "INTL BUSINESS", 5, 'D', History(5, 10)}});
  // The lines carry no symbol, and the date takes three columns: year, month and day. High, low,
  // close and volume follow, so the second line closes at 11.5.
  dir_.Write("ibm.prn", "2026,12,21,11,10,10.5,900\r\n2026,12,22,12,11,11.5,950\r\n");
  std::string out;
  ASSERT_EQ(0, Run({"-f", "8", "-a", "ibm.prn", "-s"}, &out));
  std::vector<io::QuoteRecord> got = ReadSecurity("data", "IBM");
  // Five old days and two new ones make 7. With -s an unknown symbol would be skipped silently, so
  // this count is what proves that ibm.prn was matched to IBM.
  ASSERT_EQ(7u, got.size()) << out;
  EXPECT_FLOAT_EQ(1261222, got.back().date);
  EXPECT_FLOAT_EQ(11.5f, got.back().close);
}

}  // namespace
