// User-defined line formats: loading a definition, reading CSV and FIX
// lines through it, and writing lines the reader takes back.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "convert/ascii_format.h"
#include "convert/driver_support.h"

namespace {

using namespace convert;
using convtest::ConversionTest;

io::QuoteRecord Record(float date, float high, float low, float close, float volume, float open, float oi) {
  io::QuoteRecord r;
  r.date = date;
  r.high = high;
  r.low = low;
  r.close = close;
  r.volume = volume;
  r.open = open;
  r.openInterest = oi;
  return r;
}

TEST_F(ConversionTest, LoadFormatResults) {
  dir_.Write("CSV.FMT", "type = csv\nSYMBOL = (1)\nDATE = (2)\nCLOSE = (3)\nVOLUME = (4)\n");
  EXPECT_EQ(1, LoadFormat("CSV.FMT"));
  EXPECT_EQ(FormatType::kCsv, CurrentFormat().type);
  EXPECT_EQ(4, CurrentFormat().fieldCount);
  EXPECT_EQ(3, CurrentFormat().fields[kFieldClose].position);

  EXPECT_EQ(-1, LoadFormat("MISSING.FMT"));
  EXPECT_EQ(4, CurrentFormat().fieldCount);  // nothing changed

  // Another type: the keys read are kept, type and field count are not.
  dir_.Write("ODD.FMT", "TYPE = XLS\nSYMBOL = (1)\nCLOSE = (2)\n");
  EXPECT_EQ(0, LoadFormat("ODD.FMT"));
  EXPECT_EQ(FormatType::kCsv, CurrentFormat().type);
  EXPECT_EQ(4, CurrentFormat().fieldCount);
  EXPECT_EQ(2, CurrentFormat().fields[kFieldClose].position);
  EXPECT_EQ(0, CurrentFormat().fields[kFieldDate].position);  // a new definition is whole
}

// What the conversion asks before it writes through a definition: whether
// the current one was read from the named file, and if not, the system's
// reason. A folder or a FIFO of that name is no definition (a FIFO must not
// hang the run waiting for a writer).
TEST_F(ConversionTest, EnsureFormatLoadedGivesTheReasonADefinitionIsMissing) {
  kit::Shutdown();
  dir_.Write("CSV.FMT", "TYPE = CSV\nSYMBOL = (1)\nCLOSE = (2)\n");
  std::filesystem::create_directory(dir_.File("DIR.FMT"));
  ASSERT_EQ(0, ::mkfifo(dir_.File("FIFO.FMT").c_str(), 0600));
  dir_.Write("ODD.FMT", "TYPE = CVS\nSYMBOL = (1)\n");
  struct Case {
    const char* file;
    int err;
  };
  const Case cases[] = {{"CSV.FMT", 0}, {"MISSING.FMT", ENOENT}, {"DIR.FMT", EISDIR},
                        {"FIFO.FMT", EINVAL}, {"csv.fmt", 0}, {"ODD.FMT", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.err, EnsureFormatLoaded(c.file));
    EXPECT_EQ(c.err, EnsureFormatLoaded(c.file));  // asked again: not read again
    std::string out = testing::internal::GetCapturedStdout();
    // An unknown TYPE is read, and said once.
    EXPECT_EQ(std::string(c.file) == "ODD.FMT" ? core::FormatMessage(40102, std::string("ODD.FMT"), std::string("CVS"))
                                                : std::string(),
              out);
  }
  kit::Init(kit::Backend::Memory, 25, 80);
}

TEST_F(ConversionTest, CsvWrittenAndReadBack) {
  dir_.Write("CSV.FMT", "TYPE = CSV\nSYMBOL = (1)\nDATE = (2)\nCLOSE = (3)\nVOLUME = (4)\n");
  ASSERT_EQ(1, LoadFormat("CSV.FMT"));
  std::string line = WriteFormattedLine("IBM", Record(921127, 62, 60, 61.5f, 12345, 61, 12345));
  EXPECT_EQ("IBM,921127,61.500,12345", line);
  std::string symbol;
  io::QuoteRecord r;
  ASSERT_TRUE(ReadFormattedLine(line + "\n", symbol, r));
  EXPECT_EQ("IBM", symbol);
  EXPECT_FLOAT_EQ(921127, r.date);
  EXPECT_FLOAT_EQ(61.5f, r.close);
  EXPECT_FLOAT_EQ(61.5f, r.open);  // open, high and low take the close
  EXPECT_FLOAT_EQ(61.5f, r.high);
  EXPECT_FLOAT_EQ(61.5f, r.low);
  EXPECT_FLOAT_EQ(12345, r.volume);
  EXPECT_FLOAT_EQ(0, r.openInterest);  // no open interest without its field
}

struct SplitCase {
  const char* line;
  bool read;
  const char* symbol;
  float close;
};

TEST_F(ConversionTest, CsvPiecesAndTheirDelimiters) {
  dir_.Write("CSV.FMT", "TYPE = CSV\nSYMBOL = (1)\nDATE = (2)\nCLOSE = (3)\nVOLUME = (4)\n");
  ASSERT_EQ(1, LoadFormat("CSV.FMT"));
  const SplitCase cases[] = {
      {"IBM,921127,61.5,12345\n", true, "IBM", 61.5f},
      {"IBM 921127 61.5 12345\n", true, "IBM", 61.5f},          // blanks split the same way
      {"IBM,,921127,,61.5,,12345\n", true, "IBM", 61.5f},       // no empty fields
      {"\"IBM\",\"921127\",61.5,\t12345\r\n", true, "IBM", 61.5f},
      {"  IBM,921127,61 1/2,12345\n", false, "", 0},            // a blank splits 61 1/2 in two
      {"IBM,921127,61.5,12345", false, "", 0},                  // the last piece needs a delimiter
      {"IBM,921127,61.5\n", false, "", 0},                      // too few
      {"IBM,921127,61.5,12345,9\n", false, "", 0},              // too many
      {"\n", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string symbol;
    io::QuoteRecord r;
    EXPECT_EQ(c.read, ReadFormattedLine(c.line, symbol, r));
    if (c.read) {
      EXPECT_EQ(c.symbol, symbol);
      EXPECT_FLOAT_EQ(c.close, r.close);
    }
  }
}

TEST_F(ConversionTest, ImpliedDecimalsDivideOnReadAndMultiplyOnWrite) {
  dir_.Write("DEC.FMT", "TYPE = CSV\nSYMBOL = 1\nDATE = 2\nCLOSE = (3, 0, 0, 2)\nVOLUME = (4 0 0 0)\n");
  ASSERT_EQ(1, LoadFormat("DEC.FMT"));
  std::string symbol;
  io::QuoteRecord r;
  ASSERT_TRUE(ReadFormattedLine("IBM,921127,6150,100\n", symbol, r));
  EXPECT_FLOAT_EQ(61.5f, r.close);
  // Written through the same definition, the line reads back as it was.
  std::string line = WriteFormattedLine("IBM", r);
  EXPECT_EQ("IBM,921127,6150,100", line);
  io::QuoteRecord back;
  ASSERT_TRUE(ReadFormattedLine(line + "\n", symbol, back));
  EXPECT_FLOAT_EQ(61.5f, back.close);
}

struct DateCase {
  const char* piece;
  int32_t value;
};

TEST(FormatDatePiece, EveryFormADateComesIn) {
  const DateCase cases[] = {
      {"11/27/92", 921127},
      {"921127", 921127},       // taken as it is
      {"1261221", 1261221},     // the program's own date values
      {"12/21/2026", 1261221},  // four-digit years are years
      {"20261221", 1261221},
      {"2026-12-21", 1261221},  // ISO, as end-of-day downloads write it
      {"2026/12/21", 1261221},
      {"11/27/1992", 921127},
      {"12/21/26", 1261221},    // two-digit years below 60 are 2000 and later
      {"1/2/5", 1050102},
      {"050315", 1050315},
      {"600101", 600101},
      {"12/31/59", 1591231},
      {"12/31/60", 601231},
      {"abc", 0},
      {"", 0},
      // Date pieces that no 32-bit date value holds are unreadable, not overflowed.
      {"2147483647/12/31", 0},
      {"12/31/2147483647", 0},
      {"12/2147483647/26", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    EXPECT_EQ(c.value, ReadDatePiece(c.piece));
  }
}

TEST_F(ConversionTest, FixColumnsReadAndWrite) {
  dir_.Write("FIX.FMT", "TYPE = FIX\nSYMBOL = 1 1 8 0\nCLOSE = 2 20 10 0\n");
  ASSERT_EQ(1, LoadFormat("FIX.FMT"));
  std::string symbol;
  io::QuoteRecord r;
  std::string shortLine = "IBM" + std::string(21, ' ') + "\n";  // 25 characters
  EXPECT_FALSE(ReadFormattedLine(shortLine, symbol, r));
  std::string line = "IBM     " + std::string(11, ' ') + "    61 1/2 \n";  // 31 characters
  ASSERT_TRUE(ReadFormattedLine(line, symbol, r));
  EXPECT_EQ("IBM", symbol);
  EXPECT_FLOAT_EQ(61.5f, r.close);  // fractions read in columns

  std::string written = WriteFormattedLine("IBM", Record(921127, 62, 60, 61.5f, 100, 61, 0));
  EXPECT_EQ("IBM                    61.500", written);
  ASSERT_TRUE(ReadFormattedLine(written + "\n", symbol, r));
  EXPECT_FLOAT_EQ(61.5f, r.close);

  // Too wide for ten columns even without decimals: stars, read back as no price.
  written = WriteFormattedLine("TOOLONGSYMBOL", Record(921127, 1, 1, 12345678901.0f, 0, 1, 0));
  EXPECT_EQ("TOOLONGS           **********", written);
  written = WriteFormattedLine("IBM", Record(921127, 1, 1, 1234567.125f, 0, 1, 0));
  EXPECT_EQ("IBM                1234567.12", written);  // two decimals fit, three do not
}

struct FixDateCase {
  float date;
  int width;
  const char* written;
  int32_t readBack;
};

TEST_F(ConversionTest, FixDatesInSixColumnsKeepTheirCentury) {
  // A definition made for YYMMDD: a date after 1999 fits with a two-digit
  // year and reads back as the same date, never as stars or 1926.
  const FixDateCase cases[] = {
      {921127, 6, "921127", 921127},
      {1261221, 6, "261221", 1261221},
      {1050315, 6, "050315", 1050315},
      {1261221, 7, "1261221", 1261221},
      {1261221, 8, " 1261221", 1261221},
      {1261221, 5, "*****", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    dir_.Write("D.FMT", fmt::format("TYPE = FIX\nSYMBOL = 1 1 4 0\nDATE = 2 5 {} 0\n", c.width));
    ASSERT_EQ(1, LoadFormat("D.FMT"));
    std::string written = WriteFormattedLine("IBM", Record(c.date, 62, 60, 61.5f, 100, 61, 0));
    EXPECT_EQ(std::string("IBM ") + c.written, written);
    std::string symbol;
    io::QuoteRecord r;
    // Stars are no date: the line is refused, never read as a wrong day.
    ASSERT_EQ(c.readBack != 0, ReadFormattedLine(written + "\n", symbol, r));
    EXPECT_FLOAT_EQ(float(c.readBack), r.date);
  }
}

TEST_F(ConversionTest, ALaterDefinitionIsWrittenInItsOwnOrder) {
  dir_.Write("A.FMT", "TYPE = CSV\nSYMBOL = 1\nCLOSE = 2\n");
  dir_.Write("B.FMT", "TYPE = CSV\nCLOSE = 1\nSYMBOL = 2\n");
  io::QuoteRecord r = Record(921127, 2, 1, 1.5f, 10, 1, 0);
  ASSERT_EQ(1, LoadFormat("A.FMT"));
  EXPECT_EQ("IBM,1.500", WriteFormattedLine("IBM", r));
  ASSERT_EQ(1, LoadFormat("B.FMT"));
  EXPECT_EQ("1.500,IBM", WriteFormattedLine("IBM", r));
}

TEST_F(ConversionTest, NoDefinitionReadsNothingAndWritesEmptyLines) {
  std::string symbol;
  io::QuoteRecord r;
  EXPECT_FALSE(ReadFormattedLine("IBM,921127,61.5,100\n", symbol, r));
  EXPECT_EQ("", WriteFormattedLine("IBM", r));
}

TEST_F(ConversionTest, APositionBeyondTheLinesFieldsRefusesTheLine) {
  dir_.Write("GAP.FMT", "TYPE = CSV\nSYMBOL = 1\nCLOSE = 5\n");
  ASSERT_EQ(1, LoadFormat("GAP.FMT"));
  std::string symbol;
  io::QuoteRecord r;
  EXPECT_FALSE(ReadFormattedLine("IBM,61.5\n", symbol, r));
}

}  // namespace
