// Data-entry forms on the memory back end with scripted keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit/form.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"

namespace {

using kit::FormDesc;
using kit::FormField;

// Written by the validation and before-field actions, which are plain functions and cannot reach a
// test's locals. The tests compare the whole list, so it checks the order of the calls as well as
// their number.
std::vector<std::string> gLog;

// Opens a window whose interior starts at screen row 4, column 1, and lets the tests play a queued
// key script through RunForm. Results are read from the return value, the buffers and gLog; what
// the screen showed in between is caught by a hook that runs before each key is read.
class KitForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
    kit::OpenWindow(3, 0, 20, 79, kit::kSingle, 0x17, 0x1B);
    gLog.clear();
  }
  void TearDown() override {
    kit::testing::SetKeyWaitHook(nullptr);
    // The provider in the F1 test reaches a local vector through a static pointer, and that vector
    // is gone once the test body ends.
    kit::SetHelpProvider(nullptr);
    kit::Shutdown();
  }
  static std::vector<int> Keys(const std::string& text) {
    std::vector<int> k;
    // Going through unsigned char keeps characters above 0x7F positive where char is signed.
    for (char c : text) k.push_back(static_cast<unsigned char>(c));
    return k;
  }
  static FormField Field(char* buf, int size, const char* mask, unsigned options = 0, int row = 0) {
    // Column 29 appears as screen column 30, and field row r as screen row 4 + r. The form edits
    // the caller's buffer through this pointer, so the buffer must outlive RunForm; its size
    // includes the terminating zero.
    return FormField{nullptr, 0, 0, row, 29, buf, size, mask, options, nullptr, nullptr, 0, 0, nullptr};
  }
  static FormDesc Form(const FormField* fields, int count, const int* endKeys = nullptr) {
    // The colours are for labels, for fields at rest and for the field being edited, in that
    // order.
    return FormDesc{fields, count, 0x1F, 0x70, 0x0E, endKeys};
  }
};

TEST_F(KitForm, EachMaskRefusesUpperCasesAndStores) {
  // A refused character rings the bell, stores nothing and leaves the position where it was. So
  // "-12a3" in "99999" gives "-123" with one bell, while in "1-2" the sign is refused because it
  // is not in the first position. Capitals are made before storing when the option asks for them.
  struct Case {
    const char* mask;
    unsigned options;
    const char* typed;
    const char* stored;
    int refused;  // bells
  } cases[] = {
      {"???", 0, "a b", "a b", 0},
      {"****", 0, "x y~", "x y~", 0},
      {"WWWWWWWWWWWW", kit::kFieldUpper, "c:/q*.cap", "C:/Q*.CAP", 0},
      {"WWWWWWWWWWWW", kit::kFieldUpper, "a;b c,=+<>|[]\"d", "ABCD", 11},
      {"FFFFFFFF", kit::kFieldUpper, "cis*?x", "CISX", 2},
      {"FFFFFFFF", 0, "Cis", "Cis", 0},
      {"99999", 0, "-12a3", "-123", 1},
      {"99999", 0, "1-2", "12", 1},
      {"99999", 0, "123456", "12345", 1},
      {"###", 0, "1a2 3", "123", 2},
      {"%%%%%", 0, "9 6x", "9 6", 1},
      {"Y", kit::kFieldUpper, "xy", "Y", 1},
      {"Y", kit::kFieldUpper, "n", "N", 0},
      {"Y", 0, "n", "n", 0},
      {"<1234>", 0, "53", "3", 1},
      {"<PpTt>", kit::kFieldUpper, "Xp", "P", 1},
      {"<PpTt>", kit::kFieldUpper, "t", "T", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " <- " + c.typed);
    // The buffer is wider than each of the masks, so it is the mask that ends the text: the sixth
    // digit in "99999" is refused.
    char buf[40] = "";
    FormField f = Field(buf, sizeof buf, c.mask, c.options);
    FormDesc d = Form(&f, 1);
    // The counter runs on from case to case, so the difference is compared.
    int bells = kit::testing::BellCount();
    kit::PushKeys(Keys(c.typed));
    kit::PushKey(kit::kKeyEnter);
    EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
    EXPECT_STREQ(buf, c.stored);
    EXPECT_EQ(kit::testing::BellCount() - bells, c.refused);
  }
}

TEST_F(KitForm, MaskRulesByPosition) {
  EXPECT_EQ(kit::MaskWidth("<1234>"), 1);
  // A set in angle brackets stands for one position: two digits, the set and the '#' make 4.
  // Inside a set the letter case counts, as the 'b' below shows.
  EXPECT_EQ(kit::MaskWidth("99<AB>#"), 4);
  EXPECT_TRUE(kit::MaskAllows("999", 0, '+'));
  EXPECT_FALSE(kit::MaskAllows("999", 1, '+'));
  EXPECT_TRUE(kit::MaskAllows("#<AB>", 1, 'B'));
  EXPECT_FALSE(kit::MaskAllows("#<AB>", 1, 'b'));
  EXPECT_FALSE(kit::MaskAllows("#", 1, '1'));  // beyond the mask
}

TEST_F(KitForm, MaskedFieldShowsSubstitutesAndFieldColours) {
  char user[22] = "OLDNAME";
  char pwd[36] = "";
  FormField f[] = {Field(user, sizeof user, "?????????????????????", kit::kFieldUpper, 1),
                   Field(pwd, sizeof pwd, "???????????????????????????????????",
                         kit::kFieldUpper | kit::kFieldMasked, 3)};
  f[0].label = "Your userid";
  f[0].labelRow = 1;
  f[0].labelCol = 1;
  FormDesc d = Form(f, 2);
  std::vector<std::string> rows;
  std::vector<kit::Cell> cells;
  // Each read overwrites the last copy, so what remains is the screen just before Ctrl-Enter, with
  // the six letters typed. Column 36 is the first cell behind them.
  kit::testing::SetKeyWaitHook([&] {
    rows = kit::testing::ScreenText();
    cells = {kit::CellAt(5, 2), kit::CellAt(5, 30), kit::CellAt(7, 30), kit::CellAt(7, 36)};
  });
  kit::PushKeys({kit::kKeyTab, 's', 'e', 'c', 'r', 'e', 't'});
  kit::PushKey(kit::kKeyCtrlEnter);
  EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
  EXPECT_STREQ(pwd, "SECRET");
  EXPECT_STREQ(user, "OLDNAME");
  // At the last read: the label, a plain field and the field being edited.
  EXPECT_EQ(rows[5].substr(2, 11), "Your userid");
  EXPECT_EQ(cells[0].attr, 0x1F);
  EXPECT_EQ(rows[5].substr(30, 8), "OLDNAME ");
  EXPECT_EQ(cells[1].attr, 0x70);
  // A star stands for each typed character, and the rest of the field stays blank. The buffer
  // holds the real text, in capitals.
  EXPECT_EQ(rows[7].substr(30, 8), "******  ");
  EXPECT_EQ(cells[2].attr, 0x0E);
  EXPECT_EQ(cells[3].ch, ' ');
  EXPECT_EQ(cells[3].attr, 0x0E);
  EXPECT_EQ(rows[7].find("SECRET"), std::string::npos);
}

TEST_F(KitForm, EditingKeys) {
  // The first character typed into a field replaces its text, unless a key such as Home or Right
  // came before it. After such a key it overwrites at the cursor, so Home and 'x' turn "ABC" into
  // "xBC", or it is inserted once Ins has been pressed.
  struct Case {
    const char* before;
    std::vector<int> keys;
    const char* after;
  } cases[] = {
      {"  50", {'7', '5'}, "75"},  // the first character typed replaces the text
      {"ABC", {kit::kKeyHome, 'x'}, "xBC"},
      {"ABC", {kit::kKeyEnd, 'D'}, "ABCD"},
      {"ABC", {kit::kKeyRight, kit::kKeyIns, 'x', kit::kKeyIns}, "AxBC"},
      {"ABCDE", {kit::kKeyRight, kit::kKeyRight, kit::kKeyCtrlEnd}, "AB"},
      {"ABCDE", {kit::kKeyRight, kit::kKeyCtrlK}, "A"},
      {"ABCDE", {kit::kKeyRight, kit::kKeyDel}, "ACDE"},
      {"ABCDE", {kit::kKeyEnd, kit::kKeyBackspace, kit::kKeyBackspace}, "ABC"},
      {"ABC", {kit::kKeyHome, kit::kKeyBackspace}, "ABC"},
      {"ABC", {kit::kKeyEnd, ' ', ' '}, "ABC"},  // trailing blanks are not stored
      {"ABC", {kit::kKeyHome, kit::kKeyCtrlEnd, '9', '6', '0', '0'}, "9600"},
      {"ABCDEFGH", {kit::kKeyIns, kit::kKeyHome, 'x', kit::kKeyIns}, "ABCDEFGH"},  // full: refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    // Eight mask positions and the terminating zero. "ABCDEFGH" therefore fills the field, and an
    // insertion has no room even though the cursor is at the start.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%s", c.before);
    FormField f = Field(buf, sizeof buf, "********");
    FormDesc d = Form(&f, 1);
    kit::PushKeys(c.keys);
    kit::PushKey(kit::kKeyEnter);
    EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
    EXPECT_STREQ(buf, c.after);
    // The cases that press Ins press it twice, and the mode can still be read after the form has
    // ended, so it must be off again here.
    EXPECT_FALSE(kit::InsertMode());
  }
}

TEST_F(KitForm, AFieldNarrowerThanItsTextKeepsTheTextUntilEdited) {
  char dir[45] = "/a/rather/long/directory/name/of/forty/four";
  FormField f = Field(dir, sizeof dir, "**********");
  FormDesc d = Form(&f, 1);
  // Enter alone leaves the field without an edit. The ten columns on show must not be written back
  // over the longer text.
  kit::PushKey(kit::kKeyEnter);
  kit::RunForm(d);
  EXPECT_STREQ(dir, "/a/rather/long/directory/name/of/forty/four");
  char small[3] = "12";  // a buffer smaller than the mask cuts the field
  FormField g = Field(small, sizeof small, "#####");
  FormDesc e = Form(&g, 1);
  // Three bytes hold two characters and the zero, so the '9' is refused although the mask has five
  // positions.
  kit::PushKeys({'7', '8', '9', kit::kKeyEnter});
  kit::RunForm(e);
  EXPECT_STREQ(small, "78");
}

// A result other than 0 refuses the text. Each call is logged, refused ones included, so the log
// shows how often the form asked.
int RefuseBad(char* text) {
  gLog.push_back(std::string("validate ") + text);
  return std::strcmp(text, "BAD") == 0 ? 1 : 0;
}
// Logs the field index as seen from inside the action: the form must have made the second field,
// number 1, current before it calls this.
void EnteredSecond() { gLog.push_back("second entered at " + std::to_string(kit::CurrentField())); }

TEST_F(KitForm, ARefusingValidationKeepsTheCursorInTheField) {
  char a[10] = "", b[10] = "";
  FormField f[] = {Field(a, sizeof a, "FFFFFFFF", kit::kFieldUpper, 0), Field(b, sizeof b, "FFFFFFFF", 0, 2)};
  f[0].validate = RefuseBad;
  f[1].before = EnteredSecond;
  FormDesc d = Form(f, 2);
  // The letters reach the validation as "BAD" because the field makes capitals. The second field's
  // action runs once "OK" has passed, and not on the two refused attempts. The last Ctrl-Enter
  // adds no entry, since the second field has no validation.
  kit::PushKeys({'b', 'a', 'd', kit::kKeyTab, kit::kKeyCtrlEnter, 'X', kit::kKeyHome,
                 kit::kKeyCtrlEnd, 'o', 'k', kit::kKeyTab, 'z', kit::kKeyCtrlEnter});
  EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
  EXPECT_STREQ(a, "OK");
  EXPECT_STREQ(b, "z");
  // Tab and Ctrl-Enter were both refused on "BAD"; the X then went into the
  // first field and Home, Ctrl-End cleared it.
  std::vector<std::string> want = {"validate BAD", "validate BAD", "validate OK",
                                   "second entered at 1"};
  EXPECT_EQ(gLog, want);
}

// A validation that writes its buffer: it gets the buffer itself.
int TidyPath(char* text) {
  size_t n = std::strlen(text);
  // The length test keeps an empty text from being indexed at -1. One trailing slash is removed,
  // and the 0 returned accepts the result.
  if (n > 0 && text[n - 1] == '/') text[n - 1] = '\0';
  return 0;
}

TEST_F(KitForm, TextAValidationWroteIntoItsBufferIsWhatTheFieldShowsAndEdits) {
  char dir[12] = "", other[4] = "";
  FormField f[] = {Field(dir, sizeof dir, "WWWWWWWWWWW", 0, 0), Field(other, sizeof other, "???", 0, 1)};
  f[0].validate = TidyPath;
  FormDesc d = Form(f, 2);
  std::vector<std::string> rows;
  kit::testing::SetKeyWaitHook([&] { rows = kit::testing::ScreenText(); });
  // Tab runs the validation, which shortens "/q/" to "/q". Back in the field, End puts the cursor
  // behind the 'q' and the 'x' gives "/qx". A form that went on with its own earlier copy would
  // end with "/q/x".
  kit::PushKeys({'/', 'q', '/', kit::kKeyTab, kit::kKeyShiftTab, kit::kKeyEnd, 'x'});
  kit::PushKey(kit::kKeyCtrlEnter);
  EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
  EXPECT_STREQ(dir, "/qx");
  EXPECT_EQ(rows[4].substr(30, 4), "/qx ");
}

TEST_F(KitForm, EnterMovesOnAndCompletesInTheLastFieldEscapeGivesTheTextsBack) {
  char a[10] = "one", b[10] = "two";
  FormField f[] = {Field(a, sizeof a, "********", 0, 0), Field(b, sizeof b, "********", 0, 1)};
  FormDesc d = Form(f, 2);
  kit::PushKeys({'x', kit::kKeyEnter, 'y', kit::kKeyEnter});
  EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
  EXPECT_STREQ(a, "x");
  EXPECT_STREQ(b, "y");
  // Esc also undoes the 'p', although Tab had already left that field: the texts go back to what
  // they were when this run of the form started.
  kit::PushKeys({'p', kit::kKeyTab, 'q', kit::kKeyEsc});
  EXPECT_EQ(kit::RunForm(d), kit::kFormEscaped);
  EXPECT_STREQ(a, "x");
  EXPECT_STREQ(b, "y");
  EXPECT_EQ(kit::RowText(4).substr(30, 8), "x       ");  // shown as it is again
  // Both keys accept the form from the first of the two fields, where Enter would just move on.
  for (int accept : {kit::kKeyCtrlEnter, kit::kKeyF10}) {
    kit::PushKeys({'m', accept});
    EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
    EXPECT_STREQ(a, "m");
  }
  // Tab in the last field wraps to the first; Shift-Tab in the first to the last.
  kit::PushKeys({kit::kKeyShiftTab, 'L', kit::kKeyTab, 'F', kit::kKeyCtrlEnter});
  kit::RunForm(d);
  EXPECT_STREQ(a, "F");
  EXPECT_STREQ(b, "L");
}

TEST_F(KitForm, FurtherEndKeysCompleteTheFormAndAreReturned) {
  char name[17] = "IBM", dir[3] = "1";
  FormField f[] = {Field(name, sizeof name, "????????????????", 0, 3), Field(dir, sizeof dir, "99", 0, 4)};
  // No count is passed with the list; the 0 marks its end. RunForm returns the key that was
  // pressed, and what was typed before it is stored as with an ordinary accept.
  static const int kEnd[] = {kit::AltKey('s'), kit::kKeyCtrlC, 0};
  FormDesc d = Form(f, 2, kEnd);
  kit::PushKeys({'X', kit::AltKey('s')});
  EXPECT_EQ(kit::RunForm(d), kit::AltKey('s'));
  EXPECT_STREQ(name, "X");
  kit::PushKeys({kit::kKeyTab, '2', kit::kKeyCtrlC});
  EXPECT_EQ(kit::RunForm(d), kit::kKeyCtrlC);
  EXPECT_STREQ(dir, "2");
}

// A before-field action that picks a value and types it in, moving on in
// the direction the field was entered, as the line speed pick does.
void PickSpeed() {
  gLog.push_back("speed entered " + std::string(kit::FieldEnteredForwards() ? "forwards" : "backwards") +
                 " holding '" + kit::CurrentFieldText() + "'");
  // Home and Ctrl-End empty the field before the new digits go in. The last key leaves the field
  // in the direction it was entered; always using Tab would send a user who came backwards
  // forwards again.
  std::vector<int> keys = {kit::kKeyHome, kit::kKeyCtrlEnd, '9', '6', '0', '0'};
  keys.push_back(kit::FieldEnteredForwards() ? kit::kKeyTab : kit::kKeyShiftTab);
  kit::PushKeys(keys);
}
void EnteredInit() { gLog.push_back("init entered"); }
void EnteredScript() { gLog.push_back("script entered"); }

TEST_F(KitForm, KeysPushedByABeforeFieldActionMoveOnForwardsOrBackwards) {
  char init[36] = "", speed[6] = "2400", script[9] = "";
  FormField f[] = {Field(init, sizeof init, "???????????????????????????????????", 0, 7),
                   Field(speed, sizeof speed, "%%%%%", kit::kFieldUpper, 9),
                   Field(script, sizeof script, "FFFFFFFF", kit::kFieldUpper, 11)};
  f[0].before = EnteredInit;
  f[1].before = PickSpeed;
  f[2].before = EnteredScript;
  FormDesc d = Form(f, 3);
  // These keys are typed, not pushed, so they wait behind the ones PickSpeed pushes. Tab enters
  // the speed field, the pushed keys fill it and move on, and then Ctrl-Enter is read in the
  // script field.
  kit::testing::TypeKeys({kit::kKeyTab, kit::kKeyCtrlEnter});
  EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
  EXPECT_STREQ(speed, "9600");
  std::vector<std::string> forwards = {"init entered", "speed entered forwards holding '2400'",
                                       "script entered"};
  EXPECT_EQ(gLog, forwards);

  gLog.clear();
  // A different speed makes sure that the "9600" checked below comes from the second run.
  std::snprintf(speed, sizeof speed, "300");
  kit::testing::TypeKeys({kit::kKeyShiftTab, kit::kKeyCtrlEnter});
  // The run starts in field 2, the script, so Shift-Tab enters the speed field from behind and the
  // pushed Shift-Tab goes on to the first field.
  EXPECT_EQ(kit::RunForm(d, 2), kit::kFormAccepted);
  EXPECT_STREQ(speed, "9600");
  std::vector<std::string> backwards = {"script entered", "speed entered backwards holding '300'",
                                        "init entered"};
  EXPECT_EQ(gLog, backwards);
}

TEST_F(KitForm, F1ShowsTheFieldsHelpTopicInTheHelpWindow) {
  // The provider is a lambda without captures, so it finds the local vector through this static
  // pointer, which is set anew on each run of the test.
  static std::vector<int>* topics = nullptr;
  std::vector<int> seen;
  topics = &seen;
  kit::SetHelpProvider([](int topic, std::string& title, std::vector<std::string>& lines) {
    topics->push_back(topic);
    if (topic != 9) return false;
    title = "Raw Quote Input File";
    lines = {"The capture file to convert.", "Wildcards are allowed."};
    return true;
  });
  char raw[46] = "", fmt[2] = "";
  FormField f[] = {Field(raw, sizeof raw, "WWWWWWWWWW", kit::kFieldUpper, 0),
                   Field(fmt, sizeof fmt, "#", 0, 4)};
  f[0].helpTopic = 9;
  f[1].helpTopic = 17;
  FormDesc d = Form(f, 2);
  std::vector<std::vector<std::string>> screens;
  std::vector<kit::Cell> corners;
  // Entry i is the screen before key i, counted from 0. The Esc keys are numbers 2 and 6, so
  // screens[2] and screens[6] show the help window. Two corners are stored per read, which makes
  // corners[4] and corners[5] those of read 2.
  kit::testing::SetKeyWaitHook([&] {
    screens.push_back(kit::testing::ScreenText());
    corners.push_back(kit::CellAt(5, 2));
    corners.push_back(kit::CellAt(23, 77));
  });
  kit::PushKeys({'a', kit::kKeyF1, kit::kKeyEsc, 'b', kit::kKeyTab, kit::kKeyF1, kit::kKeyEsc,
                 kit::kKeyCtrlEnter});
  kit::RunForm(d);
  EXPECT_EQ(seen, (std::vector<int>{9, 17}));
  // The 'b' is added behind the 'a'. Had the field been entered afresh after the help window, 'b'
  // would have replaced the text.
  EXPECT_STREQ(raw, "AB");  // the form goes on where it was
  ASSERT_GE(screens.size(), 3u);
  EXPECT_NE(screens[2][5].find("Raw Quote Input File"), std::string::npos);
  EXPECT_NE(screens[2][6].find("The capture file to convert."), std::string::npos);
  EXPECT_EQ(corners[4].ch, 0xC9);
  EXPECT_EQ(corners[5].ch, 0xBC);
  // A topic the file lacks shows the kit's keys, with both Ctrl-Enter bindings.
  std::string keysHelp;
  for (const auto& row : screens[6]) keysHelp += row;
  EXPECT_NE(keysHelp.find("Ctrl-Enter or Ctrl-J"), std::string::npos);
}

// Stands in for the help window: it fills in the field by pushing keys that empty it and enter
// '2'. The test types its own keys, so its Enter is read after these.
void DirectoryHelp() { kit::PushKeys({kit::kKeyHome, kit::kKeyCtrlEnd, '2'}); }

TEST_F(KitForm, AFieldsHelpActionTakesTheHelpKey) {
  char name[17] = "IBM", dir[3] = "1";
  FormField f[] = {Field(name, sizeof name, "????????????????", 0, 3), Field(dir, sizeof dir, "99", 0, 4)};
  f[1].help = DirectoryHelp;
  FormDesc d = Form(f, 2);
  kit::testing::TypeKeys({kit::kKeyTab, kit::kKeyF1, kit::kKeyEnter});
  EXPECT_EQ(kit::RunForm(d), kit::kFormAccepted);
  EXPECT_STREQ(dir, "2");
}

TEST_F(KitForm, AFieldsHotKeyMovesTheCursorToIt) {
  char a[10] = "", b[10] = "", c[10] = "";
  FormField f[] = {Field(a, sizeof a, "*****", 0, 0), Field(b, sizeof b, "*****", 0, 1),
                   Field(c, sizeof c, "*****", 0, 2)};
  f[0].hotKey = kit::AltKey('r');
  FormDesc d = Form(f, 3);
  // Alt-R is pressed in the third field and goes straight to the first. The 'c' typed before the
  // jump has to be stored as it would be on Tab.
  kit::PushKeys({kit::kKeyTab, kit::kKeyTab, 'c', kit::AltKey('r'), 'a', kit::kKeyCtrlEnter});
  kit::RunForm(d);
  EXPECT_STREQ(a, "a");
  EXPECT_STREQ(c, "c");
}

// Rows 0 to 8 overlap the form's window, which starts at row 3, and the cursor is left hidden, so
// the form's cells and cursor both have to be restored after it.
void ProgramHotKey() {
  kit::WindowId w = kit::OpenWindow(0, 0, 8, 50, kit::kDouble, 0x1F, 0x1E);
  kit::PrintAt(0, 0, "heap display over the form");
  kit::ShowCursor(false);
  kit::ReadKey();
  kit::CloseWindow(w);
}

TEST_F(KitForm, AHotKeyWindowAboveAFormLeavesTheFormAsItWas) {
  kit::BindHotKey(kit::AltKey('h'), ProgramHotKey);
  char a[10] = "", b[10] = "";
  FormField f[] = {Field(a, sizeof a, "*****", 0, 0), Field(b, sizeof b, "*****", 0, 1)};
  FormDesc d = Form(f, 2);
  std::vector<std::vector<std::string>> screens;
  std::vector<std::vector<kit::Cell>> cells;
  std::vector<std::pair<int, int>> cursors;
  kit::testing::SetKeyWaitHook([&] {
    screens.push_back(kit::testing::ScreenText());
    // ScreenText is compared for characters; the cells are kept as well because a lost colour
    // would not show there.
    std::vector<kit::Cell> g;
    for (int r = 0; r < 25; ++r)
      for (int col = 0; col < 80; ++col) g.push_back(kit::CellAt(r, col));
    cells.push_back(g);
    int row, col;
    kit::ScreenCursor(row, col);
    cursors.emplace_back(row, col);
  });
  kit::PushKeys({kit::kKeyTab, 'x', kit::AltKey('h'), kit::kKeyEsc, 'y', kit::kKeyCtrlEnter});
  kit::RunForm(d);
  EXPECT_STREQ(b, "xy");
  // Reads: Tab, x, Alt-H, Esc (inside the hot key), y, Ctrl-Enter.
  ASSERT_EQ(screens.size(), 6u);
  EXPECT_NE(screens[3][1].find("heap display over the form"), std::string::npos);
  // Compares the screen before Alt-H with the one before 'y'. The stored "xy" adds that the form
  // did not treat the field as newly entered, for then 'y' would have replaced the 'x'.
  EXPECT_EQ(screens[4], screens[2]);
  for (size_t i = 0; i < cells[2].size(); ++i) {
    EXPECT_EQ(cells[4][i].ch, cells[2][i].ch);
    EXPECT_EQ(cells[4][i].attr, cells[2][i].attr);
  }
  EXPECT_EQ(cursors[4], cursors[2]);
  EXPECT_TRUE(kit::CursorVisible());
}

TEST_F(KitForm, TheViewOfAScrollingWindowFollowsTheCursor) {
  kit::WindowId w = kit::OpenScrollWindow(3, 0, 19, 79, kit::kSingle, 0x1E, 0x1F, 100);
  ASSERT_NE(w, kit::kNoWindow);
  static char dirs[50][45];
  // The array is static, so when the tests are repeated in one process it would still hold the "Z"
  // of the run before.
  std::memset(dirs, 0, sizeof dirs);
  std::vector<FormField> fields;
  for (int n = 1; n <= 50; ++n) {
    FormField f{nullptr, n, 3, n, 26, dirs[n - 1], 45, "****************************************",
                kit::kFieldUpper, nullptr, nullptr, 2, 0, nullptr};
    fields.push_back(f);
  }
  FormDesc d{fields.data(), 50, 0x1F, 0x1F, 0x0F, nullptr};
  std::vector<int> views;
  kit::testing::SetKeyWaitHook([&] { views.push_back(kit::ViewRow()); });
  // PgDn goes to the last field, on row 50, and PgUp back to the first, on row 1. The view moves
  // no further than needed each time, so it ends with row 1 at the top and not at row 0, where it
  // began.
  kit::PushKeys({kit::kKeyPgDn, 'z', kit::kKeyPgUp, kit::kKeyCtrlEnter});
  kit::RunForm(d);
  EXPECT_STREQ(dirs[49], "Z");
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(views[0], 0);
  EXPECT_EQ(views[1], 50 - 15 + 1);  // row 50 is the view's last of 15
  EXPECT_EQ(views[3], 1);            // back up to row 1, the first field
}

}  // namespace
