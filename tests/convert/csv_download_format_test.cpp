// Format files for CSV downloads: the keys SEPARATOR, DECIMAL and SKIP,
// the shipped format files on the lines their sites write, the reasons a
// line is refused, and where a format file named without a folder is
// found.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "convert/ascii_format.h"
#include "convert/driver_support.h"
#include "core/messages.h"

namespace {

using namespace convert;
using convtest::ConversionTest;

std::string Shipped(const std::string& name) {
  return testsupport::TempDir::ReadFile(std::string(QRV_SOURCE_DIR) + "/data/" + name);
}

struct ShippedLine {
  const char* format;
  const char* line;
  const char* symbol;  // "" where the file's name gives it
  double date, open, high, low, close, volume, oi;
};

// Each shipped format on a line of the download it is for, including the
// line ends and quoting those sites use.
TEST_F(ConversionTest, ShippedFormatsReadTheirDownloads) {
  const ShippedLine cases[] = {
      // The close is Close, not Adj Close.
      {"YAHOO.FMT", "2024-01-02,187.149994,188.440002,183.889999,185.639999,184.734985,82488700", "", 1240102,
       187.149994f, 188.440002f, 183.889999f, 185.639999f, 82488700, 0},
      {"YAHOO.FMT", "2024-01-02,187.15,188.44,183.89,185.64,184.73,82488700\r\n", "", 1240102, 187.15f, 188.44f,
       183.89f, 185.64f, 82488700, 0},
      {"STOOQ.FMT", "2024-01-03,184.22,185.88,183.43,184.25,58414460", "", 1240103, 184.22f, 185.88f, 183.43f,
       184.25f, 58414460, 0},
      {"STOOQALL.FMT", "AAPL.US,D,20240104,000000,182.15,183.0872,180.88,181.91,71983570,0", "AAPL.US", 1240104,
       182.15f, 183.0872f, 180.88f, 181.91f, 71983570, 0},
      {"STOOQALL.FMT", "ES.F,D,20240104,000000,4780.5,4790,4760.25,4775,1200000,2150000", "ES.F", 1240104, 4780.5f,
       4790, 4760.25f, 4775, 1200000, 2150000},
      {"EUROCSV.FMT", "02.01.2024;185,64;186,95;183,82;185,64;3290100", "", 1240102, 185.64f, 186.95f, 183.82f,
       185.64f, 3290100, 0},
      {"EUROCSV.FMT", "\"02.01.2024\";\"185,64\";186,95;183,82;185,64;3290100\r\n", "", 1240102, 185.64f, 186.95f,
       183.82f, 185.64f, 3290100, 0},
  };
  for (const ShippedLine& c : cases) {
    SCOPED_TRACE(std::string(c.format) + ": " + c.line);
    dir_.Write(c.format, Shipped(c.format));
    ASSERT_EQ(1, LoadFormat(c.format));
    std::string symbol;
    io::QuoteRecord r;
    LineProblem problem;
    ASSERT_TRUE(ReadFormattedLine(std::string_view(c.line), symbol, r, problem)) << int(problem.fault);
    EXPECT_EQ(c.symbol, symbol);
    EXPECT_FLOAT_EQ(c.date, r.date);
    EXPECT_FLOAT_EQ(c.open, r.open);
    EXPECT_FLOAT_EQ(c.high, r.high);
    EXPECT_FLOAT_EQ(c.low, r.low);
    EXPECT_FLOAT_EQ(c.close, r.close);
    EXPECT_FLOAT_EQ(c.volume, r.volume);
    EXPECT_FLOAT_EQ(c.oi, r.openInterest);
  }
}

// Numbers of more digits than a double holds exactly read as the digits
// summed one by one in a double give them (the value files always got),
// on either side of the point where the sum stops being exact.
TEST_F(ConversionTest, LongNumbersReadAsTheDigitsSummedInADoubleGiveThem) {
  auto summed = [](const std::string& text) {
    double m = 0;
    int fraction = 0;
    bool after = false;
    for (char c : text) {
      if (c == '.') {
        after = true;
        continue;
      }
      m = m * 10 + (c - '0');
      if (after) ++fraction;
    }
    return float(fraction < 10 ? m / std::pow(10.0, fraction) : m * std::pow(10.0, -fraction));
  };
  dir_.Write("YAHOO.FMT", Shipped("YAHOO.FMT"));
  ASSERT_EQ(1, LoadFormat("YAHOO.FMT"));
  for (const char* volume : {"9007199254740991", "9007199254740993", "90071992547409935", "18014398509481987",
                             "123456789012345678901234567", "4503599627370497.5", "900719925474099.37",
                             "0.12345678901234567", "77777777777777777777.777777"}) {
    SCOPED_TRACE(volume);
    const std::string line = std::string("2024-01-02,1,2,1,2,2,") + volume;
    std::string symbol;
    io::QuoteRecord r;
    LineProblem problem;
    ASSERT_TRUE(ReadFormattedLine(std::string_view(line), symbol, r, problem)) << int(problem.fault);
    const float want = summed(volume);
    EXPECT_EQ(0, std::memcmp(&want, &r.volume, sizeof want)) << want << " read as " << r.volume;
  }
}

// Column-name lines do not read, whatever their encoding; the caller
// passes over the first one.
TEST_F(ConversionTest, ShippedFormatsRefuseTheirHeaderLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"YAHOO.FMT", "Date,Open,High,Low,Close,Adj Close,Volume"},
      {"STOOQ.FMT", "Date,Open,High,Low,Close,Volume"},
      {"STOOQALL.FMT", "<TICKER>,<PER>,<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>"},
      {"EUROCSV.FMT", "Datum;Er\xC3\xB6" "ffnung;Hoch;Tief;Schluss;Volumen"},     // UTF-8
      {"EUROCSV.FMT", "Datum;Er\xF6" "ffnung;Hoch;Tief;Schluss;Volumen"},         // Latin-1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    dir_.Write(c.first, Shipped(c.first));
    ASSERT_EQ(1, LoadFormat(c.first));
    std::string symbol;
    io::QuoteRecord r;
    LineProblem problem;
    EXPECT_FALSE(ReadFormattedLine(std::string_view(c.second), symbol, r, problem));
  }
}

struct Refusal {
  const char* line;
  LineFault fault;
  const char* key;    // the field at fault ("" none)
  const char* piece;  // its text as the line has it
};

TEST_F(ConversionTest, ALineThatDoesNotReadSaysWhy) {
  dir_.Write("YAHOO.FMT", Shipped("YAHOO.FMT"));
  ASSERT_EQ(1, LoadFormat("YAHOO.FMT"));
  const Refusal cases[] = {
      {"2024-01-02,187.15,188.44,183.89,185.64,184.73,82488700", LineFault::kNone, "", ""},
      {"2024-01-02,187.15,188.44,183.89,null,184.73,82488700", LineFault::kNumber, "CLOSE", "null"},
      {"2024-01-02,187.15,188.44,183.89,185.64,184.73,8248x", LineFault::kNumber, "VOLUME", "8248x"},
      {"2024-01-02,187.15,,183.89,185.64,184.73,82488700", LineFault::kNumber, "HIGH", ""},  // an empty field
      {"2024-01-02,187,15,188.44,183.89,185.64,184.73,82488700", LineFault::kFieldCount, "", ""},
      {"2024-01-02,187.15,188.44,183.89,185.64,82488700", LineFault::kFieldCount, "", ""},
      {"2024-02-30,187.15,188.44,183.89,185.64,184.73,82488700", LineFault::kDate, "DATE", "2024-02-30"},
      {"2023-02-29,187.15,188.44,183.89,185.64,184.73,82488700", LineFault::kDate, "DATE", "2023-02-29"},
      {"2024-02-29,187.15,188.44,183.89,185.64,184.73,82488700", LineFault::kNone, "", ""},  // a leap day
      {"yesterday,187.15,188.44,183.89,185.64,184.73,82488700", LineFault::kDate, "DATE", "yesterday"},
      {"2024-01-02,187.15,188.44,-183.89,185.64,184.73,82488700", LineFault::kNegative, "LOW", "-183.89"},
      {"2024-01-02,187.15,183.89,188.44,185.64,184.73,82488700", LineFault::kHighBelowLow, "HIGH", "183.89"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.line);
    std::string symbol;
    io::QuoteRecord r;
    LineProblem problem;
    EXPECT_EQ(c.fault == LineFault::kNone, ReadFormattedLine(std::string_view(c.line), symbol, r, problem));
    EXPECT_EQ(c.fault, problem.fault);
    if (c.fault == LineFault::kNone || c.fault == LineFault::kFieldCount) continue;
    EXPECT_STREQ(c.key, FieldKey(problem.slot));
    EXPECT_EQ(c.piece, problem.piece);
  }
}

struct SeparatorCase {
  const char* keys;  // the lines after TYPE and the fields
  const char* line;
  bool read;
  float close;
  const char* symbol;
};

// The separator takes the place of comma, blank, tab and double quote; an
// empty field is a field; a field in quotes may hold the separator.
TEST_F(ConversionTest, SeparatorDecimalMarkAndColumnsPassedOver) {
  const SeparatorCase cases[] = {
      {"SEPARATOR = ;\n", "A B;3;1,5", false, 0, ""},                        // a comma is no decimal mark
      {"SEPARATOR = ;\nDECIMAL = ,\n", "A B;3;1,5", true, 1.5f, "A B"},      // blanks stay inside a field
      {"SEPARATOR = ;\nDECIMAL = COMMA\n", "\"X;Y\";3;2,25", true, 2.25f, "X;Y"},
      {"SEPARATOR = ;\nDECIMAL = ,\n", "\"Say \"\"hi\"\"\";3;2", true, 2, "Say \"hi\""},
      {"SEPARATOR = ;\nDECIMAL = ,\n", ";3;2", true, 2, ""},                  // an empty symbol: the file's name
      {"SEPARATOR = TAB\n", "IBM\t3\t61.5", true, 61.5f, "IBM"},
      {"SEPARATOR = TAB\n", "IBM 3 61.5", false, 0, ""},
      {"SEPARATOR = |\n", " IBM | 3 | 61.5 \r\n", true, 61.5f, "IBM"},
      {"SEPARATOR = ,\nSKIP = 3\n", "IBM,3,junk,61.5", true, 61.5f, "IBM"},  // SKIP makes room for column 3
      {"SEPARATOR = ,\nSKIP = 3\n", "IBM,3,61.5", false, 0, ""},
  };
  for (const SeparatorCase& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + c.line);
    bool skips = std::string(c.keys).find("SKIP") != std::string::npos;
    dir_.Write("SEP.FMT", std::string("TYPE = CSV\nSYMBOL = 1\nVOLUME = 2\nCLOSE = ") + (skips ? "4" : "3") + "\n" +
                              c.keys);
    ASSERT_EQ(1, LoadFormat("SEP.FMT"));
    std::string symbol;
    io::QuoteRecord r;
    LineProblem problem;
    EXPECT_EQ(c.read, ReadFormattedLine(std::string_view(c.line), symbol, r, problem));
    if (!c.read) continue;
    EXPECT_FLOAT_EQ(c.close, r.close);
    EXPECT_FLOAT_EQ(3, r.volume);
    EXPECT_EQ(c.symbol, symbol);
  }
}

TEST_F(ConversionTest, AKeyThatCannotBeUsedLeavesTheDefinitionAsItWas) {
  kit::Shutdown();  // console lines to the standard output
  dir_.Write("GOOD.FMT", "TYPE = CSV\nSEPARATOR = ;\nSYMBOL = 1\nCLOSE = 2\n");
  ASSERT_EQ(1, LoadFormat("GOOD.FMT"));
  for (const char* bad : {"SEPARATOR = ;;\n", "SEPARATOR = 7\n", "DECIMAL = ;\n", "SEPARATOR = WAVE\n"}) {
    SCOPED_TRACE(bad);
    dir_.Write("BAD.FMT", std::string("TYPE = CSV\nSYMBOL = 1\nCLOSE = 2\nVOLUME = 3\n") + bad);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, LoadFormat("BAD.FMT"));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("BAD.FMT"));
    EXPECT_EQ(';', CurrentFormat().separator);
    EXPECT_EQ(2, CurrentFormat().fieldCount);
  }
  kit::Init(kit::Backend::Memory, 25, 80);
}

// A position past the tenth column reads (a wide bulk layout), and a line
// of the classic layout still gives up to ten pieces where ten are named.
TEST_F(ConversionTest, RoomForTwentyColumns) {
  dir_.Write("WIDE.FMT", "TYPE = CSV\nSEPARATOR = ,\nSYMBOL = 1\nDATE = 2\nSKIP = (3,4,5,6,7,8,9,10,11,12,13,14,15,"
                         "16,17,18,19)\nCLOSE = 20\n");
  ASSERT_EQ(1, LoadFormat("WIDE.FMT"));
  EXPECT_EQ(20, CurrentFormat().fieldCount);
  std::string line = "IBM,20240102";
  for (int i = 3; i <= 19; ++i) line += "," + std::to_string(i);
  std::string symbol;
  io::QuoteRecord r;
  LineProblem problem;
  ASSERT_TRUE(ReadFormattedLine(std::string_view(line + ",61.5"), symbol, r, problem));
  EXPECT_FLOAT_EQ(61.5f, r.close);
  EXPECT_FALSE(ReadFormattedLine(std::string_view(line + ",61.5,9"), symbol, r, problem));
  EXPECT_EQ(21, problem.pieces);
}

// -f NAME: the current directory first, then beside the program, then the
// installed data directory; a name with a folder is used as given.
TEST_F(ConversionTest, AFormatFileNamedAloneIsLookedForAsTheMessageFileIs) {
  const std::vector<std::string> places = core::DataFileCandidates("YAHOO.FMT");
  // The build puts the shipped files beside the test program's neighbour,
  // the program, but not beside the test program itself: whatever is
  // found is one of the shipped files' places.
  for (const std::string& p : places) EXPECT_EQ(Shipped("YAHOO.FMT"), testsupport::TempDir::ReadFile(p)) << p;
  dir_.Write("yahoo.fmt", "TYPE = CSV\nSEPARATOR = ;\nSYMBOL = 1\nCLOSE = 2\n");
  EXPECT_EQ(dir_.File("yahoo.fmt"), std::filesystem::absolute(FindFormatFile("YAHOO.FMT")).string());
  ASSERT_EQ(1, LoadFormat("YAHOO.FMT"));
  EXPECT_EQ(';', CurrentFormat().separator);  // the one here wins
  std::filesystem::create_directory(dir_.File("sub"));
  dir_.Write("sub/MINE.FMT", "TYPE = CSV\nSYMBOL = 1\n");
  EXPECT_EQ("sub/MINE.FMT", FindFormatFile("sub/mine.fmt"));
  EXPECT_EQ("NOWHERE.FMT", FindFormatFile("NOWHERE.FMT"));
}

}  // namespace
