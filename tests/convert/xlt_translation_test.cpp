// Symbol translation files: the line grammar, the lookups both ways, and
// a file that is missing or loaded twice.
#include "convert/driver_support.h"
#include "convert/translation.h"

namespace {

using namespace convert;
using convtest::ConversionTest;

struct LineCase {
  const char* line;
  bool read;
  const char* user;
  const char* service;
};

TEST(TranslationLine, SidesAreCutTrimmedAndNeedALineEnd) {
  const LineCase cases[] = {
      {"IBMX=IBM\n", true, "IBMX", "IBM"},
      {"MYSYMBOL1=ABC\n", true, "MYSYMBOL", "ABC"},   // user side cut to 8
      {"XYZ = ABC\n", true, "XYZ", "ABC"},            // blanks on both sides
      {"XYZ=   LONGSERVICE\n", true, "XYZ", "LONGSERV"},
      {"A\t=B \t\x01\n", true, "A", "B"},              // control characters at the end go
      {" LEAD=X\n", true, " LEAD", "X"},                // a leading blank stays
      {"IBMX=IBM", false, "", ""},                     // no line end
      {"no equals sign\n", false, "", ""},
      {"=IBM\n", false, "", ""},                       // an empty side is no translation
      {"IBM=\n", false, "", ""},
      {"IBM=  \n", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Translation t;
    EXPECT_EQ(c.read, ParseTranslationLine(c.line, t));
    if (c.read) {
      EXPECT_STREQ(c.user, t.user);
      EXPECT_STREQ(c.service, t.service);
    }
  }
}

TEST_F(ConversionTest, LookupsBothWaysIgnoreCaseAndTheFirstEntryWins) {
  dir_.Write("cis.xlt", "IBMX=IBM\r\nSOFT = MSFT\r\nOTHER=IBM\r\nibmx=DUP\r\nlong line without equals " +
                            std::string(200, 'x') + "\r\nLAST=XYZ");
  EXPECT_EQ(4, LoadTranslations("CIS.XLT"));  // found whatever its case
  EXPECT_EQ(4, TranslationCount());
  EXPECT_EQ("IBMX", ToUserSymbol("IBM"));
  EXPECT_EQ("IBMX", ToUserSymbol("ibm"));
  EXPECT_EQ("SOFT", ToUserSymbol("MSFT"));
  EXPECT_EQ("XYZ", ToUserSymbol("XYZ"));  // the last line had no line end
  EXPECT_EQ("DEC", ToUserSymbol("DEC"));
  EXPECT_EQ("IBM", ToServiceSymbol("IBMX"));
  EXPECT_EQ("IBM", ToServiceSymbol("ibmx"));
  EXPECT_EQ("MSFT", ToServiceSymbol("soft"));
  EXPECT_EQ("NONE", ToServiceSymbol("NONE"));
  FreeTranslations();
  EXPECT_EQ(0, TranslationCount());
  EXPECT_EQ("IBM", ToUserSymbol("IBM"));
}

TEST_F(ConversionTest, AMissingFileMeansNoTranslations) {
  EXPECT_EQ(0, LoadTranslations("GENIE.XLT"));
  EXPECT_EQ(0, TranslationCount());
  EXPECT_EQ("IBM", ToServiceSymbol("IBM"));
}

TEST_F(ConversionTest, ALaterLoadReplacesTheTable) {
  dir_.Write("A.XLT", "AX=A\n");
  dir_.Write("B.XLT", "BX=B\n");
  EXPECT_EQ(1, LoadTranslations("A.XLT"));
  EXPECT_EQ(1, LoadTranslations("B.XLT"));
  EXPECT_EQ("A", ToUserSymbol("A"));
  EXPECT_EQ("BX", ToUserSymbol("B"));
  FreeTranslations();
}

TEST_F(ConversionTest, TableCapacityIsAThirdOfTheFileSize) {
  // "A=B\n" is 4 bytes: capacity 1 of a 4-byte file, so the second line of
  // an 8-byte file fits (capacity 2) but a third of "A=B\nC=D\nE=F" would not
  // matter: it has no line end.
  dir_.Write("T.XLT", "A=B\nC=D\n");
  EXPECT_EQ(2, LoadTranslations("T.XLT"));
  FreeTranslations();
}

}  // namespace
