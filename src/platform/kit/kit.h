// The window kit: a screen of cells (a code page 437 character and an
// attribute byte each) the size of the terminal, a stack of windows drawn
// into it, and the keyboard.
//
// All drawing goes into the cell grid; only the terminal back end turns
// cells into escape codes. The memory back end keeps the grid for tests to
// read and takes its keys from PushKeys; the headless back end (standard
// output is no terminal) has no key ever waiting and answers every wait at
// once. Coordinates are rows and columns from 0; window coordinates are
// inside the border.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/keys.h"

namespace kit {

enum class Backend { Terminal, Headless, Memory };

// Brings the kit up. Terminal and Headless take the size of the terminal
// (80 x 25 when there is none); Memory uses the size given.
bool Init(Backend backend, int rows = 25, int cols = 80);
void Shutdown();  // closes every window, restores the terminal
bool IsUp();
Backend CurrentBackend();
bool IsHeadless();  // no screen a person sees: console text goes to stdout
int ScreenRows();
int ScreenCols();

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};
Cell CellAt(int row, int col);         // screen coordinates
std::string RowText(int row);          // the characters of a screen row
void Refresh();                        // bring the terminal up to date

// Border styles.
enum BorderStyle { kNoBorder = -1, kSingle = 0, kDouble = 1, kSingleTopDouble = 2, kDoubleTopSingle = 3, kSolid = 4 };

using WindowId = int;  // 0 is no window
constexpr WindowId kNoWindow = 0;

// Opens a window over the screen rectangle (border included) and makes it
// active. What it covers comes back when it closes.
WindowId OpenWindow(int top, int left, int bottom, int right, int border, uint8_t borderAttr,
                    uint8_t textAttr, bool shadow = false);
// Title on the top border, centred.
void SetTitle(WindowId w, const std::string& title, uint8_t attr);
// A text on the bottom border, centred (how to go on, in a box).
void SetFooter(WindowId w, const std::string& text, uint8_t attr);
void CloseWindow(WindowId w);
void CloseAllWindows();
WindowId ActiveWindow();
bool Activate(WindowId w);  // false for a window that is not open
bool IsOpen(WindowId w);

// Drawing in the active window.
uint8_t TextAttr();             // the active window's text attribute
void SetTextAttr(uint8_t attr);
int WindowRows();               // interior size of the active window
int WindowCols();
void Clear();                               // whole interior, cursor home
void GotoXY(int row, int col);
int CursorRow();
int CursorCol();
void PrintAt(int row, int col, const std::string& text);          // text attribute
void PrintAt(int row, int col, uint8_t attr, const std::string& text);
void PrintCentred(int row, uint8_t attr, const std::string& text);
// Teletype output at the cursor: "\n" moves down a row (scrolling at the
// bottom), "\r" to column 0, "\b" back one, "\a" rings the bell, "\t" to
// the next multiple of 8; long lines wrap. Any other control character is
// shown in caret form ("^[" for ESC), never acted on.
void Teletype(const std::string& text);
// The same for a text whose controls other than line feed, carriage
// return, tab and bell are shown already (platform::kLineControls: the run
// console's lines): a run without a screen writes it without looking for
// controls to show again.
void TeletypeShown(const std::string& text);
void ClearEol();                            // from the cursor to the row's end
void ShowCursor(bool on);

// Keys. Every read serves the program-wide hot keys first (BindHotKey).
bool KeyWaiting();
int ReadKey();                     // waits; Escape when none can ever come
int ReadKeyTimeout(uint32_t ticks);  // kKeyNone after `ticks` clock ticks
void FlushKeys();
void PushKeys(const std::vector<int>& keys);  // read before anything typed
void PushKey(int key);
using HotKeyAction = void (*)();
void BindHotKey(int key, HotKeyAction action);

// Yes/no reader: 'Y' or 'N' (either case); Escape ends the wait and counts
// as neither (returns 0). Enter counts as `enterAs` when it is 'Y' or 'N'.
char ReadYesNo(char enterAs = 0);

// Message boxes. Headless, their texts go to standard error as lines.
// An error pop-up near the cursor that waits for a key.
void ErrorPopup(const std::string& text);
// A box with the text that closes on a key, or after `ticks` clock ticks
// when ticks is not 0.
void MessageBox(const std::string& text, uint32_t ticks = 0);


// ---------------------------------------------------------------------------
// What the widgets and the shell build on.
//
// Notes on the calls above: Activate leaves the stacking order alone (a
// covered window stays covered where it is covered) and Activate(kNoWindow)
// makes the screen itself active; closing the active window makes the
// topmost one left active; CloseAllWindows also shows the cursor again.
// Windows may reach past the screen's edge (a layout for 25 rows on a
// 24-row terminal); what lies outside is not shown. Drawing shows on the
// terminal at once. FlushKeys drops keys typed ahead, never keys the program
// pushed.

// The kit's text for the last refusal of OpenWindow or OpenScrollWindow.
std::string LastError();

// A window whose interior shows part of a larger text area of `lines` rows
// and `columns` columns (0: the interior's width). Drawing, the cursor and
// teletype output use the area's coordinates; the view starts at its top
// left and moves only by ScrollTo, ScrollIntoView and ScrollLoop. Refused
// (kNoWindow, LastError) for an area above 32,767 rows or columns.
WindowId OpenScrollWindow(int top, int left, int bottom, int right, int border,
                          uint8_t borderAttr, uint8_t textAttr, int lines, bool shadow = false,
                          int columns = 0);
// The view of the active window: its first shown row and column of the area
// and how many rows and columns the interior shows.
void ScrollTo(int row, int col);
int ViewRow();
int ViewCol();
int ViewRows();
int ViewCols();
// Moves the view as little as needed for the position to be shown.
void ScrollIntoView(int row, int col);
// The viewer's key loop over the active window: Up/Down a row, Left/Right a
// column, PgUp/PgDn a view height, Ctrl-Left/Ctrl-Right (or Tab/Shift-Tab) a
// view width, Home to column 0 and then row 0, End to the last column and
// then the last view height of rows, Ctrl-PgUp (or Ctrl-Home) to the top
// left, Ctrl-PgDn (or Ctrl-End) to the last view height. Any other key ends
// the loop and is returned.
int ScrollLoop();

// Fills the active window's whole area with one character.
void Fill(uint8_t ch, uint8_t attr);
// A line of `length` single horizontal box characters.
void HorizontalLine(int row, int col, int length, uint8_t attr);
// One cell in the active window; the cursor does not move.
void PutChar(int row, int col, uint8_t ch, uint8_t attr);
bool CursorVisible();
// Where the active window's cursor is on the screen.
void ScreenCursor(int& row, int& col);
// Insert or overtype in form fields; Ins toggles it, program-wide.
bool InsertMode();
void SetInsertMode(bool on);

// The terminal is raw, so Ctrl-C arrives as the key kKeyCtrlC rather than
// as a signal; the hook runs whenever that key is typed at the terminal
// (before a reader sees it), as an interrupt handler would.
void SetInterruptKeyHook(HotKeyAction hook);
void UnbindHotKey(int key);

// A text for the help window listing the kit's keys, with the second
// bindings of keys a terminal may not tell apart.
std::vector<std::string> KeyHelpText();

}  // namespace kit
