// The setup forms on the memory screen: what each shows of the settings,
// what it writes back to them and to "qrv.cnf", and its field actions.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/param_file.h"
#include "platform/kit/form.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"
#include "ui/menus.h"
#include "ui/setup_forms.h"
#include "ui_support.h"

namespace {

using uitest::ShellTest;

template <size_t N>
void Set(char (&cell)[N], const std::string& text) {
  // Cut to the cell, as the forms cut what is typed.
  const size_t n = std::min(text.size(), N - 1);
  text.copy(cell, n);
  cell[n] = '\0';
}

// What "qrv.cnf" says, read into a configuration of its own.
core::Config ReadBack() {
  core::Config kept = core::gConfig;
  core::ResetConfig();
  int read = core::ReadParameterFile(core::kConfigFileName, core::MainKeywordTable(), nullptr, nullptr,
                                     core::Grammar::kSettings);
  core::Config fromFile = core::gConfig;
  core::gConfig = kept;
  EXPECT_EQ(1, read) << "qrv.cnf was not written";
  return fromFile;
}

std::vector<int> Chars(const std::string& text) {
  std::vector<int> keys;
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// ---- Update options ---------------------------------------------------------

class UpdateOptionsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    core::Config& c = core::gConfig;
    Set(c.rawQuoteFile, "*.CIS");
    Set(c.asciiOutputFile, "Out.prn");
    c.asciiOutputFormat = 3;
    c.saveAsciiOutput = 0;
    c.skipMissingSymbols = 1;
    c.fullFileVerify = 1;
    c.averageVolumeDays = 50;
    c.averageChangePctg = 25;
    c.flagPriceChangePctg = 10;
  }
  // A field of the form as the screen shows it: the window's inside begins
  // at screen row 4, column 1.
  static std::string FieldText(const std::vector<std::string>& screen, int row, int col, int width) {
    return screen[size_t(4 + row)].substr(size_t(1 + col), size_t(width));
  }
};

TEST_F(UpdateOptionsTest, TheFormShowsTheSettingsInItsWindowAndColours) {
  std::vector<kit::Cell> cells;
  kit::testing::SetKeyWaitHook([&] {
    screens_.push_back(kit::testing::ScreenText());
    for (auto [row, col] : {std::pair{4, 2}, {4, 30}, {6, 30}, {8, 71}, {3, 30}, {16, 2}, {16, 76}, {17, 14}, {3, 0}})
      cells.push_back(kit::CellAt(row, col));
  });
  ui::EditUpdateOptions();  // no key: Escape
  ASSERT_FALSE(screens_.empty());
  const auto& s = screens_[0];
  struct Field {
    int row, col, width;
    const char* shown;
  } fields[] = {
      {0, 29, 44, "*.CIS"}, {2, 29, 44, "Out.prn"}, {4, 29, 1, "3"},  {6, 29, 1, "N"}, {8, 29, 1, "N"},
      {10, 29, 1, "Y"},     {4, 70, 5, "  50"},     {5, 70, 5, " 25"}, {6, 70, 5, " 10"}, {8, 70, 2, " 0"},
      {10, 70, 1, "Y"},
  };
  for (const Field& f : fields) {
    std::string want = f.shown;
    want.resize(size_t(f.width), ' ');
    EXPECT_EQ(want, FieldText(s, f.row, f.col, f.width)) << f.row << "," << f.col;
  }
  EXPECT_EQ(2u, s[4].find("Raw Quote Input File"));
  EXPECT_EQ(32u, s[8].find("Average Volume Calculations # of Days?"));
  EXPECT_EQ(40u, s[9].find("Flag Changes in Volume above?"));
  EXPECT_EQ(50u, s[10].find("and in Price above?"));
  EXPECT_EQ(40u, s[12].find("New Securities into Directory?"));
  EXPECT_EQ(45u, s[14].find("Write the Page qrv.html?"));
  EXPECT_NE(std::string::npos, s[3].find("Setup Process/Update Options"));
  EXPECT_EQ(14u, s[17].find("Hit the F1 key for HELP on the meaning of each field"));
  EXPECT_EQ(14u, s[18].find("When completed, hit the CTRL-ENTER key or hit RETURN"));
  EXPECT_EQ(14u, s[19].find("in the last field."));
  ASSERT_GE(cells.size(), 9u);
  EXPECT_EQ(0x1F, cells[0].attr);  // label
  EXPECT_EQ(0x0E, cells[1].attr);  // the field being edited
  EXPECT_EQ(0x70, cells[2].attr);  // another field
  EXPECT_EQ(0x70, cells[3].attr);
  EXPECT_EQ(0x1A, cells[4].attr);  // title
  EXPECT_EQ(0xC4, cells[5].ch);    // the line of row 12, 75 columns from column 1
  EXPECT_EQ(0x1A, cells[5].attr);
  EXPECT_EQ(0xC4, cells[6].ch);
  EXPECT_EQ(0x1B, cells[7].attr);  // hint
  EXPECT_EQ(0x17, cells[8].attr);  // border
}

TEST_F(UpdateOptionsTest, EditsGoBackIntoTheSettingsAndTheFile) {
  // Tab through the file names and the format type, then yes/no (the
  // prompt field says whether missing symbols are asked for, the setting
  // whether they are skipped), then the three numbers, the directory of
  // new securities and the page; Enter in the last field completes the form.
  Type(Join({{kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, 'y', kit::kKeyTab, 'y', kit::kKeyTab, 'n', kit::kKeyTab},
             Chars("30"), {kit::kKeyTab}, Chars("-5"), {kit::kKeyTab}, Chars("7"), {kit::kKeyTab}, Chars("2"),
             {kit::kKeyTab, 'n'},
             {kit::kKeyEnter, 'y'}}));
  ui::EditUpdateOptions();
  const core::Config& c = core::gConfig;
  EXPECT_EQ(1, c.saveAsciiOutput);
  EXPECT_EQ(0, c.skipMissingSymbols);
  EXPECT_EQ(0, c.fullFileVerify);
  EXPECT_EQ(30, c.averageVolumeDays);
  EXPECT_EQ(-5, c.averageChangePctg);
  EXPECT_EQ(7, c.flagPriceChangePctg);
  EXPECT_EQ(2, c.newSecurityDir);
  EXPECT_EQ(0, c.htmlReport);
  EXPECT_EQ(3, c.asciiOutputFormat);
  EXPECT_STREQ("Out.prn", c.asciiOutputFile);  // a path keeps its case
  core::Config f = ReadBack();
  EXPECT_EQ(1, f.saveAsciiOutput);
  EXPECT_EQ(0, f.skipMissingSymbols);
  EXPECT_EQ(0, f.fullFileVerify);
  EXPECT_EQ(30, f.averageVolumeDays);
  EXPECT_EQ(-5, f.averageChangePctg);
  EXPECT_EQ(7, f.flagPriceChangePctg);
  EXPECT_EQ(2, f.newSecurityDir);
  EXPECT_EQ(0, f.htmlReport);
  EXPECT_STREQ("*.CIS", f.rawQuoteFile);
  EXPECT_EQ(0600, ConfigMode());

  // And the other way: N in the prompt field skips missing symbols.
  Type({kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, 'n', kit::kKeyCtrlEnter, 'y'});
  ui::EditUpdateOptions();
  EXPECT_EQ(1, core::gConfig.skipMissingSymbols);
  EXPECT_EQ(1, ReadBack().skipMissingSymbols);
}

// Escape leaves the form as Data Directories is left: the settings as they
// were, and no file written.
TEST_F(UpdateOptionsTest, EscapeKeepsTheEarlierSettingsAndWritesNothing) {
  ASSERT_FALSE(std::filesystem::exists("qrv.cnf"));
  Type(Join({Chars("NEW.CAP"), {kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, 'y'}, {kit::kKeyEsc}}));
  ui::EditUpdateOptions();
  const core::Config& c = core::gConfig;
  EXPECT_STREQ("*.CIS", c.rawQuoteFile);
  EXPECT_EQ(0, c.saveAsciiOutput);
  EXPECT_EQ(1, c.skipMissingSymbols);
  EXPECT_EQ(50, c.averageVolumeDays);
  EXPECT_EQ(25, c.averageChangePctg);
  EXPECT_EQ(3, c.asciiOutputFormat);
  EXPECT_FALSE(std::filesystem::exists("qrv.cnf"));
}

TEST_F(UpdateOptionsTest, ANumberBeyondSixteenBitsIsRefusedWithABoxAndCanBeMended) {
  const std::vector<int> toDays = {kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyTab};
  std::vector<int> fields;
  kit::testing::SetKeyWaitHook([&] {
    screens_.push_back(kit::testing::ScreenText());
    fields.push_back(kit::CurrentField());
  });
  Type(Join({toDays, Chars("40000"), {kit::kKeyTab, ' ', kit::kKeyHome, kit::kKeyCtrlEnd}, Chars("365"),
             {kit::kKeyCtrlEnter, 'y'}}));
  ui::EditUpdateOptions();
  EXPECT_TRUE(Shown("40000 does not fit: type a whole number from -32768 to 32767."));
  EXPECT_EQ(365, core::gConfig.averageVolumeDays);
  EXPECT_EQ(365, ReadBack().averageVolumeDays);
  // The cursor stayed in the field after the box (the question after the
  // form is in none).
  while (!fields.empty() && fields.back() < 0) fields.pop_back();
  ASSERT_GE(fields.size(), 2u);
  EXPECT_EQ(6, fields[fields.size() - 2]);
}

TEST_F(UpdateOptionsTest, AltRGoesToTheRawQuoteFileFromAnyField) {
  Type(Join({{kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::AltKey('r')}, Chars("today.cap"), {kit::kKeyCtrlEnter, 'y'}}));
  ui::EditUpdateOptions();
  EXPECT_STREQ("today.cap", core::gConfig.rawQuoteFile);
  EXPECT_EQ(3, core::gConfig.asciiOutputFormat);
}

TEST(FieldNumber, ReadsSixteenBitWholeNumbersOnly) {
  struct Case {
    const char* text;
    bool fits;
    int16_t value;
  } cases[] = {
      {"", true, 0},         {"    ", true, 0},      {"  50", true, 50},       {"50 ", true, 50},
      {"32767", true, 32767}, {"-32768", true, -32768}, {"32768", false, 0},   {"99999", false, 0},
      {"-32769", false, 0},  {"-", false, 0},       {"+7", true, 7},          {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    int16_t v = 0;
    EXPECT_EQ(c.fits, ui::ReadFieldNumber(c.text, v)) << '"' << c.text << '"';
    if (c.fits) {
      EXPECT_EQ(c.value, v) << '"' << c.text << '"';
    }
  }
}

TEST_F(UpdateOptionsTest, APathLongerThanTheFieldIsKeptWholeAndCanBeTypedWhole) {
  const std::string longPattern = "/srv/market/captures/compuserve/2026/12/*.CIS";  // 45
  ASSERT_EQ(45u, longPattern.size());
  Set(core::gConfig.rawQuoteFile, longPattern);
  Type({kit::kKeyEnd, kit::kKeyCtrlEnter, 'y'});
  ui::EditUpdateOptions();
  EXPECT_EQ(longPattern, core::gConfig.rawQuoteFile);
  EXPECT_EQ(longPattern, ReadBack().rawQuoteFile);

  Set(core::gConfig.rawQuoteFile, "");
  const std::string typed = "/srv/market/captures/genie/2026/december/*.GEN";
  Type(Join({Chars(typed), {kit::kKeyCtrlEnter, 'y'}}));
  ui::EditUpdateOptions();
  EXPECT_EQ(typed.substr(0, sizeof core::gConfig.rawQuoteFile - 1), core::gConfig.rawQuoteFile)
      << "typed up to what the setting holds";
}

// ---- Data directories -------------------------------------------------------

class DataDirectoriesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories("ms");
    dir_.Write("ms/MASTER", std::string(53, '\0'));
    fs::create_directories("ms2");
    dir_.Write("ms2/master", std::string(53, '\0'));
    fs::create_directories("cp");
    fs::create_directories("with blank");
    dir_.Write("with blank/MASTER", std::string(53, '\0'));
    dir_.Write("file.txt", "x");
  }
};

TEST_F(DataDirectoriesTest, ValidationAcceptsBlanksAndDirectoriesAndChoosesTheFormatByTheMasterFile) {
  struct Case {
    const char* text;
    int refused;
    int16_t format;  // DATA_FORMAT afterwards; it starts at 7
  } cases[] = {
      {"", 0, 7},   {"   ", 0, 7},        {"ms", 0, 0},   {"ms2", 0, 0},     {"cp", 0, 1},
      {"cp  ", 0, 1}, {"with blank", 0, 0}, {"nope", 1, 7}, {"file.txt", 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    core::gConfig.dataFormat = 7;
    screens_.clear();
    char text[45];
    Set(text, c.text);
    EXPECT_EQ(c.refused, ui::ValidateDataDirectory(text));
    EXPECT_EQ(c.format, core::gConfig.dataFormat);
    EXPECT_EQ(c.refused != 0, Shown(std::string(c.text) + " is not an existing directory."));
  }
}

TEST_F(DataDirectoriesTest, TheFormShowsFiftyLabelledFieldsAndItsHints) {
  std::vector<kit::Cell> cells;
  kit::testing::SetKeyWaitHook([&] {
    screens_.push_back(kit::testing::ScreenText());
    for (auto [row, col] : {std::pair{5, 4}, {5, 27}, {6, 27}, {21, 17}, {3, 0}}) cells.push_back(kit::CellAt(row, col));
  });
  Set(core::gConfig.dataDir[1], "cp");
  ui::EditDataDirectories();  // no key: Escape
  ASSERT_FALSE(screens_.empty());
  const auto& s = screens_[0];
  EXPECT_NE(std::string::npos, s[3].find(core::MessageText(37889)));
  EXPECT_EQ(4u, s[5].find("Data Directory  1"));
  EXPECT_EQ(4u, s[6].find("Data Directory  2"));
  EXPECT_EQ(27u, s[6].find("cp"));
  EXPECT_EQ(17u, s[21].find(core::MessageText(37894)));
  EXPECT_EQ(17u, s[22].find(core::MessageText(37892)));
  EXPECT_EQ(17u, s[23].find(core::MessageText(37893)));
  EXPECT_EQ(0x0F, cells[1].attr);  // the field being edited
  EXPECT_EQ(0x1F, cells[2].attr);
  EXPECT_EQ(0x1F, cells[3].attr);
  EXPECT_EQ(0x1E, cells[4].attr);
  // The fiftieth field is there, further down the window.
  Type({kit::kKeyPgDn});
  screens_.clear();
  kit::testing::SetKeyWaitHook([&] { screens_.push_back(kit::testing::ScreenText()); });
  ui::EditDataDirectories();
  EXPECT_TRUE(Shown("Data Directory 50"));
}

TEST_F(DataDirectoriesTest, NoGoesBackToTheFormWithTheEditsAndYesSaves) {
  std::vector<kit::Cell> question;
  kit::testing::SetKeyWaitHook([&] {
    screens_.push_back(kit::testing::ScreenText());
    if (kit::RowText(16).find(core::MessageText(37890)) == 46)
      question.push_back(kit::CellAt(16, 46));
  });
  Type(Join({Chars("ms"), {kit::kKeyTab}, Chars("cp"), {kit::kKeyCtrlEnter, 'n', kit::kKeyCtrlEnter, kit::kKeyEnter}}));
  ui::EditDataDirectories();
  // The question: its window over rows 14 to 18 and columns 44 to 77.
  EXPECT_EQ(2u, question.size());
  ASSERT_FALSE(question.empty());
  EXPECT_EQ(0x0F, question[0].attr);
  EXPECT_STREQ("ms", core::gConfig.dataDir[0]);
  EXPECT_STREQ("cp", core::gConfig.dataDir[1]);
  // The directory checked last decides: the second round starts in the
  // first field and its completion checks that one.
  EXPECT_EQ(0, core::gConfig.dataFormat);
  core::Config f = ReadBack();
  EXPECT_STREQ("ms", f.dataDir[0]);
  EXPECT_STREQ("cp", f.dataDir[1]);
  EXPECT_EQ(0, f.dataFormat);
}

TEST_F(DataDirectoriesTest, EscapeWritesNothingAndGivesTheDirectoriesAndFormatBack) {
  Set(core::gConfig.dataDir[0], "cp");
  core::gConfig.dataFormat = 1;
  // A first round saved as No, then Escape in the second.
  Type(Join({{kit::kKeyHome, kit::kKeyCtrlEnd}, Chars("ms"), {kit::kKeyCtrlEnter, 'n', kit::kKeyEsc}}));
  ui::EditDataDirectories();
  EXPECT_STREQ("cp", core::gConfig.dataDir[0]);
  EXPECT_EQ(1, core::gConfig.dataFormat);
  EXPECT_FALSE(std::filesystem::exists("qrv.cnf"));
}

// The question takes Y, y or Enter as yes and N or n as no; Escape is no
// yes either, so it goes back to the form rather than saving.
TEST_F(DataDirectoriesTest, TheQuestionTakesOnlyItsAnswers) {
  struct Case {
    std::vector<int> keys;
    char answer;
  } cases[] = {
      {{'y'}, 'Y'}, {{'Y'}, 'Y'}, {{kit::kKeyEnter}, 'Y'}, {{'n'}, 'N'}, {{'N'}, 'N'},
      {{'x', '7', 'y'}, 'Y'}, {{kit::kKeyEsc}, 'N'},
  };
  for (const Case& c : cases) {
    Type(c.keys);
    EXPECT_EQ(c.answer, ui::AskYesNo(37890)) << c.keys[0];
  }
  Type(Join({Chars("ms"), {kit::kKeyCtrlEnter, kit::kKeyEsc, kit::kKeyEsc}}));
  ui::EditDataDirectories();
  EXPECT_FALSE(std::filesystem::exists("qrv.cnf"));
  EXPECT_STREQ("", core::gConfig.dataDir[0]);
}

TEST_F(DataDirectoriesTest, ADirectoryRefusedKeepsTheCursorInItsField) {
  std::vector<int> fields;
  kit::testing::SetKeyWaitHook([&] {
    screens_.push_back(kit::testing::ScreenText());
    fields.push_back(kit::CurrentField());
  });
  Type(Join({Chars("nope"), {kit::kKeyTab, ' '}}));
  ui::EditDataDirectories();
  EXPECT_TRUE(Shown("nope is not an existing directory."));
  ASSERT_GE(fields.size(), 3u);
  EXPECT_EQ(0, fields.back());
}

TEST_F(DataDirectoriesTest, APathLongerThanTheFieldIsSavedWhole) {
  namespace fs = std::filesystem;
  const std::string deep = "stocks/metastock-daily/nyse/industrials-20";  // 42
  fs::create_directories(deep);
  dir_.Write(deep + "/MASTER", std::string(53, '\0'));
  Type(Join({Chars(deep), {kit::kKeyCtrlEnter, 'y'}}));
  ui::EditDataDirectories();
  EXPECT_EQ(deep, core::gConfig.dataDir[0]);
  EXPECT_EQ(deep, ReadBack().dataDir[0]);
  EXPECT_EQ(0, core::gConfig.dataFormat);
}

// ---- Service setup ----------------------------------------------------------

class ServiceSetupTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Reset();
  }
  void Reset() {
    core::Config& c = core::gConfig;
    Set(c.cisUserId, "76543,210");
    Set(c.cisPwd, "SECRET#WORD");
    Set(c.cisPhone, "5551234");
    Set(c.cisModemI, "M1L2");
    Set(c.cisSpeed, "2400");
    Set(c.cisScr, "CIS");
    Set(c.genUserId, "XJT12345");
    Set(c.genPwd, "GENIEPASS");
    Set(c.genPhone, "5559876");
    Set(c.genModemI, "X4");
    Set(c.genSpeed, "1234");
    Set(c.genScr, "GENIE");
  }
  // The service forms open from the Setup pull-down, which gives their tag.
  void Open(char service, const std::vector<int>& keys) {
    Type(Join({{'s', service}, keys}));
    uitest::SetupOnlyActions actions;
    ui::RunMainMenu(actions);
  }
};

TEST_F(ServiceSetupTest, TheFormCopiesTheServicesSixValuesInAndOut) {
  std::vector<std::string> first;
  kit::testing::SetKeyWaitHook([&] {
    screens_.push_back(kit::testing::ScreenText());
    if (first.empty() && kit::CurrentField() == 0) first = kit::testing::ScreenText();
  });
  Open('c', Join({{kit::kKeyHome, kit::kKeyCtrlEnd}, Chars("70000,1"), {kit::kKeyTab, kit::kKeyTab},
                  Chars("5550000"), {kit::kKeyCtrlEnter, 'y'}}));
  ASSERT_FALSE(first.empty());
  // Window rows 5 to 19, columns 9 to 69: fields at screen column 33.
  EXPECT_NE(std::string::npos, first[5].find("Network Parameter Setup"));
  EXPECT_EQ(33u, first[7].find("76543,210"));
  EXPECT_EQ(11u, first[7].find("Your userid"));
  EXPECT_EQ(33u, first[11].find("5551234"));
  EXPECT_EQ(33u, first[13].find("M1L2"));
  EXPECT_EQ(33u, first[15].find("2400"));
  EXPECT_EQ(33u, first[17].find("CIS"));
  // The password shows as substitutes only.
  EXPECT_EQ(std::string(11, '*'), first[9].substr(33, 11));
  for (const auto& screen : screens_)
    for (const auto& row : screen) EXPECT_EQ(std::string::npos, row.find("SECRET")) << row;

  const core::Config& c = core::gConfig;
  EXPECT_STREQ("70000,1", c.cisUserId);
  EXPECT_STREQ("5550000", c.cisPhone);
  EXPECT_STREQ("SECRET#WORD", c.cisPwd);
  EXPECT_STREQ("GENIEPASS", c.genPwd);
  EXPECT_STREQ("XJT12345", c.genUserId);
  core::Config f = ReadBack();
  EXPECT_STREQ("70000,1", f.cisUserId);
  EXPECT_STREQ("5550000", f.cisPhone);
  EXPECT_STREQ("M1L2", f.cisModemI);
  EXPECT_STREQ("2400", f.cisSpeed);
  EXPECT_STREQ("CIS", f.cisScr);
  EXPECT_STREQ("XJT12345", f.genUserId);
  EXPECT_EQ(0600, ConfigMode());
}

TEST_F(ServiceSetupTest, GenieSetupEditsTheGenieValuesAndEscapeWritesNothing) {
  dir_.Write("qrv.cnf", "GENPWD = OLD\r\n");
  ::chmod("qrv.cnf", 0644);
  Open('g', Join({{kit::kKeyTab, kit::kKeyTab, kit::kKeyTab}, Chars("q0"), {kit::kKeyEsc}}));
  EXPECT_STREQ("X4", core::gConfig.genModemI);
  EXPECT_EQ("GENPWD = OLD\r\n", Config());
  EXPECT_EQ(0644, ConfigMode());

  // The file may have been readable by others before; saved, it is not.
  Open('g', Join({{kit::kKeyTab}, Chars("newpass"), {kit::kKeyCtrlEnter, 'y'}}));
  EXPECT_STREQ("NEWPASS", core::gConfig.genPwd);  // the password field is upper case
  EXPECT_STREQ("SECRET#WORD", core::gConfig.cisPwd);
  core::Config f = ReadBack();
  EXPECT_STREQ("NEWPASS", f.genPwd);
  EXPECT_STREQ("X4", f.genModemI);
  EXPECT_STREQ("76543,210", f.cisUserId);
  EXPECT_EQ(0u, Config().find("GENPWD = NEWPASS \r\n")) << "written in place of the old line";
  EXPECT_EQ(0600, ConfigMode());
}

TEST_F(ServiceSetupTest, TheSpeedPickStartsOnTheFieldsSpeedAndMovesOnTheWayTheFieldWasEntered) {
  struct Case {
    char service;
    std::vector<int> keys;     // from the first field
    int barRow;                // screen row of the bar when the pick first opens
    const char* speed;         // stored afterwards
    int fieldAfterPick;        // where the cursor went
  } cases[] = {
      // 2400: the bar on 2400 (rows 14 to 19 hold 300 to 19200); two Down
      // and Enter choose 9600 and go on to the script.
      {'c', {kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyDown, kit::kKeyDown, kit::kKeyEnter},
       16, "9600", 5},
      // 1234 is no speed: the bar on 300.
      {'g', {kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyEnter}, 14, "300", 5},
      // Entered backwards from the script, the choice goes back to the
      // modem initialisation.
      {'c', {kit::kKeyPgDn, kit::kKeyShiftTab, kit::kKeyUp, kit::kKeyEnter}, 16, "1200", 3},
      // Escape leaves the field as it was, with the cursor in it.
      {'c', {kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyTab, kit::kKeyEsc, 'x'}, 16, "2400", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.service) + " " + c.speed);
    Reset();
    int barRow = -1;
    std::vector<int> fields;
    kit::testing::SetKeyWaitHook([&] {
      fields.push_back(kit::CurrentField());
      if (barRow < 0 && kit::RowText(13).find("Speed") != std::string::npos)
        for (int row = 14; row <= 19; ++row)
          if (kit::CellAt(row, 42).attr == 0x70) barRow = row;
    });
    Open(c.service, Join({c.keys, {kit::kKeyCtrlEnter, 'y'}}));
    EXPECT_EQ(c.barRow, barRow);
    EXPECT_STREQ(c.speed, c.service == 'c' ? core::gConfig.cisSpeed : core::gConfig.genSpeed);
    // The last wait of the form, for the closing Ctrl-Enter, is in the
    // field reached.
    while (!fields.empty() && fields.back() < 0) fields.pop_back();
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(c.fieldAfterPick, fields.back());
  }
}

TEST_F(ServiceSetupTest, TheLogonScriptPickTypesTheChosenNameWithoutItsExtension) {
  dir_.Write("CIS.SCR", "");
  dir_.Write("genie.scr", "");
  dir_.Write("OTHER.TXT", "");
  std::vector<std::string> pick;
  std::vector<int> fields;
  kit::testing::SetKeyWaitHook([&] {
    if (pick.empty() && kit::RowText(10).find("CIS.SCR") != std::string::npos) pick = kit::testing::ScreenText();
    fields.push_back(kit::CurrentField());
  });
  Open('c', {kit::kKeyPgDn, kit::kKeyDown, kit::kKeyEnter, kit::kKeyCtrlEnter, 'y'});
  ASSERT_FALSE(pick.empty());
  EXPECT_EQ(11u, pick[10].find("CIS.SCR"));  // the pick's window from row 9, column 10
  EXPECT_EQ(11u, pick[11].find("genie.scr"));
  EXPECT_EQ(std::string::npos, pick[12].find("OTHER"));
  EXPECT_STREQ("GENIE", core::gConfig.cisScr);
  while (!fields.empty() && fields.back() < 0) fields.pop_back();
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(5, fields.back());  // the cursor stayed in the field
}

// ---- Leaving a form ---------------------------------------------------------

// Every form is left the same way: a completed form asks in the same window
// before it saves; N goes back into it with the edit kept, Y saves qrv.cnf
// with the user's own lines where they stood; Escape leaves the settings
// and the file as they were.
TEST_F(ShellTest, EveryFormAsksTheSameWayBeforeSaving) {
  std::filesystem::create_directories("ms");
  dir_.Write("ms/MASTER", std::string(53, '\0'));
  const std::string userFile =
      "; my settings\r\n"
      "MODEMPORT = 2\r\n"
      "CISBAUD = 2400\r\n"
      "# end\r\n";
  auto menu = [](char entry) {
    return [entry](const std::vector<int>& keys) {
      Type(Join({{'s', entry}, keys}));
      uitest::SetupOnlyActions actions;
      ui::RunMainMenu(actions);
    };
  };
  auto direct = [](void (*form)()) {
    return [form](const std::vector<int>& keys) {
      Type(keys);
      form();
    };
  };
  struct Case {
    const char* form;
    std::function<void(const std::vector<int>&)> open;
    std::vector<int> edit;  // from the first field
    int question;
    std::function<std::string()> value;  // the setting edited
    const char* before;
    const char* after;
  } cases[] = {
      {"Update Options", direct(ui::EditUpdateOptions), Chars("NEW.CAP"), 40227,
       [] { return std::string(core::gConfig.rawQuoteFile); }, "*.CIS", "NEW.CAP"},
      {"Compuserve Setup", menu('c'), Chars("70000,1"), 40227, [] { return std::string(core::gConfig.cisUserId); },
       "76543,210", "70000,1"},
      {"GEnie Setup", menu('g'), Chars("XJT9"), 40227, [] { return std::string(core::gConfig.genUserId); }, "XJT12345",
       "XJT9"},
      {"Modem Port", direct(ui::EditModemPort), {'3'}, 40227, [] { return std::string(core::gConfig.modemPort); }, "2",
       "3"},
      {"Data Directories", direct(ui::EditDataDirectories), Chars("ms"), 37890,
       [] { return std::string(core::gConfig.dataDir[0]); }, "", "ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    auto start = [&] {
      core::ResetConfig();
      Set(core::gConfig.rawQuoteFile, "*.CIS");
      Set(core::gConfig.cisUserId, "76543,210");
      Set(core::gConfig.genUserId, "XJT12345");
      Set(core::gConfig.modemPort, "2");
      dir_.Write("qrv.cnf", userFile);
    };
    std::vector<kit::Cell> asked;
    kit::testing::SetKeyWaitHook([&] {
      if (kit::RowText(16).find(core::MessageText(c.question)) == 46) asked.push_back(kit::CellAt(16, 46));
    });

    // Escape after a No: nothing changed, nothing written.
    start();
    c.open(Join({c.edit, {kit::kKeyCtrlEnter, 'n', kit::kKeyEsc}}));
    EXPECT_EQ(1u, asked.size());
    EXPECT_EQ(c.before, c.value());
    EXPECT_EQ(userFile, Config());

    // No goes back with the edit kept; Yes saves it.
    asked.clear();
    start();
    c.open(Join({c.edit, {kit::kKeyCtrlEnter, 'n', kit::kKeyCtrlEnter, 'y'}}));
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(0x0F, asked[0].attr);  // the question's window, rows 14 to 18, columns 44 to 77
    EXPECT_EQ(c.after, c.value());
    const std::string saved = Config();
    EXPECT_EQ(0u, saved.find("; my settings\r\nMODEMPORT = ")) << saved;
    EXPECT_NE(std::string::npos, saved.find(" \r\nCISBAUD = 2400\r\n# end\r\n")) << saved;
    core::Config kept = core::gConfig;
    EXPECT_EQ(c.after, (core::gConfig = ReadBack(), c.value()));
    core::gConfig = kept;
    EXPECT_EQ(0600, ConfigMode());
  }
}

// ---- Modem port -------------------------------------------------------------

TEST_F(ShellTest, TheModemPortFormTakesOnlyItsCharacters) {
  std::vector<std::string> first;
  kit::Cell title{};
  kit::testing::SetKeyWaitHook([&] {
    if (first.empty()) {
      first = kit::testing::ScreenText();
      title = kit::CellAt(9, 30);
    }
  });
  int bells = kit::testing::BellCount();
  Type({'5', '2', kit::kKeyTab, 'x', 'p', kit::kKeyEnter, 'y'});
  ui::EditModemPort();
  EXPECT_STREQ("2", core::gConfig.modemPort);
  EXPECT_STREQ("P", core::gConfig.dialType);
  EXPECT_EQ(2, kit::testing::BellCount() - bells);  // 5 and x refused
  EXPECT_STREQ("P", ReadBack().dialType);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(std::string::npos, first[9].find("Modem and Phone Type"));
  EXPECT_EQ(0x71, title.attr & 0xFF);
  EXPECT_EQ(20u, first[11].find("Communications Port ---"));
  EXPECT_EQ(28u, first[12].find("(1 to 4)"));
  EXPECT_EQ(20u, first[14].find("Pulse or Tone (P or T)"));

  // Escape keeps the values as they were and writes nothing.
  std::remove("qrv.cnf");
  Type({'3', kit::kKeyEsc});
  ui::EditModemPort();
  EXPECT_STREQ("2", core::gConfig.modemPort);
  EXPECT_FALSE(std::filesystem::exists("qrv.cnf"));
}

}  // namespace

// ---- Web Quotes ---------------------------------------------------------------

// The address is typed whole (past its field), the key never shows, and
// both reach the file readable by its owner only.
TEST_F(ShellTest, WebQuotesSetupKeepsTheAddressWholeAndTheKeyMasked) {
  const std::string url = "https://quotes.example.com/daily.csv?s={symbol}&d1={from}&d2={to}&apikey={key}";
  Type(Join({Chars(url), {kit::kKeyTab}, Chars("STOOQ"), {kit::kKeyTab}, Chars("Sup3rSecret"), {kit::kKeyTab},
             Chars("downloads"), {kit::kKeyTab}, Chars("250"), {kit::kKeyTab}, Chars("20"), {kit::kKeyCtrlEnter, 'y'}}));
  ui::EditWebSetup();
  const core::Config& c = core::gConfig;
  EXPECT_EQ(url, c.webUrl);
  EXPECT_STREQ("STOOQ", c.webFormat);
  EXPECT_STREQ("Sup3rSecret", c.webKey);
  EXPECT_STREQ("downloads", c.webDir);
  EXPECT_EQ(250, c.webDelay);
  EXPECT_EQ(20, c.webYears);
  core::Config f = ReadBack();
  EXPECT_EQ(url, f.webUrl);
  EXPECT_STREQ("Sup3rSecret", f.webKey);
  EXPECT_EQ(250, f.webDelay);
  EXPECT_EQ(0600, ConfigMode());
  ASSERT_FALSE(screens_.empty());
  EXPECT_TRUE(Shown("Web Quotes Setup"));
  EXPECT_FALSE(Shown("Sup3r")) << "the key was shown";
  EXPECT_TRUE(Shown("***********"));

  // Escape leaves everything as it was.
  const std::string before = Config();
  Type(Join({Chars("http://other/"), {kit::kKeyEsc}}));
  ui::EditWebSetup();
  EXPECT_EQ(url, core::gConfig.webUrl);
  EXPECT_EQ(before, Config());
}
