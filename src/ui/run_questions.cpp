/*
 * Asks an update run's two questions through the kit's forms and hands the answers back as text.
 * Each function opens a window, runs its form, closes the window, makes the earlier window active
 * again and then turns the ending key into a result. The new-security form and its help share
 * file-level buffers and a pointer to the current question, so one such question can be asked at a
 * time.
 */
#include "ui/run_questions.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/console.h"
#include "platform/kit/form.h"
#include "platform/kit/keys.h"
#include "platform/kit/kit.h"
#include "platform/kit/picklist.h"

namespace ui {
namespace {

// The typed field holds this many characters plus the closing null; its mask has the same length.
constexpr size_t kMaxTypedSymbol = 15;

// The field buffers of the new-security form, which the directory field's
// help writes into, and the question being asked, whose directories the
// help lists (the kit's field actions take no argument).
char gNameField[17];
// Two digits and the closing null, matching the "##" mask.
char gDirField[3];
// Set only while the form runs; PickDirectory does nothing when it is null.
const core::NewSecurityQuestion* gAsking = nullptr;

// The directory field's help: the open directories that can take one more.
void PickDirectory() {
  if (!gAsking || !gAsking->directories) return;
  std::vector<std::string> lines;
  std::vector<int> numbers;
  // The two lists grow together, so the index picked in `lines` finds the directory's number in
  // `numbers`.
  for (const core::DirectoryChoice& choice : gAsking->directories()) {
    lines.push_back(choice.line);
    numbers.push_back(choice.number);
  }
  if (lines.empty()) return;
  kit::PickStyle style;
  int rows = kit::ScreenRows();
  // One row per line plus the border: three lines starting at row 10 end at row 14, and a long
  // list stops at the last screen row.
  int bottom = std::min(rows - 1, 10 + int(lines.size()) + 1);
  int chosen = kit::PickList(lines, 10, 4, bottom, 73, style);
  if (chosen < 0) return;
  std::string text = std::to_string(numbers[size_t(chosen)]);
  // Typed into the field as the user would: clear it, then the number.
  std::vector<int> keys = {kit::kKeyHome, kit::kKeyCtrlEnd};
  for (char c : text) keys.push_back(c);
  kit::PushKeys(keys);
}

}  // namespace

// The static field table points at the shared buffers, so both are refilled for each question. A
// name longer than 16 characters is cut, and the directory starts as "1".
core::NewSecurityAnswer AskNewSecurityOnScreen(const core::NewSecurityQuestion& question) {
  core::NewSecurityAnswer answer;
  std::snprintf(gNameField, sizeof gNameField, "%s", question.name.c_str());
  std::snprintf(gDirField, sizeof gDirField, "1");
  kit::WindowId before = kit::ActiveWindow();
  kit::WindowId w = kit::OpenWindow(0, 4, 8, 73, kit::kSingle, 0x1E, 0x1F);
  if (w == kit::kNoWindow) {
    answer.choice = core::NewSecurityChoice::kNotShown;
    return answer;
  }
  kit::SetTitle(w, question.title, 0x1E);
  kit::PrintAt(0, 4, question.line1);
  kit::PrintAt(1, 4, question.line2);
  kit::PrintAt(5, 20, "Press F1 for Help");
  static const kit::FormField fields[] = {
      {"Full Name", 3, 1, 3, 20, gNameField, int(sizeof gNameField), "****************", 0, nullptr, nullptr, 0,
       0, nullptr},
      {"Directory ", 4, 1, 4, 20, gDirField, int(sizeof gDirField), "##", 0, nullptr, nullptr, 0, 0,
       PickDirectory},
  };
  static const int endKeys[] = {kit::AltKey('s'), kit::kKeyCtrlC, 0};
  kit::FormDesc form{fields, 2, 0x1E, 0x1F, 0x70, endKeys};
  kit::Refresh();
  gAsking = &question;
  int key = kit::RunForm(form);
  gAsking = nullptr;
  kit::CloseWindow(w);
  if (before != kit::kNoWindow) kit::Activate(before);
  kit::Refresh();
  // Keys other than these three count as a completed form.
  if (key == kit::kFormEscaped) answer.choice = core::NewSecurityChoice::kEscaped;
  else if (key == kit::AltKey('s')) answer.choice = core::NewSecurityChoice::kSkipAll;
  else if (key == kit::kKeyCtrlC) answer.choice = core::NewSecurityChoice::kAbortRun;
  else answer.choice = core::NewSecurityChoice::kEntered;
  // The fields are copied whatever the choice was, so the caller must look at `choice` first. The
  // directory is still text, not a checked number.
  answer.name = gNameField;
  answer.directory = gDirField;
  return answer;
}

// Returns false, with `answer` left empty, on Escape or when the window can't be opened.
bool AskTypedSymbolOnScreen(std::string& answer) {
  answer.clear();
  static char field[kMaxTypedSymbol + 1];
  field[0] = '\0';
  static const kit::FormField fields[] = {
      {nullptr, 0, 0, 0, 0, field, int(sizeof field), "***************", kit::kFieldUpper, nullptr, nullptr, 0, 0,
       nullptr},
  };
  kit::FormDesc form{fields, 1, 0x07, 0x70, 0x70, nullptr};
  kit::WindowId before = kit::ActiveWindow();
  int row = kit::CursorRow();
  int col = kit::CursorCol();
  // A one-row window three rows below the cursor, held on the screen: with 25 rows, a cursor on
  // row 23 gives row 24.
  kit::WindowId w = kit::OpenWindow(std::min(row + 3, kit::ScreenRows() - 1), col,
                                    std::min(row + 3, kit::ScreenRows() - 1),
                                    std::min(col + 15, kit::ScreenCols() - 1), kit::kNoBorder, 0x07, 0x07);
  int key = w == kit::kNoWindow ? kit::kFormEscaped : kit::RunForm(form);
  if (w != kit::kNoWindow) kit::CloseWindow(w);
  if (before != kit::kNoWindow) kit::Activate(before);
  // Printed after the earlier window is active again, and on Escape too, so the question's line is
  // ended either way.
  core::ConsolePrint("\n");
  if (key == kit::kFormEscaped) return false;
  answer = field;
  return true;
}

}  // namespace ui
