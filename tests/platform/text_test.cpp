// The text helpers every layer shares. Their callers have always differed
// in which bytes they trim, upper-case, mark or refuse; each row below is
// one caller's rule over the byte classes where the rules part: blank,
// tab, CR/LF, NUL, DEL, the bytes from 0x80 (C1 and Latin-1) and the
// lower-case letters.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/text.h"
#include "platform/visible.h"

namespace {

using platform::Ends;
using platform::Letters;
using platform::Marked;
using platform::Trim;

std::string Bytes(const char* text, size_t n) { return std::string(text, n); }

TEST(Text, TrimmedRemovesOnlyTheBytesAndEndsItIsAskedFor) {
  // NUL, tab, CR, LF and blank around a word with DEL and two high bytes
  // in it: a high byte is no blank, whatever the sign of char.
  const std::string around = Bytes("\0\t\r\n x\x7f\xa0\xe9 \r\n\t\0", 14);
  struct Case {
    const char* rule;
    std::string in;
    Trim what;
    Ends ends;
    std::string out;
  } cases[] = {
      // A typed path in a form: its trailing blanks, nothing else.
      {"blanks at the end", "  C:\\QRV \t  ", Trim::kBlanks, Ends::kEnd, "  C:\\QRV \t"},
      {"blanks at the end", around, Trim::kBlanks, Ends::kEnd, around},
      // An issue name of a capture: blanks and tabs on both sides.
      {"blanks and tabs on both sides", " \tIBM CORP\t ", Trim::kBlanksAndTabs, Ends::kBoth, "IBM CORP"},
      {"blanks and tabs on both sides", " \tIBM\r\n", Trim::kBlanksAndTabs, Ends::kBoth, "IBM\r\n"},
      // A settings value cut to its cell.
      {"blanks and tabs at the end", " PATH \t ", Trim::kBlanksAndTabs, Ends::kEnd, " PATH"},
      // A script name, a symbol field, a translation side, a ticker line.
      {"controls at the end", around, Trim::kBlanksAndControls, Ends::kEnd, Bytes("\0\t\r\n x\x7f\xa0\xe9", 9)},
      {"controls at the end", "IBM\x7f", Trim::kBlanksAndControls, Ends::kEnd, "IBM\x7f"},
      // A text cell of the settings file: at the start, and at both ends.
      {"controls at the start", around, Trim::kBlanksAndControls, Ends::kStart, Bytes("x\x7f\xa0\xe9 \r\n\t\0", 9)},
      {"controls on both sides", around, Trim::kBlanksAndControls, Ends::kBoth, "x\x7f\xa0\xe9"},
      {"controls on both sides", Bytes(" \t\0\r\n", 5), Trim::kBlanksAndControls, Ends::kBoth, ""},
      {"nothing to trim", "", Trim::kBlanks, Ends::kBoth, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, platform::Trimmed(c.in, c.what, c.ends)) << c.rule;
}

TEST(Text, ControlsAreMarkedAsEachCallerAlwaysMarkedThem) {
  // NUL, tab, CR, LF, ESC, DEL, a C1 byte, C1 as UTF-8, a Latin-1 letter.
  const std::string in = Bytes("a\0\t\r\n\x1b\x7f\x9b\xc2\x85\xe9z", 12);
  struct Case {
    const char* rule;
    const char* keep;
    Marked marked;
    std::string out;
  } cases[] = {
      // Console, boxes, messages and the update's names: every control.
      {"every control", "", Marked::kAllControls, "a^@^I^M^J^[^?M-^[M-^E\xe9z"},
      {"every control but the line's own", "\n\r\t", Marked::kAllControls, "a^@\t\r\n^[^?M-^[M-^E\xe9z"},
      // The conversion's messages about a symbol or a line: C0 and DEL.
      {"C0 and DEL", "", Marked::kC0AndDelete, "a^@^I^M^J^[^?\x9b\xc2\x85\xe9z"},
      // The download's status row: C0 alone.
      {"C0 alone", "", Marked::kC0, "a^@^I^M^J^[\x7f\x9b\xc2\x85\xe9z"},
      {"C0 alone but the tab", "\t", Marked::kC0, "a^@\t^M^J^[\x7f\x9b\xc2\x85\xe9z"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, platform::ShowControls(in, c.keep, c.marked)) << c.rule;
  // Text with nothing to mark comes back as it was, under every rule.
  for (Marked m : {Marked::kAllControls, Marked::kC0AndDelete, Marked::kC0})
    EXPECT_EQ("Soci\xc3\xa9t\xc3\xa9 caf\xe9", platform::ShowControls("Soci\xc3\xa9t\xc3\xa9 caf\xe9", "", m));
}

TEST(Text, ASymbolWithAControlIsRefusedAndNoOtherIs) {
  struct Case {
    std::string in;
    bool control;
  } cases[] = {
      {"IBM", false},       {"", false},          {Bytes("IB\0M", 4), true}, {"IB\tM", true},
      {"IBM\r\n", true},    {"I\x1b[2J", true},   {"IBM\x7f", true},         {"\x9b" "IBM", false},
      {"SOCI\xc9T\xc9", false}, {"~ {}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.control, platform::HasControl(c.in)) << c.in;
}

TEST(Text, UpperCaseChangesOnlyTheLettersItIsAskedFor) {
  // Under the C locale both rules agree: a to z, and nothing else.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  const std::string in = Bytes("ibm.cis `{\0\t\x7f\xe9\xff", 15);
  const std::string up = Bytes("IBM.CIS `{\0\t\x7f\xe9\xff", 15);
  for (Letters l : {Letters::kAscii, Letters::kLocale}) {
    EXPECT_EQ(up, platform::UpperCase(in, l));
    EXPECT_TRUE(platform::EqualNoCase("tickers.cis", "TICKERS.CIS", l));
    EXPECT_FALSE(platform::EqualNoCase("tickers.cis", "TICKERS.CI", l));
    EXPECT_FALSE(platform::EqualNoCase("caf\xe9", "CAF\xc9", l));
  }
}

// The menus and the capture parsers upper-case with the locale the
// terminal set; DOS names and symbols never do. Needs a Latin-1 locale.
TEST(Text, UnderALatin1LocaleOnlyTheLocaleRuleUpperCasesItsLetters) {
  const char* names[] = {"en_US.ISO-8859-1", "en_US.iso88591", "de_DE.ISO-8859-1", "fr_FR.ISO-8859-1", "en_US"};
  const char* found = nullptr;
  for (const char* n : names)
    if ((found = std::setlocale(LC_CTYPE, n)) != nullptr) break;
  if (!found) GTEST_SKIP() << "no Latin-1 locale installed";
  std::string upper = platform::UpperCase("soci\xe9t\xe9", Letters::kLocale);
  std::string ascii = platform::UpperCase("soci\xe9t\xe9", Letters::kAscii);
  bool equal = platform::EqualNoCase("caf\xe9", "CAF\xc9", Letters::kLocale);
  std::setlocale(LC_CTYPE, "C");
  if (upper == "SOCI\xe9T\xe9") GTEST_SKIP() << found << " is no single-byte locale";
  EXPECT_EQ("SOCI\xc9T\xc9", upper);
  EXPECT_EQ("SOCI\xe9T\xe9", ascii);
  EXPECT_TRUE(equal);
}

}  // namespace
