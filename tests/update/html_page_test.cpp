// The day's page: escaping of outside text, the charts, the page as a
// whole, and its replacement in one step.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "update/html_report.h"
#include "update/html_text.h"
#include "update/svg_chart.h"

namespace {

using update::ChartDay;
using update::ChartInput;

struct EscapeCase {
  const char* what;
  // A std::string and not a C string, so that the NUL case can carry a zero byte, given with its
  // length of 3.
  std::string in;
  std::string out;
};

TEST(HtmlEscape, OutsideTextNeverBecomesMarkup) {
  // Literals are cut where a hex digit follows an escape, since "\x01B" would be read as one
  // number. In the expected texts a byte that starts no valid sequence is taken alone as Latin-1:
  // the cut E2 82 gives the character E2, then FFFD, because 82 is a control there. The
  // noncharacter is a well-formed sequence and gives one FFFD for its three bytes.
  const EscapeCase cases[] = {
      {"a tag with a handler", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"what ends an attribute value", "a\"b'c", "a&quot;b&#39;c"},
      {"a reference typed as text", "AT&T &amp;", "AT&amp;T &amp;amp;"},
      {"an end of script", "</script><script>", "&lt;/script&gt;&lt;script&gt;"},
      {"plain text", "INTL BUSINESS MA", "INTL BUSINESS MA"},
      {"controls", std::string("A\x01") + "B\x1b[2J\x7f", "A&#xFFFD;B&#xFFFD;[2J&#xFFFD;"},
      {"a NUL", std::string("A\0B", 3), "A&#xFFFD;B"},
      {"UTF-8 kept", "Soci\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "Soci\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
      {"a DOS byte read as Latin-1", "CAF\xc9", "CAF&#xC9;"},
      {"a C1 control, as UTF-8 or as a byte", "A\xc2\x85" "B\x85", "A&#xFFFD;B&#xFFFD;"},
      {"a cut UTF-8 sequence", "A\xe2\x82", "A&#xE2;&#xFFFD;"},
      {"an overlong encoding", "\xc0\xbc", "&#xC0;&#xBC;"},
      {"a surrogate", "\xed\xa0\x80", "&#xED;&#xA0;&#xFFFD;"},
      {"a noncharacter", "\xef\xbf\xbe", "&#xFFFD;"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(update::HtmlEscape(c.in), c.out) << c.what;
}

// What a PageText made of the puts `make` gives it.
template <typename Make>
std::string Made(Make make) {
  // The inner block ends the PageText before out is returned, so text still in its buffer must
  // have reached out by then; returning from inside the block would allow out to be read too
  // early.
  std::string out;
  {
    update::PageText text(out);
    make(text);
  }
  return out;
}

TEST(PageText, NumbersAsToStringWritesThem) {
  // The values sit on both sides of each change in the number of digits, and at the ends of the
  // range. LONG_MIN has no positive counterpart in a long, so negating it as a long would
  // overflow. The constants need a long of 64 bits.
  const long cases[] = {0,    1,     -1,     9,      10,     -10,    99,      100,     -100,    999, 1000,
                        -999, -1000, 9999,   10000,  123456, -98765, 1L << 31, -(1L << 31), LONG_MAX, LONG_MIN,
                        LONG_MAX - 1, LONG_MIN + 1, 1000000000000000000L, -999999999999999999L};
  for (long v : cases) EXPECT_EQ(Made([v](update::PageText& t) { t.Int(v); }), std::to_string(v)) << v;
}

TEST(PageText, FiguresAsPrintfWritesThem) {
  // The reference rounds the exact binary value and sends true ties to the even digit: 2.675 is
  // stored a little below and gives 2.67, 0.125 is a tie and gives 0.12, and 2.5 without decimals
  // gives 2. A negative value that rounds to nothing keeps its sign, so -0.001 gives -0.00.
  const struct {
    double v;
    int decimals;
  } cases[] = {{0, 2},           {-0.0, 2},       {-0.001, 2},    {0.005, 2},     {0.015, 2},     {2.675, 2},
               {-1.125, 2},      {0.125, 2},      {62.375, 2},    {-0.05, 1},     {0.25, 1},      {-0.25, 1},
               {99.95, 1},       {0.5, 0},        {1.5, 0},       {2.5, 0},       {-0.5, 0},      {-2.5, 0},
               {123456789, 0},   {3.0e38, 0},     {-3.0e38, 2},   {1.0e19, 2},    {9.2e17, 2},    {1e-40, 2},
               {INFINITY, 2},    {-INFINITY, 0},  {NAN, 1},       {-NAN, 2},
               // The longest digits worked out exactly, with and without a sign.
               {9.1e9, 9},       {-9.1e9, 9},     {9.2e18 - 2048, 0}, {-4294967296.125, 9}};
  for (const auto& c : cases) {
    for (bool plus : {false, true}) {
      char want[512];
      std::snprintf(want, sizeof want, plus ? "%+.*f" : "%.*f", c.decimals, c.v);
      EXPECT_EQ(Made([&](update::PageText& t) { t.Fixed(c.v, c.decimals, plus); }), want)
          << c.v << " " << c.decimals << (plus ? " with its sign" : "");
    }
  }
  // Figures one after another across the ends of the page's buffer: each
  // where the one before it ended, none cut or overwritten.
  std::string want;
  // The call fills want as well as the page, so it has to finish before the two are compared. The
  // first figure is a negative zero, written "-0" even with the plus asked for; the second is
  // 1000001234.5678 with one decimal and no plus, "1000001234.6".
  const std::string made = Made([&](update::PageText& t) {
    for (int i = 0; i < 3000; ++i) {
      const double v = (i % 7 == 0 ? -1 : 1) * (i * 1234.5678 + (i % 3) * 1e9);
      const int decimals = i % 10;
      const bool plus = i % 2 == 0;
      char one[512];
      std::snprintf(one, sizeof one, plus ? "%+.*f" : "%.*f", decimals, v);
      want += one;
      want += ' ';
      t.Fixed(v, decimals, plus);
      t.Add(' ');
    }
  });
  EXPECT_EQ(want, made);
}

TEST(PageText, DatesAsPrintfWritesThem) {
  // Numbers that are no dates are included on purpose: 990105 gives 0099-01-05, 5 gives
  // 0000-00-05, and 100000000 widens the year to 10000-00-00. Division and remainder keep the
  // sign, so -20261221 gives -2026--12--21. Each value also fits the int32_t of the free function
  // below.
  const long cases[] = {20261221, 19991231, 20000101, 990105, 5, 0, 99999999, 100000000, -20261221, -1, 2147483647};
  for (long d : cases) {
    char want[64];
    std::snprintf(want, sizeof want, "%04d-%02d-%02d", int(d / 10000), int(d / 100 % 100), int(d % 100));
    EXPECT_EQ(Made([d](update::PageText& t) { t.IsoDate(d); }), want) << d;
    EXPECT_EQ(update::IsoDate(int32_t(d)), want) << d;
  }
}

TEST(PageText, OutsideTextIsEscapedWhereverItFallsInTheBuffer) {
  // The long texts are longer than the 2048 bytes around which the starts below are set, so they
  // cross that boundary from any of them. One has its only escape as the very last character,
  // another begins with a cut UTF-8 sequence that grows when escaped.
  const std::string texts[] = {"", "IBM", "INTL BUSINESS MA", "AT&T <b>", "CAF\xc9", std::string(3000, 'A'),
                               std::string(2999, 'A') + "<", "\xe2\x82" + std::string(2100, 'B')};
  // Where the text starts: at the buffer's start, inside it, just before
  // and at its end, past a first flush.
  for (size_t before : {size_t(0), size_t(100), size_t(2040), size_t(2047), size_t(2048), size_t(5000)}) {
    for (const std::string& text : texts) {
      // HtmlEscape, checked by its own cases above, is the reference here. The closing bar shows
      // that the next text starts exactly where the escaped one ended; after 2047 dots even "IBM"
      // is split by the 2048th byte.
      const std::string made = Made([&](update::PageText& t) {
        t.Add(std::string(before, '.'));
        t.Escaped(text);
        t.Add('|');
      });
      EXPECT_EQ(made, std::string(before, '.') + update::HtmlEscape(text) + "|") << before << " " << text.size();
    }
  }
}

TEST(SvgChart, CoordinatesRoundAsLroundDoes) {
  // Halves go away from zero, 2.5 to 3 and -2.5 to -3. The value just below 0.5 must give 0, yet
  // adding 0.5 to it in double arithmetic yields exactly 1, so the simple floor(v + 0.5) fails.
  // From 2 to the power 52 on, doubles have no fraction left to round.
  const double cases[] = {0,    0.5,  -0.5, 1.5,  -1.5, 2.5,  -2.5, 167.5, 0.49999999999999994, -0.49999999999999994,
                          7.75, -7.25, 1e15 + 0.5, 4.0e15, 4503599627370496.0 + 1, -9.2e18, 123.456, -0.0};
  for (double v : cases) EXPECT_EQ(update::RoundCoordinate(v), std::lround(v)) << v;
}

// With the default figures the closes run 10, 10.25, 10.5, 11.5 and so on, rising and falling in a
// pattern, with the high and low one above and below. The dates are merely rising numbers and
// follow no calendar, so use this for counts and escaping rather than for dates.
ChartInput Chart(const std::string& symbol, int days, float first = 10, float step = 0.5f) {
  ChartInput c;
  c.symbol = symbol;
  for (int i = 0; i < days; ++i) {
    const float close = first + step * float(i % 7) - 0.25f * float(i % 3);
    c.days.push_back(ChartDay{20261001 + i, close + 1, close - 1, close, float(1000 + 100 * (i % 5))});
  }
  c.averageVolume = 1200;
  return c;
}

// The d attribute of the path of the class.
std::string PathOf(const std::string& svg, const std::string& cls) {
  std::smatch m;
  // The class is written without quotes in the page and the path data with them, and the pattern
  // stays inside one tag. A missing path gives an empty string, which the counts in the tests then
  // report as 0.
  if (!std::regex_search(svg, m, std::regex("<path class=" + cls + "[^>]* d=\"([^\"]*)\""))) return std::string();
  return m[1];
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  // Matches don't overlap, as the search resumes after the whole match. The text sought must not
  // be empty: an empty one is found again at the same place and the loop would not end.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

TEST(SvgChart, LabelNamesTheSymbolDatesAndCloseRange) {
  ChartInput c;
  c.symbol = "IBM";
  // The lowest and highest closes, 58.25 and 63.75, differ from the lowest low of 58 and the
  // highest high of 64, so a label built from the wrong column fails. The lowest close is also on
  // the middle day, neither first nor last.
  c.days = {{20261218, 62, 60, 61.5f, 900}, {20261221, 63, 58, 58.25f, 1000}, {20261222, 64, 61, 63.75f, 1100}};
  const std::string label = update::ChartLabel(c);
  // The symbol must stand as a word of its own, with no capital letter touching it on either side.
  EXPECT_TRUE(std::regex_search(label, std::regex("(^|[^A-Z])IBM([^A-Z]|$)"))) << label;
  EXPECT_NE(label.find("2026-12-18"), std::string::npos) << label;
  EXPECT_NE(label.find("2026-12-22"), std::string::npos) << label;
  EXPECT_NE(label.find("lowest close 58.25"), std::string::npos) << label;
  EXPECT_NE(label.find("highest close 63.75"), std::string::npos) << label;
  const std::string svg = update::SvgChart(c);
  EXPECT_NE(svg.find("role=img aria-label=\"" + label + "\""), std::string::npos) << svg;
}

TEST(SvgChart, OneBarOneCloseAndOneVolumeBarForEachDay) {
  for (int days : {1, 2, 17, 60, 90}) {
    const std::string svg = update::SvgChart(Chart("MSFT", days));
    const std::string bars = PathOf(svg, "bars"), closes = PathOf(svg, "closes"), volumes = PathOf(svg, "volumes");
    // Each day adds one vertical stroke to the bars, one horizontal to the closes and one upward
    // stroke to the volumes. Counting "v-" for the last makes the direction part of the check,
    // since a negative step goes up in SVG.
    EXPECT_EQ(Count(bars, "v"), size_t(days)) << days << ": " << bars;
    EXPECT_EQ(Count(closes, "h"), size_t(days)) << days << ": " << closes;
    EXPECT_EQ(Count(volumes, "v-"), size_t(days)) << days << ": " << volumes;
    // Short paths of whole numbers only.
    for (const std::string& d : {bars, closes, volumes})
      EXPECT_TRUE(std::regex_match(d, std::regex("M[0-9]+ [0-9]+([mvh ]|-?[0-9]+)*"))) << d;
    EXPECT_EQ(Count(svg, "<svg"), 1u);
    EXPECT_NE(svg.find("<path class=average"), std::string::npos);
  }
}

// Walks a bars path and gives each bar's x and its top and bottom.
struct Bar {
  // SVG's y grows downward, so top is the smaller number and a bar's length is bottom less top.
  long x, top, bottom;
};
// Follows the pen as a viewer would: M sets it, m moves it from where it is, and v draws and
// leaves it at the bar's end. "M5 10v20m4 -5v8" gives a bar at x 5 from 10 to 30, then one at x 9
// from 25 to 33. Strokes are expected to go down, as the start is taken for the top.
std::vector<Bar> BarsOf(const std::string& d) {
  std::vector<Bar> out;
  long x = 0, y = 0;
  std::regex token("([Mmv])(-?[0-9]+)(?: ?(-?[0-9]+))?");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), token); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1] == "M") x = std::stol(m[2]), y = std::stol(m[3]);
    else if (m[1] == "m") x += std::stol(m[2]), y += std::stol(m[3]);
    else {
      out.push_back({x, y, y + std::stol(m[2])});
      // The next m counts from the bottom of this bar, so without this step every later bar would
      // be misplaced.
      y += std::stol(m[2]);
    }
  }
  return out;
}

TEST(SvgChart, BarsStandWhereTheirPricesAreInDateOrder) {
  ChartInput c;
  c.symbol = "GE";
  // A rise, a fall, a day that is the highest, a day that is the lowest.
  c.days = {{20261214, 12, 10, 11, 500}, {20261215, 14, 11, 13, 700}, {20261216, 20, 15, 16, 900},
            {20261217, 13, 5, 6, 300}, {20261218, 9, 7, 8, 600}};
  const std::vector<Bar> bars = BarsOf(PathOf(update::SvgChart(c), "bars"));
  ASSERT_EQ(bars.size(), 5u);
  for (size_t i = 1; i < bars.size(); ++i) EXPECT_GT(bars[i].x, bars[i - 1].x);
  // The highest high touches the top of the scale, the lowest low its bottom.
  long top = bars[0].top, bottom = bars[0].bottom;
  // The scale's ends are taken from the drawing itself, so the test holds whatever height the
  // chart is given.
  for (const Bar& b : bars) top = std::min(top, b.top), bottom = std::max(bottom, b.bottom);
  EXPECT_EQ(bars[2].top, top);
  EXPECT_EQ(bars[3].bottom, bottom);
  EXPECT_LT(bars[1].top, bars[0].top);  // a higher high stands higher
  // Lengths follow the ranges: 5 to 20 is 15, the day of 13 to 5 is 8.
  const double unit = double(bottom - top) / 15;
  // Coordinates are whole numbers, so a length is compared to within 1 and not exactly.
  EXPECT_NEAR(double(bars[3].bottom - bars[3].top), 8 * unit, 1.0);
  EXPECT_NEAR(double(bars[0].bottom - bars[0].top), 2 * unit, 1.0);
}

TEST(SvgChart, FlatOrSilentDaysDrawWithoutNonsense) {
  // A flat security has a price range of 0 and no volume to scale by, so a plain division by
  // either would put nan or inf into the path. The second chart adds a single day and a price of
  // 0.
  const std::vector<ChartInput> charts = [] {
    ChartInput flat;
    flat.symbol = "FLAT";
    flat.days = {{20261221, 5, 5, 5, 0}, {20261222, 5, 5, 5, 0}};
    ChartInput zero;
    zero.symbol = "ZERO";
    zero.days = {{20261222, 0, 0, 0, 0}};
    return std::vector<ChartInput>{flat, zero};
  }();
  for (const ChartInput& c : charts) {
    const std::string svg = update::SvgChart(c);
    EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
    // A day without a range still needs its stroke, or it would vanish from the chart.
    EXPECT_EQ(BarsOf(PathOf(svg, "bars")).size(), c.days.size()) << svg;
  }
  // No days means no chart at all, not an empty svg element.
  EXPECT_EQ(update::SvgChart(ChartInput{}), "");
}

TEST(SvgChart, ASymbolIsEscapedInTheLabel) {
  const std::string svg = update::SvgChart(Chart("A\"B<C>", 3));
  // The label stands in a quoted attribute, so a raw quote in the symbol would end it early.
  EXPECT_NE(svg.find("Chart of A&quot;B&lt;C&gt;,"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("A\"B"), std::string::npos);
}

update::PageRow Row(const std::string& name, const std::string& symbol, double changePct, double volumePct,
                    bool flagged) {
  // Sets volumeFlag alone; the other flags and the colour keep their defaults, and a test that
  // needs them sets them afterwards.
  update::PageRow r;
  r.name = name;
  r.symbol = symbol;
  r.directory = 1;
  r.date = 20261221;
  r.close = 10;
  r.changePct = changePct;
  r.volume = 1000;
  r.volumePct = volumePct;
  r.volumeFlag = flagged;
  return r;
}

update::ActivityPage PageOf(const std::vector<update::PageRow>& rows) {
  update::ActivityPage page;
  page.runTime = "2026-12-21 18:00";
  page.directories = {"data"};
  for (update::PageRow r : rows) {
    if (r.Flagged()) {
      // The index is taken before the chart is added, so it is the place the chart is about to
      // get: a flagged, a plain and another flagged row get charts 0 and 1, and the plain one
      // keeps its default. The loop works on copies, so the caller's rows don't change.
      r.chart = int(page.charts.size());
      page.charts.push_back(Chart(r.symbol, 5));
    }
    page.rows.push_back(r);
  }
  return page;
}

std::string Between(const std::string& s, const std::string& from, const std::string& to) {
  // Gives an empty string when either mark is missing, so a check that something is absent from
  // the piece passes for a missing piece too; pair it with a check that something is there.
  const size_t a = s.find(from);
  if (a == std::string::npos) return std::string();
  const size_t b = s.find(to, a + from.size());
  return b == std::string::npos ? std::string() : s.substr(a + from.size(), b - a - from.size());
}

TEST(ActivityPage, OutsideTextIsEscapedEverywhereAndNeverReachesTheScript) {
  const std::string evil = "<img src=x onerror=alert(1)>";
  // The row is flagged, gains 5 and has a volume figure of 80, so its name reaches a chart and two
  // movers' tables besides the main one. Its symbol would close the script element if it came
  // through raw.
  update::ActivityPage page = PageOf({Row(evil, "</script>", 5, 80, true), Row("PLAIN", "PL", -1, 0, false)});
  page.directories = {evil, "//host/share"};
  page.notes = {evil + " was not updated", "http://example.invalid/"};
  const std::string html = update::RenderActivityPage(page);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(Count(html, "&lt;img src=x onerror=alert(1)&gt;"), 6u)
      << "the name in the table, two movers' tables, the chart's caption, a directory and a note";
  EXPECT_EQ(Count(html, "<script>"), 1u);
  EXPECT_EQ(Count(html, "</script>"), 1u);
  // The script is the same whatever the page shows.
  const std::string plain = update::RenderActivityPage(PageOf({Row("PLAIN", "PL", -1, 0, false)}));
  EXPECT_EQ(Between(html, "<script>", "</script>"), Between(plain, "<script>", "</script>"));
  // Two missing scripts would also compare equal above, so the piece must be shown to exist.
  EXPECT_FALSE(Between(html, "<script>", "</script>").empty());
  // An outside text that looks like an address is only text; the page
  // itself names nothing outside it.
  for (const std::string& page : {html, plain}) {
    // The lookahead lets only links to "#chart" pass, and the pattern can't leave the tag it began
    // in. Escaped text has no raw angle bracket, so an address inside a note or directory doesn't
    // match.
    EXPECT_FALSE(std::regex_search(page, std::regex("<[a-z]+[^<>]*\\s(href|src|action|xlink:href)=(?!\"#chart)")))
        << "a reference out of the page";
    EXPECT_EQ(Count(page, " href=\"#chart"), Count(page, " href="));
    EXPECT_FALSE(std::regex_search(page, std::regex("url\\(|@import")));
  }
  EXPECT_EQ(plain.find("http:"), std::string::npos);
  // This covers the whole page, so even a comment begun with two slashes in its script fails the
  // test.
  EXPECT_EQ(plain.find("//"), std::string::npos);
}

TEST(ActivityPage, EveryRowInTheTableAndAChartForEachFlaggedOne) {
  std::vector<update::PageRow> rows;
  for (int i = 0; i < 30; ++i) {
    update::PageRow r = Row("NAME" + std::to_string(i), "S" + std::to_string(i), i - 15, i * 10 - 100, false);
    // Each flag on its own makes a chart.
    r.volumeFlag = i % 5 == 0;
    r.newHigh = i % 5 == 1;
    r.newLow = i % 5 == 2;
    r.priceFlag = i % 5 == 3;
    rows.push_back(r);
  }
  const std::string html = update::RenderActivityPage(PageOf(rows));
  const std::string table = Between(html, "<table class=sortable id=securities>", "</table>");
  // One heading row and 30 securities.
  EXPECT_EQ(Count(table, "<tr"), 31u);
  for (int i = 0; i < 30; ++i) EXPECT_NE(table.find("<td>NAME" + std::to_string(i) + "<td>"), std::string::npos) << i;
  // In the report's order.
  EXPECT_LT(table.find("NAME3<td>"), table.find("NAME12<td>"));
  EXPECT_EQ(Count(html, "role=img"), 24u);
  EXPECT_EQ(Count(html, "<figure id=chart"), 24u);
  // The movers: ten each at most, the largest first.
  const std::string gains = Between(html, "<caption>Largest gains</caption>", "</table>");
  // The change is i - 15, so NAME16 to NAME29 gain; the ten largest are NAME29 down to NAME20, and
  // NAME19 is the first left out. Likewise NAME0 loses most, with 15.
  EXPECT_EQ(Count(gains, "<tr><td>"), 10u);
  EXPECT_LT(gains.find("NAME29<"), gains.find("NAME28<"));
  EXPECT_EQ(gains.find("NAME19<"), std::string::npos);
  const std::string losses = Between(html, "<caption>Largest losses</caption>", "</table>");
  EXPECT_LT(losses.find("NAME0<"), losses.find("NAME1<"));
  EXPECT_EQ(Count(losses, "<tr><td>"), 10u);
}

TEST(ActivityPage, MoversInOrderOfTheirFigureAndEqualOnesInTheReportsOrder) {
  const struct {
    const char* what;
    std::vector<double> changes;  // of rows A, B, C, ... in the report's order
    const char* gains;            // the names of the gains' table in its order
    const char* losses;
  } cases[] = {
      {"ties", {2, 5, 2, 5, -1, -1}, "BDAC", "EF"},
      {"a negative zero is no loss", {-0.0, 0, 3}, "C", ""},
      {"infinities", {INFINITY, 1, -INFINITY, -2}, "AB", "CD"},
      {"ten at most, the last of them a tie", {9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 1, 0.5}, "ABCDEFGHIJ", ""},
      {"the leaders come late", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 7, 1, -3}, "MLABCDEFGH", "O"},
  };
  for (const auto& c : cases) {
    std::vector<update::PageRow> rows;
    for (size_t i = 0; i < c.changes.size(); ++i)
      rows.push_back(Row(std::string(1, char('A' + i)), "S", c.changes[i], 0, false));
    const std::string html = update::RenderActivityPage(PageOf(rows));
    for (const auto& [caption, want] : {std::pair{"Largest gains", c.gains}, std::pair{"Largest losses", c.losses}}) {
      const std::string table = Between(html, std::string("<caption>") + caption + "</caption>", "</table>");
      const std::regex name("<tr><td>([A-Z])<td>");
      std::string names;
      for (std::sregex_iterator it(table.begin(), table.end(), name), end; it != end; ++it) names += (*it)[1];
      EXPECT_EQ(names, want) << c.what << ", " << caption;
    }
  }
}

TEST(ActivityPage, ALargePageIsGivenInPiecesAndStopsAtAFailedOne) {
  std::vector<update::PageRow> rows;
  for (int i = 0; i < 6000; ++i) {
    // A row is flagged at each multiple of 50 or of 3, which makes 2000 + 120 - 40 = 2080 charts,
    // so both the table and the charts run over many pieces.
    update::PageRow r = Row("NAME" + std::to_string(i), "S" + std::to_string(i), i % 7 - 3, i % 11, i % 50 == 0);
    r.newHigh = i % 3 == 0;
    rows.push_back(r);
  }
  const update::ActivityPage page = PageOf(rows);
  std::vector<size_t> pieces;
  std::string whole;
  ASSERT_TRUE(update::RenderActivityPage(page, [&](const std::string& piece) {
    pieces.push_back(piece.size());
    whole += piece;
    return true;
  }));
  // More than two pieces are needed for the size check to meet one that is neither first nor last.
  ASSERT_GT(pieces.size(), 2u);
  // Each piece but the last ends at the first row or chart that takes it
  // to 64 KB.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_GE(pieces[i], 64u * 1024) << i;
    // A piece is ended only after a whole row or chart, so the excess over 64 KB is at most one of
    // them; one that grows to 8 KB could break this bound.
    EXPECT_LT(pieces[i], 72u * 1024) << i;
  }
  EXPECT_EQ(whole.compare(whole.size() - 8, 8, "</html>\n"), 0);
  // Counted over the joined pieces, so a row lost or doubled where two pieces meet would show.
  EXPECT_EQ(Count(Between(whole, "<table class=sortable id=securities>", "</table>"), "<tr"), 6001u);
  size_t calls = 0;
  EXPECT_FALSE(update::RenderActivityPage(page, [&calls](const std::string&) {
    ++calls;
    return false;
  }));
  // After a refused piece the writer must not be called again, not even to close the page.
  EXPECT_EQ(calls, 1u);
}

TEST(ActivityPage, RowsTakeTheConsoleColoursOfTheirLine) {
  // The class is the colour in decimal: 0x2F is 47 and gives c47, 0x4F is 79 and gives c79. Colour
  // 7 gives a row without a class.
  const struct {
    int colour;
    const char* cls;
  } cases[] = {{7, "<tr><td>X"}, {0x2F, "<tr class=c47><td>X"}, {0x4F, "<tr class=c79><td>X"},
               {0x2E, "<tr class=c46><td>X"}, {0x4E, "<tr class=c78><td>X"}};
  for (const auto& c : cases) {
    update::PageRow r = Row("X", "X", 1, 1, false);
    r.colour = c.colour;
    const std::string html = update::RenderActivityPage(PageOf({r}));
    EXPECT_NE(html.find(c.cls), std::string::npos) << c.colour;
  }
}

TEST(ReplaceFileWith, TheOldPageStaysWholeWhenTheNewCannotBeWritten) {
  const unsigned kinds[] = {platform::FaultInjectingEnv::kOpen, platform::FaultInjectingEnv::kWrite,
                            platform::FaultInjectingEnv::kClose,
                            platform::FaultInjectingEnv::kRename};
  for (unsigned kind : kinds) {
    // The order of these three matters: they are destroyed in reverse, so the environment is put
    // back before the fault layer and the memory beneath it go away.
    platform::MemoryEnv memory;
    platform::FaultInjectingEnv faults(&memory);
    platform::ScopedEnv use(&faults);
    ASSERT_TRUE(update::ReplaceFileWith("qrv.html", "old page"));
    // The new page is written under this second name and then renamed over the old one. Refusing
    // that name alone fails one step of the replacement in each round.
    faults.Refuse(kind, "qrv.html.NEW", ENOSPC);
    // Cleared so that ENOSPC must come from this round's call and not remain from the one before.
    // Removing the temporary file must not overwrite it either.
    errno = 0;
    EXPECT_FALSE(update::ReplaceFileWith("qrv.html", "new page")) << kind;
    EXPECT_EQ(errno, ENOSPC) << kind;
    // Reading back goes through the same fault layer, so the refusal has to be lifted first.
    faults.Clear();
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile("qrv.html", bytes));
    EXPECT_EQ(bytes, "old page") << kind;
    platform::PathInfo info;
    EXPECT_FALSE(memory.Stat("qrv.html.NEW", info)) << kind << ": the temporary file is left";
    // A page a stopped run left beside is replaced at the next.
    {
      // Closed at the end of the block, so the replacement below meets a finished file of four
      // bytes and no open handle. The page must then hold exactly the new text.
      std::unique_ptr<platform::OpenFile> left = memory.Open("qrv.html.NEW", platform::OpenMode::kCreateNew);
      ASSERT_TRUE(left && left->WriteAt(0, "half", 4) == 4 && left->Close());
    }
    ASSERT_TRUE(update::ReplaceFileWith("qrv.html", "third"));
    ASSERT_TRUE(platform::ReadWholeFile("qrv.html", bytes));
    EXPECT_EQ(bytes, "third");
  }
}

}  // namespace
