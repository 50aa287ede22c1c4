// The web download (service 6): its pure parts as tables, its logic against
// a scripted client with the waits counted instead of slept, and every
// answer a site may give against the test quote site on 127.0.0.1.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "download/dialogue.h"
#include "download/web_quotes.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "support/quote_site.h"
#include "support/temp_dir.h"
#include "update/update_support.h"

namespace {

using namespace download;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The pure parts

TEST(WebNames, FileNamesKeepOnlySafeCharactersAndGiveTheSymbolBack) {
  // Each row is checked in both directions. Letters, digits, dot, dash and underscore stay as they
  // are; another byte turns into a percent sign and two uppercase hex digits, so "A B" gives
  // "A%20B.CSV". The percent sign must itself be encoded ("50%" gives "50%25.CSV"), or the way
  // back could not tell it from an escape.
  struct Row {
    std::string symbol, file;
  } rows[] = {
      {"IBM", "IBM.CSV"},
      {"BRK.B", "BRK.B.CSV"},
      {"RELIANCE-NS_1", "RELIANCE-NS_1.CSV"},
      {"../ETC", "..%2FETC.CSV"},
      {"A B", "A%20B.CSV"},
      {"X/Y\\Z", "X%2FY%5CZ.CSV"},
      {"50%", "50%25.CSV"},
      {"^GSPC", "%5EGSPC.CSV"},
      {"\xE9T\x01", "%E9T%01.CSV"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.symbol);
    EXPECT_EQ(r.file, WebFileName(r.symbol));
    std::string back;
    // The folder part in front is no part of the symbol: "some/dir/IBM.CSV" gives back "IBM".
    // ASSERT ends the test here because the next line would compare an unset result.
    ASSERT_TRUE(SymbolFromWebFileName("some/dir/" + r.file, back));
    EXPECT_EQ(r.symbol, back);
  }
  std::string s;
  // Refused in turn: another extension, a name with no symbol before the extension, an escape with
  // one digit, an escape that is not hex, and a percent sign with nothing after it.
  for (const char* bad : {"IBM.TXT", ".CSV", "A%2.CSV", "A%ZZ.CSV", "A%.CSV"}) EXPECT_FALSE(SymbolFromWebFileName(bad, s)) << bad;
}

TEST(WebNames, TheTemplateGetsEachFieldEncodedAndShowsTheKeyMasked) {
  const std::string t = "https://q.example/d.csv?s={symbol}&d1={from}&d2={to}&a={from_iso}&b={to_iso}&k={key}";
  // The dates cross a year end and have a one-digit month and day, so missing zero padding would
  // show: 4 January 2027 must come out as 20270104 and 2027-01-04. The key holds characters with a
  // meaning in a query, which must arrive as %26, %2F and %3D.
  UrlFields f{"ibm.us", {2026, 12, 19}, {2027, 1, 4}, "S3CR&T/=1"};
  EXPECT_EQ("https://q.example/d.csv?s=ibm.us&d1=20261219&d2=20270104&a=2026-12-19&b=2027-01-04&k=S3CR%26T%2F%3D1",
            ExpandWebUrl(t, f, false));
  // The masked form differs from the real one in the key alone, which makes it fit to print. The
  // three stars do not give away the key's length.
  EXPECT_EQ("https://q.example/d.csv?s=ibm.us&d1=20261219&d2=20270104&a=2026-12-19&b=2027-01-04&k=***",
            ExpandWebUrl(t, f, true));
  // No symbol leaves its field: not the host, not the path, not the query.
  f.symbol = "x@evil.example/../a?b=c#d e";
  // Finding the text at offset 0 makes this a test of the beginning only. The slash, at sign,
  // question mark and hash are all encoded, so "/../" can climb no path and the host stays
  // q.example.
  EXPECT_EQ(0u, ExpandWebUrl(t, f, false).find("https://q.example/d.csv?s=x%40evil.example%2F..%2Fa%3Fb%3Dc%23d%20e&d1="));
  // Braces around an unknown name, and a brace that is never closed, pass through as written
  // instead of being dropped or failing.
  EXPECT_EQ("http://h/{other}/{symbol", ExpandWebUrl("http://h/{other}/{symbol", f, false));
  for (const char* ok : {"http://h/x", "HTTPS://h/x", "Http://h"}) EXPECT_TRUE(WebSchemeAllowed(ok)) << ok;
  for (const char* no : {"ftp://h/x", "file:///etc/passwd", "h/x", "httpx://h", ""}) EXPECT_FALSE(WebSchemeAllowed(no)) << no;
}

// Record dates are floats laid out as (year - 1900) * 10000 + month * 100 + day, so 1261218 is 18
// December 2026 and the range begins on the 19th. A last record of 1261224 is today itself, which
// leaves nothing to ask for. A last date of 0 means no record, and then the years are counted back
// from today.
TEST(WebRanges, FromTheDayAfterTheLastRecordToTodayOrYearsBack) {
  const CivilDate today{2026, 12, 24};
  struct Row {
    float last;
    int years;
    bool asked;
    CivilDate from;
  } rows[] = {
      {1261218.0f, 10, true, {2026, 12, 19}},   // a gap of several days
      {1261223.0f, 10, true, {2026, 12, 24}},   // yesterday
      {1261224.0f, 10, false, {}},              // complete
      {1270105.0f, 10, false, {}},              // a record after today asks nothing
      {1261130.0f, 10, true, {2026, 12, 1}},    // month end
      {1251231.0f, 10, true, {2026, 1, 1}},     // year end
      {0.0f, 10, true, {2016, 12, 24}},         // no record: WEBYEARS of history
      {0.0f, 0, true, {2026, 12, 24}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.last);
    CivilDate from;
    EXPECT_EQ(r.asked, WebRange(r.last, today, r.years, from));
    // The start date counts only when there is something to ask; for a complete security it is not
    // looked at.
    if (r.asked) {
      EXPECT_TRUE(from == r.from) << from.year << "-" << from.month << "-" << from.day;
    }
  }
  // 29 February has no counterpart in 2027, so going back a year settles on the 28th instead of
  // running over into March.
  EXPECT_TRUE(YearsBefore({2028, 2, 29}, 1) == (CivilDate{2027, 2, 28}));
  EXPECT_TRUE(NextDay({2028, 2, 28}) == (CivilDate{2028, 2, 29}));
  EXPECT_TRUE(NextDay({2027, 2, 28}) == (CivilDate{2027, 3, 1}));
}

TEST(WebTranslationLines, EachSideHoldsUpTo31CharactersItsCaseKept) {
  // The limit is tried at its edge on both sides: 31 characters pass, 32 make the whole line
  // refused, not shortened. Blanks around the equals sign and the line end are no part of either
  // name, and neither side may be empty.
  struct Row {
    std::string line;
    bool ok;
    std::string user, site;
  } rows[] = {
      {"IBM=ibm.us\n", true, "IBM", "ibm.us"},
      {"RELIANCE = RELIANCE.NS\r\n", true, "RELIANCE", "RELIANCE.NS"},
      {std::string(31, 'U') + "=" + std::string(31, 's'), true, std::string(31, 'U'), std::string(31, 's')},
      {std::string(32, 'U') + "=x", false, "", ""},
      {"X=" + std::string(32, 's'), false, "", ""},
      {"=x", false, "", ""},
      {"X=", false, "", ""},
      {"no equals sign", false, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    std::string user, site;
    EXPECT_EQ(r.ok, ParseWebTranslationLine(r.line, user, site));
    if (r.ok) {
      EXPECT_EQ(r.user, user);
      EXPECT_EQ(r.site, site);
    }
  }
  // The user's side is looked up without regard to case and the first pair that fits wins, so
  // "ibm" finds the "IBM" pair and never gets to "second". A symbol without a pair goes to the
  // site unchanged.
  WebTranslations t;
  t.pairs = {{"IBM", "ibm.us"}, {"ibm", "second"}};
  EXPECT_EQ("ibm.us", t.ToSite("ibm"));
  EXPECT_EQ("DEC", t.ToSite("DEC"));
}

class WebCsv : public ::testing::Test {
 protected:
  // The reasons for refusal are texts from the message file, so it has to be loaded before they
  // can be compared by number.
  void SetUp() override { core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"); }
};

TEST_F(WebCsv, OnlyACsvOfQuoteLinesIsKept) {
  // A header with no lines below it is usable with 0 days, since a site may simply have nothing
  // new. A byte order mark, blank last lines, semicolons with decimal commas and bracketed column
  // names are accepted too. The last body is built with its length, 24, because a plain literal
  // would end at the zero byte that this row is about.
  struct Row {
    std::string body;
    bool usable;
    int days;
    int why;  // offset of the reason's message
  } rows[] = {
      {"Date,Open,High,Low,Close,Volume\n2026-12-21,1,2,0.5,1.5,100\n2026-12-22,1,2,0.5,1.5,100\n", true, 2, 0},
      {"\xEF\xBB\xBF" "Date,Open,High,Low,Close,Volume\r\n2026-12-21,1,2,0.5,1.5,100\r\n\r\n", true, 1, 0},
      {"Date,Open,High,Low,Close,Volume\n", true, 0, 0},
      {"Datum;Er\xC3\xB6" "ffnung;Hoch;Tief;Schluss;Volumen\n02.01.2024;185,64;186,95;183,82;185,64;3290100\n", true, 1,
       0},
      {"<TICKER>,<PER>,<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>\n"
       "IBM.US,D,20261221,000000,1,2,0.5,1.5,100,0\n",
       true, 1, 0},
      {"  <!DOCTYPE html><html></html>", false, 0, 0},
      {"Exceeded the daily hits limit\n", false, 0, 1},
      {"Symbol,Name,Last\nIBM,x,1\n", false, 0, 1},
      {"20261221,1,2,3\n", false, 0, 1},
      {"Date,Open,High,Low,Close,Volume\n2026-12-21,1,2,0.5\n", false, 0, 2},
      {"Date,Open,High,Low,Close,Volume\nNo data,,,,,\n", false, 0, 3},
      {"", false, 0, 4},
      {std::string("Date,Close\n2026-12-21,1\0", 24), false, 0, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    CsvCheck c = CheckQuoteCsv(r.body);
    EXPECT_EQ(r.usable, c.usable);
    if (r.usable) {
      EXPECT_EQ(r.days, c.days);
    } else {
      // The reasons are six messages in a row: an offset of 0 is message 40674, the HTML page, and
      // an offset of 5 is 40679, the zero byte.
      EXPECT_EQ(core::MessageText(40674 + r.why), c.why);
    }
  }
}

// ---------------------------------------------------------------------------
// The run

// The clock of the waits, counted: no test sleeps for a retry.
class CountedWaits : public platform::EnvWrapper {
 public:
  CountedWaits() : EnvWrapper(&platform::RealEnv()) {}
  // Only the sleep is replaced; other calls go on to the real environment. Whole milliseconds are
  // noted, and a wait of zero would still add an entry, so an empty list means that no sleep was
  // asked for at all.
  void SleepNs(int64_t ns) override { waitsMs.push_back(ns / 1000000); }
  std::vector<int64_t> waitsMs;
};

// Stands in for the network: it notes each request, then hands out the prepared answers in order.
// Once they run out it answers with a good CSV, so a try too many does not fail by itself but
// shows in the number of noted addresses.
class Scripted : public HttpClient {
 public:
  HttpResponse Get(const HttpRequest& r) override {
    urls.push_back(r.url);
    agents.push_back(r.userAgent);
    // Runs while the request is still under way, before its answer is handed back, which lets a
    // test change the program's state in the middle of a download.
    if (onGet) onGet();
    if (answers.empty()) return Ok();
    HttpResponse a = answers.front();
    answers.pop_front();
    return a;
  }
  static HttpResponse Status(long status, const std::string& retryAfter = "") {
    HttpResponse r;
    r.end = HttpEnd::kAnswered;
    r.status = status;
    r.retryAfter = retryAfter;
    return r;
  }
  static HttpResponse Ok() {
    HttpResponse r = Status(200);
    r.body = "Date,Open,High,Low,Close,Volume\n2026-12-21,1,2,0.5,1.5,100\n";
    return r;
  }
  // An end without an HTTP answer: no status is set, only the kind of end and a text for its
  // detail.
  static HttpResponse Ends(HttpEnd end) {
    HttpResponse r;
    r.end = end;
    r.detail = "transport words";
    return r;
  }
  std::deque<HttpResponse> answers;
  std::vector<std::string> urls, agents;
  std::function<void()> onGet;
};

class WebRun : public updatetest::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // The ranges asked for end on the run's today, and the expected addresses have 20261224 there,
    // so it must be set before a download starts.
    core::CurrentRun().today = core::TodayFromClock();
  }
  // One MetaStock directory D1 of the securities.
  void Directory(const std::vector<updatetest::TestSecurity>& securities) {
    updatetest::MakeDirectory(dir_.File("D1"), 0, securities);
    UseDirectories(0, {"D1"});
  }
  // The settings are fixed character arrays. Callers pass the size of the array itself; a longer
  // value is cut to fit and still ends in a zero byte.
  void Set(char* cell, size_t size, const std::string& v) { std::snprintf(cell, size, "%s", v.c_str()); }
  // The transcript keeps growing through a test, so callers note its size before a run and get
  // back only what that run said.
  std::string Said(size_t from) const { return core::ConsoleTranscript().substr(from); }
  // Lists whatever lies in the folder, leftovers of an unfinished download included. A folder that
  // was never made counts as empty. The names are sorted because a directory is read in no fixed
  // order.
  std::vector<std::string> WebFiles() const {
    std::vector<std::string> out;
    if (fs::exists(dir_.File("web")))
      for (const auto& e : fs::directory_iterator(dir_.File("web"))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Limits small enough for the quote site to run into quickly. They also show in the expected
  // texts: 1000 ms is the "within 1 s" and 1 << 20 bytes is the "over 1 MB".
  WebTimings Quick() const {
    WebTimings t;
    t.limits.connectTimeoutMs = 2000;
    t.limits.totalTimeoutMs = 1000;
    t.limits.maxBodyBytes = size_t(1) << 20;
    return t;
  }
};

TEST_F(WebRun, TriesAfterTimeoutsTooManyRequestsAndServerErrorsOnly) {
  Directory({{"IBM", "IBM", 5, 'D', updatetest::History(3)}});
  Set(core::gConfig.webUrl, sizeof core::gConfig.webUrl, "http://127.0.0.1:9/q?s={symbol}");
  Set(core::gConfig.webDir, sizeof core::gConfig.webDir, "web");
  using R = Scripted;
  // A request is tried at most four times, with waits of 2, 4 and 8 seconds in between. A wait
  // named by the site replaces that: "3" gives 3000 ms, an hour is capped at 300000 ms, a date in
  // the past means no wait, and an unreadable one falls back to 2000 ms. Where no second try may
  // come, a good answer is left in the queue, so a wrong retry would end with code 0.
  struct Row {
    const char* name;
    std::vector<HttpResponse> answers;
    size_t tries;
    std::vector<int64_t> waits;
    int16_t code;
  } rows[] = {
      {"ok at once", {R::Ok()}, 1, {}, 0},
      {"429 then ok", {R::Status(429, "3"), R::Ok()}, 2, {3000}, 0},
      {"429 asking for an hour", {R::Status(429, "3600"), R::Ok()}, 2, {300000}, 0},
      {"429 until a day gone by", {R::Status(429, "Wed, 21 Oct 2015 07:28:00 GMT"), R::Ok()}, 2, {}, 0},
      {"503 until a day to come", {R::Status(503, "Fri, 01 Jan 2100 00:00:00 GMT"), R::Ok()}, 2, {300000}, 0},
      {"429 with an unreadable wait", {R::Status(429, "soon"), R::Ok()}, 2, {2000}, 0},
      {"500 four times", {R::Status(500), R::Status(502), R::Status(503), R::Status(500)}, 4, {2000, 4000, 8000}, 105},
      {"timeouts then ok", {R::Ends(HttpEnd::kTimeout), R::Ends(HttpEnd::kTimeout), R::Ok()}, 3, {2000, 4000}, 0},
      {"404", {R::Status(404), R::Ok()}, 1, {}, 105},
      {"403", {R::Status(403), R::Ok()}, 1, {}, 105},
      {"refused certificate", {R::Ends(HttpEnd::kCertificate), R::Ok()}, 1, {}, 105},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A file left by the row before would pass for one of this row.
    fs::remove_all(dir_.File("web"));
    Scripted client;
    client.answers.assign(r.answers.begin(), r.answers.end());
    CountedWaits clock;
    // Puts the counting clock in place until the end of this pass. It is declared after the clock,
    // so it is undone before the clock goes away.
    platform::ScopedEnv use(&clock);
    WebRunResult result = RunWebDownload(client, WebTimings());
    EXPECT_EQ(r.tries, client.urls.size());
    EXPECT_EQ(r.waits, clock.waitsMs);
    EXPECT_EQ(r.code, result.code);
    EXPECT_EQ(r.code == 0 ? std::vector<std::string>{"IBM.CSV"} : std::vector<std::string>{}, WebFiles());
    for (const std::string& a : client.agents) EXPECT_EQ("Quorvane/1.09", a);
  }
}

// An answer is kept only when its lines read through WEBFORMAT: a table of
// dates in other columns is said and saved nowhere, while one bad line
// among good ones is the import's to refuse.
TEST_F(WebRun, AnAnswerIsKeptOnlyWhenItsLinesReadThroughTheFormat) {
  Directory({{"IBM", "IBM", 5, 'D', updatetest::History(3)}});
  Set(core::gConfig.webUrl, sizeof core::gConfig.webUrl, "http://127.0.0.1:9/q?s={symbol}");
  Set(core::gConfig.webDir, sizeof core::gConfig.webDir, "web");
  dir_.Write("DAILY.FMT", "TYPE = CSV\nSEPARATOR = COMMA\nDATE = 1\nOPEN = 2\nHIGH = 3\nLOW = 4\nCLOSE = 5\nVOLUME = 6\n");
  core::gConfig.webDelay = 0;
  // The second body has a date and a close, but in two columns, while the format looks for the
  // close in the fifth: refused with 105. In the third, the line of nulls still counts towards "2
  // days received", as one readable line is enough to keep the answer.
  struct Row {
    const char* format;
    const char* body;
    bool kept;
    const char* said;
  } rows[] = {
      {"DAILY", "Date,Open,High,Low,Close,Volume\n2026-12-21,1,2,0.5,1.5,100\n", true, "IBM: 1 days received"},
      {"DAILY.FMT", "Date,Close\n2026-12-21,1.5\n2026-12-22,1.6\n", false,
       "not a CSV of quotes (no line laid out as DAILY.FMT describes"},
      {"DAILY", "Date,Open,High,Low,Close,Volume\n2026-12-21,null,null,null,null,null\n2026-12-22,1,2,0.5,1.5,100\n",
       true, "IBM: 2 days received"},
      // Without a format to read by, the shape of the table decides.
      {"", "Date,Close\n2026-12-21,1.5\n", true, "IBM: 1 days received"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    fs::remove_all(dir_.File("web"));
    Set(core::gConfig.webFormat, sizeof core::gConfig.webFormat, r.format);
    Scripted client;
    HttpResponse answer = Scripted::Status(200);
    answer.body = r.body;
    client.answers.push_back(answer);
    CountedWaits clock;
    platform::ScopedEnv use(&clock);
    size_t before = core::ConsoleTranscript().size();
    WebRunResult result = RunWebDownload(client, Quick());
    const std::string said = Said(before);
    EXPECT_NE(std::string::npos, said.find(r.said)) << said;
    EXPECT_EQ(r.kept ? 0 : 105, result.code);
    EXPECT_EQ(r.kept ? std::vector<std::string>{"IBM.CSV"} : std::vector<std::string>{}, WebFiles());
  }
}

TEST_F(WebRun, TheListIsEveryDailySecurityOnceWithItsOwnRangeAndTickerInUnderItsRule) {
  // Its last record is dated 1261224, which is today, so DONE has no range to ask for and is only
  // mentioned on the console.
  std::vector<io::QuoteRecord> upToDate = updatetest::History(3);
  upToDate.push_back(updatetest::Day(1261224.0f, 12));
  // IBM, FRESH and MINE are left to be asked: DONE is up to date, WEEK is not daily and SKIP
  // stands in NOQUOTE.SYM.
  Directory({{"IBM", "IBM", 5, 'D', updatetest::History(3)},
             {"FRESH", "FRESH", 5, 'D', {}},
             {"DONE", "DONE", 5, 'D', upToDate},
             {"WEEK", "WEEK", 5, 'W', updatetest::History(3)},
             {"SKIP", "SKIP", 5, 'D', updatetest::History(3)},
             {"MINE", "MINE", 5, 'D', updatetest::History(3)}});
  dir_.Write("NOQUOTE.SYM", "SKIP\r\n");
  // The second line has 40 characters before the equals sign, over the limit of 31. It is reported
  // by its line number, 2, and the pair above it still works.
  dir_.Write("WEB.XLT", "MINE=mine.us\r\n" + std::string(40, 'L') + "=x\r\n");
  // "ibm" is the IBM already on the list, despite its case, and must not be asked a second time.
  // NEWONE is in no directory.
  dir_.Write("TICKER.IN", "ibm\r\nNEWONE\r\n");
  Set(core::gConfig.webUrl, sizeof core::gConfig.webUrl, "http://127.0.0.1:9/q?s={symbol}&d1={from}&d2={to}");
  Set(core::gConfig.webDir, sizeof core::gConfig.webDir, "web");
  core::gConfig.webDelay = 250;
  Scripted client;
  CountedWaits clock;
  platform::ScopedEnv use(&clock);
  size_t before = core::ConsoleTranscript().size();
  WebRunResult r = RunWebDownload(client, WebTimings());
  // IBM starts on the day after its last record, 18 December. FRESH has no records and goes back
  // ten years from today. MINE is asked under the site's symbol, yet its file below bears the
  // user's.
  const std::vector<std::string> asked = {
      "http://127.0.0.1:9/q?s=IBM&d1=20261219&d2=20261224",
      "http://127.0.0.1:9/q?s=FRESH&d1=20161224&d2=20261224",
      "http://127.0.0.1:9/q?s=mine.us&d1=20261219&d2=20261224",
  };
  EXPECT_EQ(asked, client.urls);
  // Three requests make two waits: the delay lies between requests, not before the first or after
  // the last, and DONE costs none. The extra parentheses keep the macro from splitting its
  // arguments at the comma within the braces.
  EXPECT_EQ((std::vector<int64_t>{250, 250}), clock.waitsMs);
  std::string said = Said(before);
  EXPECT_NE(std::string::npos, said.find(core::FormatMessage(40667, std::string("DONE"), std::string("2026-12-24"))));
  EXPECT_NE(std::string::npos, said.find(core::FormatMessage(40680, 2)));
  // NEW_SECURITY_DIR is not set: the TICKER.IN security is said, not asked.
  EXPECT_NE(std::string::npos, said.find(core::FormatMessage(40662, std::string("NEWONE"))));
  // All three requests succeeded; the run still does not end with 0, because a listed security was
  // left without quotes.
  EXPECT_EQ(kWebSomeFailed, r.code);
  EXPECT_EQ((std::vector<std::string>{"FRESH.CSV", "IBM.CSV", "MINE.CSV"}), WebFiles());
}

TEST_F(WebRun, WithoutAnAddressOrWithAnotherSchemeNothingIsAsked) {
  Directory({{"IBM", "IBM", 5, 'D', updatetest::History(3)}});
  for (const char* url : {"", "   ", "ftp://q.example/{symbol}?k={key}", "file:///etc/{symbol}"}) {
    SCOPED_TRACE(url);
    Set(core::gConfig.webUrl, sizeof core::gConfig.webUrl, url);
    Set(core::gConfig.webKey, sizeof core::gConfig.webKey, "TOPSECRET");
    Scripted client;
    size_t before = core::ConsoleTranscript().size();
    WebRunResult r = RunWebDownload(client, WebTimings());
    EXPECT_EQ(kDownloadNoDialogue, r.code);
    // The code is a signed 16-bit number; its low byte, 241, is what remains where only eight bits
    // are passed on, as in an exit status.
    EXPECT_EQ(241, uint8_t(r.code));
    EXPECT_TRUE(client.urls.empty());
    std::string said = Said(before);
    // The ftp address has a {key} field, so a message that quoted the filled-in address would show
    // the key here.
    EXPECT_EQ(std::string::npos, said.find("TOPSECRET"));
    // A first character above the blank means that some address was given; an unset or blank one
    // must get the other message.
    EXPECT_NE(std::string::npos, said.find(url[0] > ' ' ? "not an http or https address" : "WEBURL is not set"));
  }
}

TEST_F(WebRun, EscapeStopsTheRunAndKeepsWhatCame) {
  Directory({{"AAA", "AAA", 5, 'D', updatetest::History(3)}, {"BBB", "BBB", 5, 'D', updatetest::History(3)}});
  Set(core::gConfig.webUrl, sizeof core::gConfig.webUrl, "http://127.0.0.1:9/q?s={symbol}");
  Set(core::gConfig.webDir, sizeof core::gConfig.webDir, "web");
  Scripted client;
  // The flag goes up during the first request. Its answer is still saved, and BBB is never asked.
  client.onGet = [] { core::SetAbortFlag(true); };
  CountedWaits clock;
  platform::ScopedEnv use(&clock);
  size_t before = core::ConsoleTranscript().size();
  WebRunResult r = RunWebDownload(client, WebTimings());
  // The flag belongs to the whole program, so it is lowered before the checks; left up, it would
  // stop the runs of later tests.
  core::SetAbortFlag(false);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(1u, client.urls.size());
  EXPECT_EQ((std::vector<std::string>{"AAA.CSV"}), WebFiles());
  // The result names its files relative to the working folder, here "web/AAA.CSV"; the substr
  // takes the temporary folder and its slash off the front.
  EXPECT_EQ((std::vector<std::string>{dir_.File("web").substr(dir_.path().size() + 1) + "/AAA.CSV"}), r.files);
  EXPECT_NE(std::string::npos, Said(before).find(core::FormatMessage(40668, 1, 2)));
}

// Every answer of the "Done when" list, from the quote site over the
// loopback address: what reaches WEBDIR, the console line, the code.
TEST_F(WebRun, EachAnswerOfTheSiteReachesTheFolderOrIsSaidWithItsCode) {
  testsupport::QuoteSite site;
  ASSERT_TRUE(site.Up()) << "python3 and openssl make the test site";
  enum Port { kHttp, kHttps, kRogue };
  // The first field is the symbol sent to the site, and the site picks its answer by it. The rogue
  // port asks for "normal" too, so only its certificate can make that row fail.
  struct Row {
    const char* site;
    Port port;
    bool kept;
    std::string said;  // a part of the console line
    int16_t code;
  } rows[] = {
      {"normal", kHttps, true, "IBM: 4 days received, 2026-12-19 to 2026-12-24", 0},
      {"normal", kHttp, true, "IBM: 4 days received, 2026-12-19 to 2026-12-24", 0},
      {"nonew", kHttps, false, "IBM: no new day from 2026-12-19 to 2026-12-24", 0},
      {"missing", kHttps, false, "IBM: not downloaded: the site answered 404 to https://127.0.0.1:", 105},
      {"busy", kHttps, true, "IBM: 4 days received", 0},
      {"broken", kHttps, false, "IBM: not downloaded: the site answered 500", 105},
      {"hang", kHttp, false, "IBM: not downloaded: no whole answer came within 1 s", 105},
      {"cut", kHttp, false, "IBM: not downloaded: the answer was cut short", 105},
      {"html", kHttps, false, "IBM: not downloaded: the answer is not a CSV of quotes (an HTML page", 105},
      {"limit", kHttps, false, "not a CSV of quotes (no header line of columns with a date: \"Exceeded", 105},
      {"columns", kHttps, false, "not a CSV of quotes (no header line of columns with a date", 105},
      {"tofile", kHttp, false, "IBM: not downloaded: the site sent it on to an address that is not http or https", 105},
      {"loop", kHttp, false, "or through more than 5 redirects", 105},
      {"huge", kHttp, false, "IBM: not downloaded: the answer is over 1 MB", 105},
      {"normal", kRogue, false, "IBM: not downloaded: the site's certificate was not accepted", 105},
  };
  Directory({{"IBM", "IBM", 5, 'D', updatetest::History(3)}});
  Set(core::gConfig.webDir, sizeof core::gConfig.webDir, "web");
  // The site's https certificate is accepted through this file; without it the https rows would
  // end like the rogue one.
  Set(core::gConfig.webCaFile, sizeof core::gConfig.webCaFile, site.CaFile());
  // The blank makes the encoded key differ from the plain one. The two halves are searched for
  // separately below, so a leak is found in either form.
  Set(core::gConfig.webKey, sizeof core::gConfig.webKey, "K3Y SECRET");
  core::gConfig.webDelay = 0;
  WebTimings quick = Quick();
  // Retries follow at once, as doubling zero stays zero. The "hang" row still takes real time,
  // since its four tries each run into the one-second limit of the transfer itself.
  quick.firstRetryWaitMs = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.site) + " on port " + std::to_string(int(r.port)));
    fs::remove_all(dir_.File("web"));
    // Translating IBM to the row's name steers the site, while the saved file keeps the name
    // IBM.CSV in every row.
    dir_.Write("WEB.XLT", std::string("IBM=") + r.site + "\r\n");
    const std::string base = r.port == kHttp ? site.Http() : r.port == kHttps ? site.Https() : site.Rogue();
    Set(core::gConfig.webUrl, sizeof core::gConfig.webUrl, base + "/q?s={symbol}&d1={from}&d2={to}&k={key}");
    CountedWaits clock;
    platform::ScopedEnv use(&clock);
    size_t before = core::ConsoleTranscript().size();
    std::unique_ptr<HttpClient> client = MakeCurlClient();
    WebRunResult result = RunWebDownload(*client, quick);
    const std::string said = Said(before);
    EXPECT_NE(std::string::npos, said.find(r.said)) << said;
    EXPECT_EQ(std::string::npos, said.find("K3Y")) << said;
    EXPECT_EQ(std::string::npos, said.find("SECRET")) << said;
    EXPECT_EQ(r.code, result.code);
    if (r.kept) {
      ASSERT_EQ((std::vector<std::string>{"IBM.CSV"}), WebFiles());
      std::string file = dir_.Read("web/IBM.CSV");
      // The range asked for starts on the 19th, but the 19th and 20th are a weekend, so the four
      // days received are the 21st to the 24th.
      EXPECT_EQ(0u, file.find("Date,Open,High,Low,Close,Volume\n2026-12-21,")) << file;
      EXPECT_NE(std::string::npos, file.find("\n2026-12-24,"));
    } else {
      EXPECT_EQ(std::vector<std::string>{}, WebFiles()) << "nothing is kept, not even a part";
    }
  }
  // Each request carried its fields encoded, the key among them, and the
  // program's name; the site's own symbol went as written.
  const std::string requests = site.Requests();
  EXPECT_NE(std::string::npos, requests.find("/q?s=normal&d1=20261219&d2=20261224&k=K3Y%20SECRET Quorvane/1.09\n"));
  // Counts the requests for one symbol in the site's log. The "&" after the symbol keeps a longer
  // name with the same beginning from being counted.
  auto asked = [&requests](const std::string& symbol) {
    size_t n = 0;
    for (size_t at = requests.find("?s=" + symbol + "&"); at != std::string::npos;
         at = requests.find("?s=" + symbol + "&", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(1u, asked("missing")) << "a 404 is not asked again";
  EXPECT_EQ(2u, asked("busy"));
  // Four is the first request plus three retries, for the server error and the timeout alike.
  // "busy" needed one retry, and an answer cut short is not tried again.
  EXPECT_EQ(4u, asked("broken"));
  EXPECT_EQ(4u, asked("hang"));
  EXPECT_EQ(1u, asked("cut"));
  EXPECT_EQ(6u, asked("loop")) << "the first request and five redirects";
}

}  // namespace
