// The ticker list: lookups, batches, the list files, the data directories'
// securities through the download's filter, the ticker file and the
// generated capture names.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "download/dialogue.h"
#include "download/ticker_list.h"
#include "download_world.h"
#include "io/format_driver.h"
#include "platform/env.h"
#include "platform/fault_env.h"

namespace {

using namespace dltest;
using namespace download;

class Tickers : public DownloadTest {};

TEST_F(Tickers, FindTickerComparesTheSignificantPartTrailingBlanksAside) {
  CreateTickerList();
  // The order matters: IBMX stands before IBM, so a plain prefix match would give 1 for "IBM"
  // instead of 2. A bar in a stored ticker ends the part that is compared, which is why "ABXY"
  // finds "AB|CD" at 5. The empty entry at 0 is not found by an empty text.
  for (const char* t : {"", "IBMX", "IBM", "DEC   ", "LONGSYMBOL123456", "AB|CD"}) AddTicker(t);
  struct {
    const char* text;
    int index;
  } cases[] = {
      {"IBM", 2},        {"IBM   ", 2},        {"IBMX", 1}, {"IB", -1}, {"DEC", 3},
      {"DEC    ", 3},    {"dec", -1},          {"", -1},    {"LONGSYMBOL1234XX", 4},  // 14 characters count
      {"ABXY", 5},       {"A", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.index, FindTicker(c.text));
  }
  DropTickerList();
  // Without a list, lookups and the count still answer, as for an empty list.
  EXPECT_EQ(-1, FindTicker("IBM"));
  EXPECT_EQ(0, TickerCount());
}

TEST_F(Tickers, BatchesTakeNTickersAtATime) {
  CreateTickerList();
  for (int i = 0; i < 45; ++i) AddTicker("T" + std::to_string(i));
  int next = 0;
  std::vector<int> sizes;
  while (auto b = NextBatch(10, next, ",")) sizes.push_back(int(std::count(b->begin(), b->end(), ',')) + 1);
  // The size of each batch is its commas plus one. The last batch takes the 5 that are left, and
  // the call after it gives no value, which ends the loop.
  EXPECT_EQ((std::vector<int>{10, 10, 10, 10, 5}), sizes);
  EXPECT_EQ(45, next);
  // The position belongs to the caller, who can start a batch at any ticker.
  next = 43;
  EXPECT_EQ("T43,T44", NextBatch(10, next, ",").value());
}

TEST_F(Tickers, ABatchStaysWithinItsTextAndLeavesTheRestForTheNext) {
  CreateTickerList();
  for (int i = 0; i < 40; ++i) AddTicker(std::string(20, char('A' + i % 26)));
  int next = 0;
  std::string first = NextBatch(30, next, ",").value();
  EXPECT_LT(first.size(), kBatchTextSize);
  // With commas, 24 tickers take 24 * 21 - 1 = 503 characters; a 25th would make 524. The limit on
  // the text therefore wins over the 30 asked for, and no ticker is cut.
  EXPECT_EQ(24, next);  // 24 of 21 characters fit in 511
  std::string second = NextBatch(30, next, ",").value();
  EXPECT_EQ(40, next);
  // The 16 tickers left over, each of 20 characters, with 15 commas between them.
  EXPECT_EQ(16u * 21 - 1, second.size());
}

TEST_F(Tickers, AFullListRefusesMoreAndSaysSoOnce) {
  CreateTickerList(3);
  EXPECT_TRUE(AddTicker("A"));
  EXPECT_TRUE(AddTicker("B"));
  EXPECT_TRUE(AddTicker("C"));
  size_t before = core::ConsoleTranscript().size();
  EXPECT_FALSE(AddTicker("D"));
  EXPECT_FALSE(AddTicker("E"));
  std::string said = core::ConsoleTranscript().substr(before);
  // Only D, the first ticker refused, is named; E is refused without a word, so a long overflow
  // does not flood the console.
  EXPECT_EQ(core::FormatMessage(40501, 3, std::string("D")), said);
  EXPECT_EQ(3, TickerCount());
}

TEST_F(Tickers, ListFilesAreReadUpperCasedWithoutBlankLines) {
  // The file is written in lower case and asked for in upper case, so the lookup must ignore case.
  // The last line has no line end and still counts.
  dir_.Write("ticker.in", "ibm\r\n   \r\n\r\n  dec  \t\r\nxyz");
  auto list = ReadSymbolList("TICKER.IN");
  ASSERT_TRUE(list);
  // Blanks and tabs are cut at the end of a line but kept at its start, as "  DEC" shows.
  EXPECT_EQ((SymbolList{"IBM", "  DEC", "XYZ"}), *list);
  // A missing file gives no list at all, which a caller can tell from a list that is empty.
  EXPECT_FALSE(ReadSymbolList("NOQUOTE.SYM"));
}

TEST_F(Tickers, AListFileKeeps1999LinesAndSaysSoWhenThereAreMore) {
  std::string text;
  for (int i = 0; i < 2001; ++i) text += "T" + std::to_string(i) + "\n";
  dir_.Write("TICKER.IN", text);
  size_t before = core::ConsoleTranscript().size();
  auto list = ReadSymbolList("TICKER.IN");
  ASSERT_TRUE(list);
  EXPECT_EQ(1999u, list->size());
  // The first lines are the ones kept: T0 to T1998 are 1999 tickers, and T1999 and T2000 are
  // dropped.
  EXPECT_EQ("T1998", list->back());
  EXPECT_EQ("Too many tickers in TICKER.IN or NOQUOTE.SYM\n", core::ConsoleTranscript().substr(before));
  // Cuts the text back to exactly 1999 lines. A list that is just full must not give the message;
  // only a further line does.
  text.resize(text.size() - std::string("T1999\nT2000\n").size());
  dir_.Write("TICKER.IN", text);
  before = core::ConsoleTranscript().size();
  EXPECT_EQ(1999u, ReadSymbolList("TICKER.IN")->size());
  EXPECT_EQ("", core::ConsoleTranscript().substr(before));
}

// TICKER.IN and NOQUOTE.SYM that are there but cannot be read, or fail
// part-way, and a ticker file that cannot be written: each is said with
// its name and reason, and the download goes on with what it has.
TEST_F(Tickers, ListFilesThatCannotBeReadOrWrittenAreSaid) {
  using FaultEnv = platform::FaultInjectingEnv;
  dir_.Write("NOQUOTE.SYM", "IBM\r\nDEC\r\n");
  {
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.Refuse(FaultEnv::kOpen, "NOQUOTE.SYM", EACCES);
    size_t before = core::ConsoleTranscript().size();
    EXPECT_FALSE(ReadSymbolList("NOQUOTE.SYM"));
    EXPECT_EQ(core::FormatMessage(40524, std::string("NOQUOTE.SYM"), dos::ErrorText(EACCES)),
              core::ConsoleTranscript().substr(before));
  }
  {
    // The reader takes 64 KB at a time: the second read fails inside a
    // ticker, which must not be asked for cut short.
    std::string text = "IBM\r\n";
    while (text.size() + 62 < 65536 - 3) text += std::string(60, ' ') + "\r\n";
    // Pads to offset 65533, so that "ABC" of ABCDEFG ends the first read. The loop stops at 5 +
    // 1056 * 62 = 65477 bytes, and 55 blanks with a line feed add the other 56. The padding lines
    // are blank and so do not reach the list.
    text += std::string(65536 - 3 - text.size() - 1, ' ') + "\n";
    text += "ABCDEFG\nLAST\n";
    ASSERT_EQ("ABC", text.substr(65536 - 3, 3));  // before the failure
    dir_.Write("TICKER.IN", text);
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.FailFrom(2, EIO, FaultEnv::kRead);
    size_t before = core::ConsoleTranscript().size();
    auto list = ReadSymbolList("TICKER.IN");
    // Unlike a file that cannot be opened, one that fails part-way still gives a list, holding the
    // whole lines read before the failure.
    ASSERT_TRUE(list);
    EXPECT_EQ(SymbolList{"IBM"}, *list);
    EXPECT_EQ(core::FormatMessage(40525, std::string("TICKER.IN"), dos::ErrorText(EIO)),
              core::ConsoleTranscript().substr(before));
  }
  CreateTickerList();
  AddTicker("IBM");
  dir_.Write("TICKERS.CIS", "old\r\n");
  // Two ways to fail: the file cannot be opened (EACCES), or it opens and the write fails
  // (ENOSPC). Both must give the same message with their own reason.
  for (unsigned kinds : {FaultEnv::kOpen | FaultEnv::kOpenForWriting, unsigned(FaultEnv::kWrite)}) {
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.Refuse(kinds, "TICKERS", kinds == FaultEnv::kWrite ? ENOSPC : EACCES);
    size_t before = core::ConsoleTranscript().size();
    EXPECT_FALSE(WriteTickerFile("CIS"));
    EXPECT_EQ(core::FormatMessage(40526, std::string("TICKERS.CIS"), dos::ErrorText(kinds == FaultEnv::kWrite ? ENOSPC : EACCES)),
              core::ConsoleTranscript().substr(before));
  }
  // The failed writes leave the list as it was. With the faulty environments gone, the same call
  // succeeds and replaces the old contents.
  EXPECT_EQ(1, TickerCount());
  EXPECT_TRUE(WriteTickerFile("CIS"));
  EXPECT_EQ("IBM\r\n", dir_.Read("TICKERS.CIS"));
}

TEST_F(Tickers, TickerInAddsWhatTheListLacks) {
  CreateTickerList();
  AddTicker("IBM   ");
  AddTicker("DEC");
  // IBM matches the stored "IBM   " because trailing blanks do not count. The second MSFT is
  // dropped because the first one, upper-cased from msft, is in the list by then.
  dir_.Write("TICKER.IN", "IBM\nmsft\nDEC   \nMSFT\nGE\n");
  MergeTickerFile();
  std::vector<std::string> all;
  for (int i = 0; i < TickerCount(); ++i) all.push_back(TickerAt(i));
  EXPECT_EQ((std::vector<std::string>{"IBM   ", "DEC", "MSFT", "GE"}), all);
}

TEST_F(Tickers, TheDownloadAsksForDailySecuritiesWithQuotesUnderTheServicesSymbol) {
  // The symbol used in the data files stands on the left and the service's symbol on the right, so
  // MYIBM is asked for as IBM.
  dir_.Write("CIS.XLT", "MYIBM=IBM\n");
  convert::LoadTranslations("CIS.XLT");
  SymbolList excluded{"XYZ", "ibm2"};
  auto entry = [](const char* symbol, char period, float last) {
    io::SecurityEntry e;
    std::snprintf(e.symbol, sizeof e.symbol, "%s", symbol);
    e.period = period;
    // Dates are held as a float in the form year minus 1900, month, day: 1261223 is 23 December
    // 2026. Such values are below 2^24, so the float holds them exactly. A date of 0 marks a
    // security without quotes.
    e.lastDate = last;
    return e;
  };
  struct {
    io::SecurityEntry e;
    std::optional<std::string> asked;
  } cases[] = {
      {entry("MYIBM", 'D', 1261223), "IBM"},  {entry("DEC  ", 'D', 1261223), "DEC"},
      {entry("DEC", 'W', 1261223), {}},       {entry("DEC", 'M', 1261223), {}},
      {entry("NEW", 'D', 0), {}},             {entry("XYZ", 'D', 1261223), {}},
      {entry("IBM2", 'D', 1261223), "IBM2"},  // the exclusion is exact
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e.symbol);
    // An empty optional means that the security is not asked for.
    EXPECT_EQ(c.asked, DownloadTicker(c.e, &excluded));
  }
}

// The clock of a wait, counted: a list that is only read never waits.
class CountedSleeps : public platform::EnvWrapper {
 public:
  CountedSleeps() : EnvWrapper(&platform::RealEnv()) {}
  int64_t NowNs() override { return now; }
  void SleepNs(int64_t ns) override {
    now += ns;
    ++sleeps;
  }
  int64_t now = 0;
  int sleeps = 0;
};

// With the directory free, and held by an updater (a lock on its MASTER,
// as another run holds it): the list is the same, at once.
TEST_F(Tickers, LoadsEveryDailySecurityOfEveryDirectoryAndSkipsAMissingOne) {
  core::Config& cfg = core::gConfig;
  std::filesystem::copy(std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/bbfinance", dir_.File("bb"),
                        std::filesystem::copy_options::recursive);
  std::snprintf(cfg.dataDir[0], sizeof cfg.dataDir[0], "%s", "no-such-dir");
  std::snprintf(cfg.dataDir[2], sizeof cfg.dataDir[2], "%s", "bb");
  io::SelectFormat(0);
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by an updater" : "free");
    int fd = -1;
    if (held) {
      fd = ::open(dir_.File("bb/MASTER").c_str(), O_RDWR);
      struct flock l {};
      l.l_type = F_WRLCK;
      ASSERT_EQ(0, ::fcntl(fd, F_OFD_SETLK, &l));
    }
    CountedSleeps clock;
    platform::ScopedEnv use(&clock);
    LoadTickerList([](const io::SecurityEntry& e) { return DownloadTicker(e, nullptr); });
    EXPECT_EQ(0, clock.sleeps) << "it waited for the updater";
    EXPECT_EQ(40, TickerCount());
    EXPECT_EQ("AEMI", TickerAt(0));
    EXPECT_EQ("MONC", TickerAt(39));
    WriteTickerFile("CIS");
    std::string file = dir_.Read("TICKERS.CIS");
    EXPECT_EQ(0u, file.find("AEMI\r\nAUTOI\r\n"));
    EXPECT_EQ(40, std::count(file.begin(), file.end(), '\n'));
    if (fd >= 0) ::close(fd);
  }
}

TEST_F(Tickers, TheTickerFileIsNamedAfterTheServiceIn83) {
  EXPECT_EQ("TICKERS.CIS", TickerFileName("CIS"));
  EXPECT_EQ("TICKERS.GEN", TickerFileName("GENIE"));
  EXPECT_EQ("TICKERS.DJ", TickerFileName("DJ"));
  CreateTickerList();
  AddTicker("IBM");
  // An empty ticker still takes a line in the file, so lines and list positions stay in step.
  AddTicker("");
  // An existing file whose name differs only in case is overwritten, not joined by a second one.
  dir_.Write("tickers.gen", "old\r\n");
  WriteTickerFile("GENIE");
  EXPECT_EQ("IBM\r\n\r\n", dir_.Read("tickers.gen"));
}

TEST_F(Tickers, CaptureNamesAreGeneratedForBlanksDirectoriesPatternsAndEarlierNames) {
  // The directory has to exist for the plain name "quotes" to be taken as a directory; "quotes/"
  // is known by its slash.
  std::filesystem::create_directory(dir_.File("quotes"));
  struct {
    const char* name;
    bool generated;
  } cases[] = {
      {"", true},           {"   ", true},          {"quotes/", true},          {"quotes", true},
      {"921126.CIS", true}, {"1261223.CIS", true},  {"q/1261223.GEN", true},    {"*.CIS", true},
      {"quotes/*.CAP", true}, {"MYQUOTES.TXT", false}, {"12345.CIS", false},  {"12612234.CIS", false},
      {"A21126.CIS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A name counts as generated earlier when six or seven digits stand before the extension. Five
    // digits, eight digits or a letter among them make it the user's own name, which is kept.
    EXPECT_EQ(c.generated, NeedsGeneratedName(c.name));
  }
  // The directory of the old name is kept and just the file name is renewed with the current date.
  EXPECT_EQ("quotes/1261224.CIS", GeneratedCaptureName("quotes/921126.CIS", "CIS"));
  EXPECT_EQ("quotes/1261224.GEN", GeneratedCaptureName("quotes", "GENIE"));
  EXPECT_EQ("1261224.CIS", GeneratedCaptureName("*.CIS", "CIS"));
  // In 1992 the year part is 92, which gives six digits; in 2026 it is 126, which gives seven.
  // Both lengths fit an 8.3 name.
  PinDate(1992, 11, 27);
  EXPECT_EQ("C/QUOTES/921127.CIS", GeneratedCaptureName("C/QUOTES/", "CIS"));
}

}  // namespace
