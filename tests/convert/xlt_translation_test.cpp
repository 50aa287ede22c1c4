// Symbol translation files: the line grammar, the lookups both ways, and
// a file that is missing or loaded twice.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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

// A file that is there but cannot be read is said, with the system's
// reason; the symbols then pass unchanged.
TEST_F(ConversionTest, AnUnreadableFileIsSaid) {
  kit::Shutdown();  // console lines to standard output
  struct Case {
    const char* what;
    int err;
  };
  std::filesystem::create_directory(dir_.File("DIR.XLT"));
  ASSERT_EQ(0, ::symlink("LOOP.XLT", dir_.File("LOOP.XLT").c_str()));
  ASSERT_EQ(0, ::symlink("NOWHERE", dir_.File("BROKEN.XLT").c_str()));
  ASSERT_EQ(0, ::mkfifo(dir_.File("FIFO.XLT").c_str(), 0600));
  const Case cases[] = {{"DIR.XLT", EISDIR}, {"LOOP.XLT", ELOOP}, {"BROKEN.XLT", ENOENT}, {"FIFO.XLT", EINVAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, LoadTranslations(c.what));
    EXPECT_EQ(core::FormatMessage(40103, std::string(c.what), dos::ErrorText(c.err)),
              testing::internal::GetCapturedStdout());
    EXPECT_EQ("IBM", ToUserSymbol("IBM"));
  }
  kit::Init(kit::Backend::Memory, 25, 80);
}

// Symbols keep 8 characters. Two user symbols (or two service symbols)
// that the cut makes one would put two securities' quotes under one
// symbol, one of them then dropped as a duplicate: the second entry is
// said and left out. Control characters make no symbol.
TEST_F(ConversionTest, EntriesThatCannotStandAsWrittenAreSaidAndLeftOut) {
  kit::Shutdown();
  dir_.Write("CIS.XLT",
             "WIDGETCOA=AAA\r\nWIDGETCOB=BBB\r\nWIDGETCO=CCC\r\n"    // user sides cut to one
             "X1=LONGSERVA\r\nX2=LONGSERVB\r\n"                        // service sides cut to one
             "MYSYMBOL1=DDD\r\n"                                       // a cut that meets no other
             "ibmx=IBM\r\nIBMX=DUP\r\n"                               // no cut: kept as ever
             "E\x1b[2J=EEE\r\nFFF=F\x07G\r\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(5, LoadTranslations("CIS.XLT"));
  std::string out = testing::internal::GetCapturedStdout();
  const std::string file = "CIS.XLT";
  EXPECT_EQ(core::FormatMessage(40104, file, std::string("WIDGETCOA"), std::string("WIDGETCOB"),
                                std::string("WIDGETCO")) +
                core::FormatMessage(40104, file, std::string("WIDGETCOA"), std::string("WIDGETCO"),
                                    std::string("WIDGETCO")) +
                core::FormatMessage(40104, file, std::string("LONGSERVA"), std::string("LONGSERVB"),
                                    std::string("LONGSERV")) +
                core::FormatMessage(40107, file, std::string("E^[[2J")) +
                core::FormatMessage(40107, file, std::string("F^GG")),
            out);
  EXPECT_EQ("WIDGETCO", ToUserSymbol("AAA"));
  EXPECT_EQ("BBB", ToUserSymbol("BBB"));  // left as the service knows it
  EXPECT_EQ("CCC", ToUserSymbol("CCC"));
  EXPECT_EQ("X1", ToUserSymbol("LONGSERV"));
  EXPECT_EQ("MYSYMBOL", ToUserSymbol("DDD"));
  EXPECT_EQ("EEE", ToUserSymbol("EEE"));
  EXPECT_EQ("LONGSERV", ToServiceSymbol("X1"));
  EXPECT_EQ("X2", ToServiceSymbol("X2"));
  FreeTranslations();
  kit::Init(kit::Backend::Memory, 25, 80);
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
