// The ticker table screen: rows that begin with the ticker, after a header
// that switches the table on for the rest of the conversion.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/capture.h"
#include "convert/driver_support.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "convert/ticker_table.h"
#include "core/config.h"
#include "platform/dos.h"

namespace convert {
namespace {

const std::string kHeader =
    " Ticker   Volume      High       Low      Last     Change    Update\n";

// Builds one screen line by padding with blanks up to each cell's column and writing the text
// there. Cells must come in ascending column order: a cell too long for its space is overwritten
// by the next one. An empty text still pads the line to its column.
std::string Screen(const std::vector<std::pair<int, std::string>>& cells) {
  std::string line;
  for (const auto& [column, text] : cells) {
    if (line.size() < size_t(column)) line.resize(size_t(column), ' ');
    line.replace(size_t(column), text.size(), text);
  }
  return line + "\n";
}

// Ticker at column 1, volume 9, high 21, low 31, last 41, change 51,
// update 62.
std::string Row(const std::string& ticker, const std::string& update,
                const std::string& high = "61.500", const std::string& last = "61.000") {
  return Screen({{1, ticker}, {9, "12345"}, {21, high}, {31, "60.250"}, {41, last}, {51, "+0.500"},
                 {62, update}});
}

// Rows carry only month and day, so the expected years depend on the clock that SetUp pins to 22
// December 2026.
class TickerTableTest : public ::testing::Test, protected convtest::ParserWorld {
 protected:
  void SetUp() override {
    ResetConversion();
    SetToday(2026, 12, 22);
  }
  // The fake clock and gConfig outlive the fixture, so both are put back or a later test would run
  // with them.
  void TearDown() override {
    dos::SetFakeClock(nullptr);
    core::gConfig.dataFormat = 0;
  }
  void SetToday(int year, int month, int day) {
    dos::DateTime now;
    now.year = year;
    now.month = month;
    now.day = day;
    dos::SetFakeClock(&now);
  }
  bool Line(const std::string& s) { return TickerTableParse(conv_, s.c_str(), int(s.size())); }
};

// The same row is refused, then accepted once the header has been seen. The count of 1 shows that
// neither the refused row nor the header stored a quote.
TEST_F(TickerTableTest, RowsBeforeTheHeaderAreNotAccepted) {
  EXPECT_FALSE(Line(Row("IBM", "12/21")));
  EXPECT_TRUE(Line(kHeader));
  EXPECT_TRUE(Line(Row("IBM", "12/21")));
  EXPECT_EQ(QuoteCount(), 1);
}

TEST_F(TickerTableTest, AFormFeedBeforeTheHeaderTakesNoColumn) {
  EXPECT_TRUE(Line("\f\f" + kHeader));
  EXPECT_TRUE(Line("\f" + Row("IBM", "12/21")));
  ASSERT_EQ(QuoteCount(), 1);
  EXPECT_STREQ(QuoteAt(0)->symbol, "IBM");
  // Dates hold decimal digits in hex places, with the year counted from 1900: 126, 12, 21 is 21
  // December 2026.
  EXPECT_EQ(QuoteAt(0)->date, 0x1261221);
}

// The eight-character ticker fills columns 1 to 8 and touches the volume at 9, so only the column
// can part them. 12/31 lies nine days after the pinned today and still gets year 126. An empty
// update leaves a line padded to column 62, unlike the literal line that stops short of it.
TEST_F(TickerTableTest, RowsReadAsTheTableShowsThem) {
  struct Case {
    const char* what;
    std::string line;
    bool accepted;
    const char* symbol;
    int32_t date;
  };
  const Case cases[] = {
      {"a plain row", Row("IBM", "12/21"), true, "IBM", 0x1261221},
      {"an eight-character ticker", Row("BRKA1234", "12/21"), true, "BRKA1234", 0x1261221},
      {"a ticker with a blank inside", Row("BRK A", "12/21"), true, "BRK A", 0x1261221},
      {"last year's December", Row("IBM", "12/31"), true, "IBM", 0x1261231},
      {"no ticker", Row("", "12/21"), false, "", 0},
      {"no update column", Row("IBM", ""), false, "", 0},
      {"a line that ends before the update column",
       " IBM     12345       61.500    60.250    61.000\n", false, "", 0},
      {"a month that is none", Row("IBM", "13/21"), false, "", 0},
      {"a day that is none", Row("IBM", "12/0"), false, "", 0},
      {"high below the last price", Row("IBM", "12/21", "60.500", "61.000"), false, "", 0},
      {"a short line", " IBM\n", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without quotes and sends its own header, so the count below belongs to its
    // row alone.
    ClearQuotes();
    ResetServiceParsers(conv_);
    ASSERT_TRUE(Line(kHeader));
    EXPECT_EQ(Line(c.line), c.accepted);
    ASSERT_EQ(QuoteCount(), c.accepted ? 1 : 0);
    if (!c.accepted) continue;
    EXPECT_STREQ(QuoteAt(0)->symbol, c.symbol);
    EXPECT_EQ(QuoteAt(0)->date, c.date);
    EXPECT_FLOAT_EQ(QuoteAt(0)->volume, 12345);
    EXPECT_FLOAT_EQ(QuoteAt(0)->high, 61.5f);
    EXPECT_FLOAT_EQ(QuoteAt(0)->low, 60.25f);
    EXPECT_FLOAT_EQ(QuoteAt(0)->close, 61.0f);
    // The table has no open column; the open takes the last price.
    EXPECT_FLOAT_EQ(QuoteAt(0)->open, 61.0f);
  }
}

// With today at 4 January 2027, 12/31 falls back to year 126 while 01/04, today itself, stays in
// 127.
TEST_F(TickerTableTest, ADecemberRowReadInJanuaryIsLastYears) {
  SetToday(2027, 1, 4);
  ASSERT_TRUE(Line(kHeader));
  ASSERT_TRUE(Line(Row("IBM", "12/31")));
  ASSERT_TRUE(Line(Row("DEC", "01/04")));
  EXPECT_EQ(QuoteAt(0)->date, 0x1261231);
  EXPECT_EQ(QuoteAt(1)->date, 0x1270104);
}

TEST_F(TickerTableTest, WithTheCpFamilyATickerBecomesAFileName) {
  core::gConfig.dataFormat = 1;
  ASSERT_TRUE(Line(kHeader));
  ASSERT_TRUE(Line(Row("BRK/B", "12/21")));
  EXPECT_STREQ(QuoteAt(0)->symbol, "BRK-B");
}

}  // namespace
}  // namespace convert
