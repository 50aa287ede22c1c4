// The cell grid, the window stack and the key reader.
//
// Every window keeps its own cells; the screen is composed from the desktop
// and the windows in stacking order whenever it is asked for, so closing a
// window (in any order) shows again exactly what it covered, and a window
// opened by a hot key leaves the windows below untouched.
#include "platform/kit/kit.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/dos.h"
#include "platform/kit/backend.h"
#include "platform/kit/cp437.h"
#include "platform/kit/testing.h"
#include "platform/text.h"
#include "platform/visible.h"

namespace kit {
namespace {

constexpr int kMaxArea = 32767;                  // rows or columns of a window's area
constexpr size_t kMaxCells = size_t(4) << 20;    // cells of one window's area
constexpr uint8_t kShadowAttr = 0x08;

// The bounds are screen coordinates, inclusive and counting the border; they may lie off the
// screen, as drawing is clipped. The area of rows by cols is separate and at least as large as the
// view inside the border. The cursor and view positions count in the area, not on the screen.
struct Window {
  WindowId id = kNoWindow;
  int top = 0, left = 0, bottom = 0, right = 0;
  int border = kNoBorder;
  uint8_t borderAttr = 0x07;
  uint8_t textAttr = 0x07;
  bool shadow = false;
  std::string title;
  uint8_t titleAttr = 0x07;
  std::string footer;
  uint8_t footerAttr = 0x07;
  int rows = 0, cols = 0;  // the area drawing addresses
  std::vector<Cell> cells;
  int usedRows = 0;        // one past the last row anything was written to
  int viewRow = 0, viewCol = 0;
  int curRow = 0, curCol = 0;
  bool wrapPending = false;  // the last column was written; wrap on the next character

  int Inset() const { return border == kNoBorder ? 0 : 1; }
  int ViewRows() const { return std::max(0, bottom - top + 1 - 2 * Inset()); }
  int ViewCols() const { return std::max(0, right - left + 1 - 2 * Inset()); }
  // Cells lie row after row and nothing is checked here: the caller must have clipped r and c to
  // the area.
  Cell& At(int r, int c) { return cells[size_t(r) * size_t(cols) + size_t(c)]; }
  // The mark grows until Clear sets it back to 0; ScrollLoop takes it as the end of the text.
  void Touch(int r) { usedRows = std::max(usedRows, r + 1); }
};

// The one state behind all functions of the kit. The active pointer owns nothing and must point
// into the stack or be null, so whoever removes a window also has to set it right. Compose clears
// dirty and Present clears stale: a screen read through CellAt can be composed and still not have
// been shown.
struct KitState {
  bool up = false;
  Backend kind = Backend::Memory;
  std::unique_ptr<detail::ScreenBackend> backend;
  int rows = 25, cols = 80;
  Window desktop;
  std::vector<std::unique_ptr<Window>> stack;  // bottom to top
  Window* active = nullptr;                    // nullptr: the desktop
  WindowId nextId = 1;
  std::vector<Cell> screen;
  bool dirty = true;  // the screen must be composed again
  bool stale = true;  // the back end has not been shown the latest state
  bool cursorOn = true;
  bool insertMode = false;
  std::deque<int> pushed;     // keys the program pushed
  std::deque<int> lookahead;  // keys typed, taken from the back end early
  std::vector<std::pair<int, HotKeyAction>> hotKeys;
  std::vector<int> serving;   // hot keys whose action is running
  HotKeyAction interruptHook = nullptr;
  std::string lastError;
  std::function<void()> waitHook;
  int bells = 0;
  int composed = 0;       // screens composed since Init
  int windowsOpened = 0;  // windows opened since Init
};

KitState& S() {
  static KitState state;
  return state;
}

// The reference lasts as long as that window stays open; fetch it again after anything that may
// run a hot key's action.
Window& Cur() {
  KitState& s = S();
  return s.active ? *s.active : s.desktop;
}

Window* Find(WindowId id) {
  for (auto& w : S().stack)
    if (w->id == id) return w.get();
  return nullptr;
}

// Lays out a new grid and copies the part both sizes share: going from 25 by 80 to 30 by 70 keeps
// 25 rows of 70 columns, and the rest gets default cells. The cursor is pulled inside the new
// edges.
void ResetDesktop(int rows, int cols) {
  Window& d = S().desktop;
  Window old = std::move(d);
  d = Window{};
  d.bottom = rows - 1;
  d.right = cols - 1;
  d.rows = rows;
  d.cols = cols;
  d.cells.assign(size_t(rows) * size_t(cols), Cell{});
  for (int r = 0; r < std::min(rows, old.rows); ++r)
    for (int c = 0; c < std::min(cols, old.cols); ++c) d.At(r, c) = old.At(r, c);
  d.curRow = std::min(old.curRow, rows - 1);
  d.curCol = std::min(old.curCol, cols - 1);
  // No old cells means the desktop is being set up for the first time, so it gets the default
  // colour; on a resize the program's colour stays.
  d.textAttr = old.cells.empty() ? 0x07 : old.textAttr;
}

// The border characters of a style: top, bottom, left, right, and the
// corners top-left, top-right, bottom-left, bottom-right.
struct BorderChars {
  uint8_t top, bottom, left, right, tl, tr, bl, br;
};

// The values are the box-drawing characters of code page 437. The single border and any unknown
// style share the default.
BorderChars BorderOf(int style) {
  switch (style) {
    case kDouble: return {0xCD, 0xCD, 0xBA, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
    case kSingleTopDouble: return {0xC4, 0xC4, 0xBA, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD};
    case kDoubleTopSingle: return {0xCD, 0xCD, 0xB3, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE};
    case kSolid: return {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
    default: return {0xC4, 0xC4, 0xB3, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
  }
}

// Cells off the screen are dropped, which is what lets a window hang over an edge.
void Put(int r, int c, Cell cell) {
  KitState& s = S();
  if (r < 0 || c < 0 || r >= s.rows || c >= s.cols) return;
  s.screen[size_t(r) * size_t(s.cols) + size_t(c)] = cell;
}

// Changes the colour and keeps the character, so the text below shows through the shadow.
void Darken(int r, int c) {
  KitState& s = S();
  if (r < 0 || c < 0 || r >= s.rows || c >= s.cols) return;
  s.screen[size_t(r) * size_t(s.cols) + size_t(c)].attr = kShadowAttr;
}

// Paints over what is already on the screen, in the order shadow, border, contents.
void DrawWindow(Window& w) {
  if (w.shadow) {
    // The shadow is two columns wide at the right and one row high below, shifted down by one and
    // right by two. A window from row 5, column 2 to row 23, column 77 darkens columns 78 and 79
    // in rows 6 to 24, and columns 4 to 77 in row 24.
    for (int r = w.top + 1; r <= w.bottom + 1; ++r) {
      Darken(r, w.right + 1);
      Darken(r, w.right + 2);
    }
    for (int c = w.left + 2; c <= w.right; ++c) Darken(w.bottom + 1, c);
  }
  int in = w.Inset();
  if (in) {
    BorderChars b = BorderOf(w.border);
    uint8_t a = w.borderAttr;
    Put(w.top, w.left, {b.tl, a});
    Put(w.top, w.right, {b.tr, a});
    Put(w.bottom, w.left, {b.bl, a});
    Put(w.bottom, w.right, {b.br, a});
    for (int c = w.left + 1; c < w.right; ++c) {
      Put(w.top, c, {b.top, a});
      Put(w.bottom, c, {b.bottom, a});
    }
    for (int r = w.top + 1; r < w.bottom; ++r) {
      Put(r, w.left, {b.left, a});
      Put(r, w.right, {b.right, a});
    }
    int room = w.right - w.left - 1;
    auto onBorder = [&](int row, const std::string& text, uint8_t attr) {
      if (text.empty() || room <= 0) return;
      int len = std::min<int>(room, int(text.size()));
      // Centres the text between the corners and cuts it to the room there. With borders at
      // columns 2 and 77 the room is 74, so a text of 10 characters starts at 3 + 32 = 35.
      int start = w.left + 1 + (room - len) / 2;
      for (int i = 0; i < len; ++i) Put(row, start + i, {static_cast<uint8_t>(text[size_t(i)]), attr});
    };
    onBorder(w.top, w.title, w.titleAttr);
    if (w.bottom > w.top) onBorder(w.bottom, w.footer, w.footerAttr);
  }
  int vr = w.ViewRows(), vc = w.ViewCols();
  for (int r = 0; r < vr; ++r) {
    int ar = w.viewRow + r;
    for (int c = 0; c < vc; ++c) {
      int ac = w.viewCol + c;
      Cell cell = (ar < w.rows && ac < w.cols) ? w.At(ar, ac) : Cell{' ', w.textAttr};
      Put(w.top + in + r, w.left + in + c, cell);
    }
  }
}

// Starts from a copy of the desktop, whose grid has the size of the screen, and lays the windows
// over it from bottom to top. While nothing has changed it returns at once, so reading every row
// of a screen composes it a single time.
void Compose() {
  KitState& s = S();
  if (!s.dirty) return;
  s.screen = s.desktop.cells;
  for (auto& w : s.stack) DrawWindow(*w);
  s.dirty = false;
  ++s.composed;
}

// Turns the cursor's place in the area into a screen position. With the top at 5, a border, the
// view at row 10 and the cursor at row 12, the screen row is 5 + 1 + 12 - 10 = 8. inView speaks of
// the window's view alone; the screen's edges are left to the caller.
void CursorOnScreen(int& row, int& col, bool& inView) {
  Window& w = Cur();
  int in = w.Inset();
  row = w.top + in + w.curRow - w.viewRow;
  col = w.left + in + w.curCol - w.viewCol;
  inView = w.curRow >= w.viewRow && w.curRow < w.viewRow + w.ViewRows() &&
           w.curCol >= w.viewCol && w.curCol < w.viewCol + w.ViewCols();
}

void Present() {
  KitState& s = S();
  if (!s.up || !s.stale) return;
  // Cleared before the headless return too, so later calls end at the first test; dirty stays set,
  // and CellAt or RowText still composes.
  s.stale = false;
  // Nobody sees a headless screen: it is composed only when asked for
  // (RowText, CellAt), not after every line a batch run prints.
  if (s.kind == Backend::Headless) return;
  Compose();
  int row, col;
  bool inView;
  CursorOnScreen(row, col, inView);
  bool on = s.cursorOn && inView && row >= 0 && col >= 0 && row < s.rows && col < s.cols;
  s.backend->Present(s.screen, s.rows, s.cols, row, col, on);
}

// Drawing shows at once on a terminal, as on a PC's screen memory; the
// other back ends compose only when someone looks.
void Changed() {
  KitState& s = S();
  s.dirty = true;
  s.stale = true;
  if (s.up && s.kind == Backend::Terminal) Present();
}

// The desktop alone takes the new size. Open windows keep their coordinates and are clipped if
// they no longer fit.
void CheckResize() {
  KitState& s = S();
  int rows, cols;
  if (s.backend && s.backend->Resized(rows, cols) && rows > 0 && cols > 0) {
    s.rows = rows;
    s.cols = cols;
    ResetDesktop(rows, cols);
    // The flags are set by hand because Changed would draw at once on a terminal; NextKey presents
    // right after this call.
    s.dirty = true;
    s.stale = true;
  }
}

void RingBell() {
  KitState& s = S();
  ++s.bells;
  if (s.backend) s.backend->Bell();
}

// Works in double because 5,000,000 ticks times 1000 would no longer fit in 32 bits, and caps the
// result so that it fits an int.
int TicksToMs(uint32_t ticks) {
  double ms = double(ticks) * 1000.0 / dos::kTicksPerSecond;
  return ms > 1e9 ? 1000000000 : int(ms);
}

// A key bound to a null action counts as bound too, so the caller has to test the action it gets.
bool IsBound(int key, HotKeyAction* action) {
  for (auto& hk : S().hotKeys)
    if (hk.first == key) {
      *action = hk.second;
      return true;
    }
  return false;
}

// Runs a hot key's action when `key` is bound and not already running;
// afterwards the window that was active, the cursor and the insert mode are
// as they were.
bool ServeHotKey(int key) {
  KitState& s = S();
  HotKeyAction action = nullptr;
  if (!IsBound(key, &action) || !action) return false;
  // An action that reads keys gets its own hot key as a plain key here, instead of starting itself
  // again without end.
  if (std::find(s.serving.begin(), s.serving.end(), key) != s.serving.end()) return false;
  // Kept as an id, not a pointer, because the action may close this window.
  WindowId before = s.active ? s.active->id : kNoWindow;
  bool cursor = s.cursorOn;
  bool insert = s.insertMode;
  s.serving.push_back(key);
  action();
  s.serving.pop_back();
  Window* w = before == kNoWindow ? nullptr : Find(before);
  // If the window is gone, the choice CloseWindow made stands. If the desktop was active, w is
  // null and the desktop becomes active again.
  if (before == kNoWindow || w) s.active = w;
  s.cursorOn = cursor;
  s.insertMode = insert;
  Changed();
  return true;
}

// The next key from the pushed keys, the typed keys already taken, or the
// back end within `ticks` (negative: without limit). kKeyNone on time-out;
// Escape when no key can ever come and the wait has no limit.
int NextKey(int64_t ticks) {
  KitState& s = S();
  // A terminal has seen each change as it came; the memory back end is handed its screen here,
  // before the wait.
  Present();
  // Runs before the queues are looked at, so a key the hook pushes can be returned by this same
  // call.
  if (s.waitHook) s.waitHook();
  if (!s.pushed.empty()) {
    int k = s.pushed.front();
    s.pushed.pop_front();
    return k;
  }
  if (!s.lookahead.empty()) {
    int k = s.lookahead.front();
    s.lookahead.pop_front();
    return k;
  }
  if (!s.backend->HasKeyboard()) {
    int k = s.backend->TakeKey(0);  // keys a test typed on the memory back end
    if (k != kKeyNone) return k;
    // Escape ends menus and loops that wait without limit; returning kKeyNone would keep them
    // turning for ever.
    if (ticks < 0) return kKeyEsc;
    dos::AdvanceFakeTicks(uint32_t(ticks));
    return kKeyNone;
  }
  dos::TickTimer timer;
  for (;;) {
    // The wait goes in slices of at most 100 ms so that a resize is noticed while no key comes.
    // The lower bound of 1 ms keeps a remainder that rounds down to 0 from becoming a busy loop.
    int waitMs = 100;
    if (ticks >= 0) {
      if (timer.Expired(uint32_t(ticks))) return kKeyNone;
      waitMs = std::min(waitMs, std::max(1, TicksToMs(uint32_t(ticks) - timer.Elapsed())));
    }
    int k = s.backend->TakeKey(waitMs);
    // The new size has to be in place before Present composes, or the back end would get a screen
    // of the old size.
    CheckResize();
    Present();
    if (k != kKeyNone) return k;
    if (!s.backend->HasKeyboard()) return ticks < 0 ? kKeyEsc : kKeyNone;  // the terminal went away
  }
}

// The limit covers the whole call, including the time spent in hot key actions. With 36 ticks
// allowed, a hot key after 10 and an action of 6, the next wait gets 20.
int ReadKeyWithin(int64_t ticks) {
  dos::TickTimer timer;
  for (;;) {
    int64_t left = ticks;
    if (ticks >= 0) {
      uint32_t spent = timer.Elapsed();
      // Compared before subtracting: a negative remainder would mean a wait without limit to
      // NextKey.
      left = spent >= uint64_t(ticks) ? 0 : ticks - spent;
    }
    int k = NextKey(left);
    if (k == kKeyNone) return k;
    if (ServeHotKey(k)) {
      if (ticks >= 0 && timer.Expired(uint32_t(ticks))) return kKeyNone;
      continue;
    }
    return k;
  }
}

// Moves every row up by one, which loses the top row, and blanks the last one in the window's text
// colour. An area of one row has nothing to move and is just blanked.
void ScrollArea(Window& w) {
  if (w.rows <= 0) return;
  std::move(w.cells.begin() + w.cols, w.cells.end(), w.cells.begin());
  for (int c = 0; c < w.cols; ++c) w.At(w.rows - 1, c) = Cell{' ', w.textAttr};
}

// Goes down one row and leaves the column alone, so a line feed in a window needs a carriage
// return with it to start at the left. On the last row the area scrolls instead.
void NewLine(Window& w) {
  if (w.curRow + 1 >= w.rows) {
    ScrollArea(w);
    w.curRow = w.rows - 1;
  } else {
    ++w.curRow;
  }
  w.Touch(w.curRow);
}

// Every check comes before the first change to the stack, so a refused window leaves the active
// window and the screen as they were and sets just the error text.
WindowId Open(int top, int left, int bottom, int right, int border, uint8_t borderAttr,
              uint8_t textAttr, bool shadow, int lines, int columns) {
  KitState& s = S();
  if (!s.up) {
    s.lastError = "Window kit not started";
    return kNoWindow;
  }
  if (border < kNoBorder || border > kSolid) border = kSingle;
  // With a border a window needs three rows and three columns, one of them inside; without one a
  // single cell is enough.
  int in = border == kNoBorder ? 0 : 1;
  // The bounds first: only then can the sizes be worked out without overflow.
  if (top < -kMaxArea || left < -kMaxArea || bottom > kMaxArea || right > kMaxArea ||
      bottom - top + 1 < 2 * in + 1 || right - left + 1 < 2 * in + 1) {
    s.lastError = "Invalid window coordinates";
    return kNoWindow;
  }
  auto w = std::make_unique<Window>();
  w->top = top;
  w->left = left;
  w->bottom = bottom;
  w->right = right;
  w->border = border;
  w->borderAttr = borderAttr;
  w->textAttr = textAttr;
  w->shadow = shadow;
  // The area is never smaller than the view. With 17 rows in view, 40 lines give 40 rows, 23 of
  // them to be scrolled to, while 5 lines give 17.
  int rows = std::max(lines, w->ViewRows());
  int cols = std::max(columns, w->ViewCols());
  // Each side may be within its limit and the product still too large: 5000 by 1000 makes
  // 5,000,000 cells, above the 4,194,304 allowed.
  if (rows > kMaxArea || cols > kMaxArea || size_t(rows) * size_t(cols) > kMaxCells) {
    s.lastError = "Not enough memory for window";
    return kNoWindow;
  }
  w->rows = rows;
  w->cols = cols;
  w->cells.assign(size_t(rows) * size_t(cols), Cell{' ', textAttr});
  w->id = s.nextId++;
  if (s.nextId <= 0) s.nextId = 1;
  // Taken before the move below empties w. The Window itself stays where it is when the vector
  // grows, so the pointer remains good.
  s.active = w.get();
  s.stack.push_back(std::move(w));
  ++s.windowsOpened;
  Changed();
  return s.active->id;
}

}  // namespace

namespace detail {
void NoteInterruptKey() {
  if (S().interruptHook) S().interruptHook();
}
}  // namespace detail

// Starting a running kit shuts it down first, which drops its hot keys and hooks. The new back end
// is stored after its Start has succeeded, so a failure leaves the kit down with the reason in
// LastError.
bool Init(Backend backend, int rows, int cols) {
  KitState& s = S();
  if (s.up) Shutdown();
  std::unique_ptr<detail::ScreenBackend> b;
  switch (backend) {
    case Backend::Terminal: b = detail::MakeTerminalBackend(); break;
    case Backend::Headless: b = detail::MakeHeadlessBackend(); break;
    case Backend::Memory: b = detail::MakeMemoryBackend(); break;
  }
  // The caller's size counts for the memory back end alone. Start gets both numbers by reference
  // and may replace them with the real size.
  if (backend != Backend::Memory) {
    rows = 25;
    cols = 80;
  }
  if (rows < 1 || cols < 1 || rows > 1000 || cols > 1000) {
    s.lastError = "Invalid screen size";
    return false;
  }
  if (!b->Start(rows, cols)) {
    s.lastError = "Cannot use the terminal";
    return false;
  }
  s.backend = std::move(b);
  s.kind = backend;
  s.rows = rows;
  s.cols = cols;
  // A blank desktop first, or ResetDesktop would carry over the text of the previous run as it
  // does on a resize.
  s.desktop = Window{};
  ResetDesktop(rows, cols);
  s.stack.clear();
  s.active = nullptr;
  s.pushed.clear();
  s.lookahead.clear();
  s.cursorOn = true;
  s.insertMode = false;
  s.bells = 0;
  s.composed = 0;
  s.windowsOpened = 0;
  s.dirty = true;
  // Must come before Changed, which draws the first screen on a terminal when the kit is up.
  s.up = true;
  Changed();
  return true;
}

// Ends the back end and forgets windows, keys, hot keys and hooks; a second call does nothing. The
// test counters, the last error and the screen size stay readable until the next Init.
void Shutdown() {
  KitState& s = S();
  if (!s.up) return;
  s.stack.clear();
  s.active = nullptr;
  s.dirty = true;
  s.backend->Stop();
  s.backend.reset();
  s.up = false;
  s.pushed.clear();
  s.lookahead.clear();
  s.hotKeys.clear();
  s.serving.clear();
  s.interruptHook = nullptr;
  s.waitHook = nullptr;
}

bool IsUp() { return S().up; }
Backend CurrentBackend() { return S().kind; }
bool IsHeadless() { return S().up && S().kind == Backend::Headless; }
int ScreenRows() { return S().rows; }
int ScreenCols() { return S().cols; }

// Composes first if needed, so the answer includes changes not yet shown. Off the screen, or with
// the kit down, it is a default cell.
Cell CellAt(int row, int col) {
  KitState& s = S();
  if (!s.up || row < 0 || col < 0 || row >= s.rows || col >= s.cols) return Cell{};
  Compose();
  return s.screen[size_t(row) * size_t(s.cols) + size_t(col)];
}

// One byte per column over the full width, trailing blanks included.
std::string RowText(int row) {
  KitState& s = S();
  std::string out;
  if (!s.up || row < 0 || row >= s.rows) return out;
  Compose();
  for (int c = 0; c < s.cols; ++c)
    out.push_back(static_cast<char>(s.screen[size_t(row) * size_t(s.cols) + size_t(c)].ch));
  return out;
}

void Refresh() { Present(); }

WindowId OpenWindow(int top, int left, int bottom, int right, int border, uint8_t borderAttr,
                    uint8_t textAttr, bool shadow) {
  return Open(top, left, bottom, right, border, borderAttr, textAttr, shadow, 0, 0);
}

// Sizes of 0, or smaller than the view, are raised to the view by Open; negative ones are refused
// here because they would pass for small ones there.
WindowId OpenScrollWindow(int top, int left, int bottom, int right, int border,
                          uint8_t borderAttr, uint8_t textAttr, int lines, bool shadow,
                          int columns) {
  if (lines < 0 || columns < 0) {
    S().lastError = "Invalid window size";
    return kNoWindow;
  }
  return Open(top, left, bottom, right, border, borderAttr, textAttr, shadow, lines, columns);
}

void SetTitle(WindowId w, const std::string& title, uint8_t attr) {
  Window* win = Find(w);
  if (!win) return;
  win->title = title;
  win->titleAttr = attr;
  Changed();
}

void SetFooter(WindowId w, const std::string& text, uint8_t attr) {
  Window* win = Find(w);
  if (!win) return;
  win->footer = text;
  win->footerAttr = attr;
  Changed();
}

void CloseWindow(WindowId w) {
  KitState& s = S();
  auto it = std::find_if(s.stack.begin(), s.stack.end(),
                         [w](const std::unique_ptr<Window>& p) { return p->id == w; });
  if (it == s.stack.end()) return;
  // Worked out before the erase, which destroys the window that both pointers refer to.
  bool wasActive = it->get() == s.active;
  s.stack.erase(it);
  if (wasActive) s.active = s.stack.empty() ? nullptr : s.stack.back().get();
  Changed();
}

void CloseAllWindows() {
  KitState& s = S();
  s.stack.clear();
  s.active = nullptr;
  s.cursorOn = true;
  Changed();
}

WindowId ActiveWindow() { return S().active ? S().active->id : kNoWindow; }

// Chooses where drawing and the cursor go. The stacking order stays, so a covered window that is
// made active remains covered.
bool Activate(WindowId w) {
  KitState& s = S();
  if (w == kNoWindow) {
    s.active = nullptr;
    Changed();
    return true;
  }
  Window* win = Find(w);
  if (!win) return false;
  s.active = win;
  Changed();
  return true;
}

bool IsOpen(WindowId w) { return Find(w) != nullptr; }

uint8_t TextAttr() { return Cur().textAttr; }
void SetTextAttr(uint8_t attr) { Cur().textAttr = attr; }
int WindowRows() { return Cur().rows; }
int WindowCols() { return Cur().cols; }

// Also takes the view and the used-row mark back to 0, so ScrollLoop no longer scrolls over the
// rows of the old text.
void Clear() {
  Window& w = Cur();
  std::fill(w.cells.begin(), w.cells.end(), Cell{' ', w.textAttr});
  w.curRow = w.curCol = 0;
  w.viewRow = w.viewCol = 0;
  w.usedRows = 0;
  w.wrapPending = false;
  Changed();
}

void GotoXY(int row, int col) {
  Window& w = Cur();
  w.curRow = std::clamp(row, 0, std::max(0, w.rows - 1));
  w.curCol = std::clamp(col, 0, std::max(0, w.cols - 1));
  // Without this the next character would first wrap to a new line instead of landing at the
  // chosen place.
  w.wrapPending = false;
  Changed();
}

int CursorRow() { return Cur().curRow; }
int CursorCol() { return Cur().curCol; }

void PrintAt(int row, int col, const std::string& text) { PrintAt(row, col, Cur().textAttr, text); }

// Clips at both sides and neither wraps nor moves the cursor: "Hello" at column -2 shows "llo"
// from column 0. Control characters go into the cells as they are, unlike in Teletype.
void PrintAt(int row, int col, uint8_t attr, const std::string& text) {
  Window& w = Cur();
  if (row < 0 || row >= w.rows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    long c = long(col) + long(i);
    if (c < 0) continue;
    if (c >= w.cols) break;
    w.At(row, int(c)) = Cell{static_cast<uint8_t>(text[i]), attr};
  }
  w.Touch(row);
  Changed();
}

// In 74 columns a text of 10 characters starts at 32. One wider than the window starts at 0 and
// loses its end.
void PrintCentred(int row, uint8_t attr, const std::string& text) {
  Window& w = Cur();
  int col = (w.cols - int(text.size())) / 2;
  PrintAt(row, std::max(0, col), attr, text);
}

void PutChar(int row, int col, uint8_t ch, uint8_t attr) {
  Window& w = Cur();
  if (row < 0 || col < 0 || row >= w.rows || col >= w.cols) return;
  w.At(row, col) = Cell{ch, attr};
  w.Touch(row);
  Changed();
}

// Changes cells alone: the cursor, the view and the used-row mark stay.
void Fill(uint8_t ch, uint8_t attr) {
  Window& w = Cur();
  std::fill(w.cells.begin(), w.cells.end(), Cell{ch, attr});
  Changed();
}

// The test matters because a negative length turned into size_t would ask for an enormous string.
void HorizontalLine(int row, int col, int length, uint8_t attr) {
  if (length > 0) PrintAt(row, col, attr, std::string(size_t(length), char(cp437::kHorizontal)));
}

namespace {
// Headless, the text goes to the back end and no cell changes; otherwise it is written at the
// cursor of the active window. `shown` says the caller has already made control characters
// visible, so the back end's own conversion is left out.
void TeletypeText(const std::string& text, bool shown) {
  KitState& s = S();
  if (!s.up) return;
  if (s.kind == Backend::Headless) {
    const auto out = [&s, shown](std::string_view plain) {
      if (shown) s.backend->ShownConsoleText(plain);
      else s.backend->ConsoleText(plain);
    };
    // Nobody sees the cells of a headless screen: the text goes out as
    // plain lines, and only the bell it holds acts. Most texts are a line
    // with at most a carriage return at its end.
    const bool bell = std::memchr(text.data(), '\a', text.size()) != nullptr;
    const void* firstReturn = std::memchr(text.data(), '\r', text.size());
    if (!bell && !firstReturn) {
      out(text);
      return;
    }
    // The first carriage return is also the last character, so it is the only one and can be cut
    // off without copying the text.
    if (!bell && static_cast<const char*>(firstReturn) == &text.back()) {
      out(std::string_view(text.data(), text.size() - 1));
      return;
    }
    std::string plain;
    plain.reserve(text.size());
    for (char ch : text)
      if (ch != '\a' && ch != '\r') plain.push_back(ch);
    if (bell) RingBell();
    out(plain);
    return;
  }
  Window& w = Cur();
  if (w.rows <= 0 || w.cols <= 0) return;
  w.Touch(w.curRow);
  // The wrap is put off until another character comes. 80 characters in 80 columns leave the
  // cursor on column 79, and a following "\r\n" then goes down one row, not two.
  auto put = [&w](uint8_t c) {
    if (w.wrapPending) {
      w.wrapPending = false;
      w.curCol = 0;
      NewLine(w);
    }
    w.At(w.curRow, w.curCol) = Cell{c, w.textAttr};
    if (w.curCol + 1 < w.cols) ++w.curCol; else w.wrapPending = true;
  };
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    switch (c) {
      case '\n':
        w.wrapPending = false;
        NewLine(w);
        break;
      case '\r':
        w.wrapPending = false;
        w.curCol = 0;
        break;
      case '\b':
        // After the last column was written the cursor stands just past
        // it, so one step back is that column itself.
        if (w.wrapPending) w.wrapPending = false;
        else if (w.curCol > 0) --w.curCol;
        break;
      case '\a':
        RingBell();
        break;
      case '\t': {
        // Blanks up to the next multiple of 8 but not past the edge: from column 3 to 8, and from
        // column 77 of 80 over 77, 78 and 79. At the last column curCol stops growing, so
        // wrapPending is what ends the loop.
        int next = std::min(w.cols, (w.curCol / 8 + 1) * 8);
        while (w.curCol < next && !w.wrapPending) {
          w.At(w.curRow, w.curCol) = Cell{' ', w.textAttr};
          if (w.curCol + 1 < w.cols) ++w.curCol; else w.wrapPending = true;
        }
        break;
      }
      default:
        // A control the teletype does not act on (ESC above all) is shown
        // as a caret and a letter: it came from outside, and drawn as a
        // glyph it would read as part of a name.
        if (platform::IsControl(c)) {
          put('^');
          put(uint8_t(platform::CaretLetter(c)));
        } else {
          put(c);
        }
        break;
    }
  }
  // Once for the whole text, so a terminal is redrawn per call and not per character.
  Changed();
}
}  // namespace

void Teletype(const std::string& text) { TeletypeText(text, false); }
void TeletypeShown(const std::string& text) { TeletypeText(text, true); }

void ClearEol() {
  Window& w = Cur();
  if (w.curRow >= w.rows) return;
  for (int c = w.curCol; c < w.cols; ++c) w.At(w.curRow, c) = Cell{' ', w.textAttr};
  Changed();
}

void ShowCursor(bool on) {
  S().cursorOn = on;
  Changed();
}

bool CursorVisible() { return S().cursorOn; }

void ScreenCursor(int& row, int& col) {
  bool inView;
  CursorOnScreen(row, col, inView);
}

bool InsertMode() { return S().insertMode; }
void SetInsertMode(bool on) { S().insertMode = on; }

std::string LastError() { return S().lastError; }

// Keeps the view inside the area: with 40 rows and 17 in view the top row can be 23 at most.
void ScrollTo(int row, int col) {
  Window& w = Cur();
  w.viewRow = std::clamp(row, 0, std::max(0, w.rows - w.ViewRows()));
  w.viewCol = std::clamp(col, 0, std::max(0, w.cols - w.ViewCols()));
  Changed();
}

int ViewRow() { return Cur().viewRow; }
int ViewCol() { return Cur().viewCol; }
int ViewRows() { return Cur().ViewRows(); }
int ViewCols() { return Cur().ViewCols(); }

// Moves the view no further than needed. With rows 0 to 16 in view, row 20 gives 20 - 17 + 1 = 4,
// so rows 4 to 20 show; a place already in view changes nothing.
void ScrollIntoView(int row, int col) {
  Window& w = Cur();
  int r = w.viewRow, c = w.viewCol;
  if (row < r) r = row;
  if (row >= r + w.ViewRows()) r = row - w.ViewRows() + 1;
  if (col < c) c = col;
  if (col >= c + w.ViewCols()) c = col - w.ViewCols() + 1;
  ScrollTo(r, c);
}

// Scrolls the active window until a key without a meaning here comes, and returns that key. With
// no keyboard ReadKey gives Escape, so the loop ends by itself.
int ScrollLoop() {
  for (;;) {
    Window& w = Cur();
    // The end is the last row written or the cursor's row, whichever is lower down, not the end of
    // the area. With 100 rows, 40 used, the cursor at the top and 17 in view, it is 40 - 17 = 23.
    int lastTop = std::max(0, std::min(w.rows, std::max(w.usedRows, w.curRow + 1)) - w.ViewRows());
    int lastLeft = std::max(0, w.cols - w.ViewCols());
    int r = w.viewRow, c = w.viewCol;
    int key = ReadKey();
    switch (key) {
      case kKeyUp: r = r - 1; break;
      case kKeyDown: r = r + 1; break;
      case kKeyLeft: c = c - 1; break;
      case kKeyRight: c = c + 1; break;
      case kKeyPgUp: r = r - w.ViewRows(); break;
      case kKeyPgDn: r = r + w.ViewRows(); break;
      case kKeyCtrlLeft:
      case kKeyShiftTab: c = c - w.ViewCols(); break;
      case kKeyCtrlRight:
      case kKeyTab: c = c + w.ViewCols(); break;
      case kKeyHome:
        // The first press goes to column 0 and the next to the top; End below works the same way.
        if (c != 0) c = 0; else r = 0;
        break;
      case kKeyEnd:
        if (c != lastLeft) c = lastLeft; else r = lastTop;
        break;
      case kKeyCtrlPgUp:
      case kKeyCtrlHome: r = 0; c = 0; break;
      case kKeyCtrlPgDn:
      case kKeyCtrlEnd: r = lastTop; break;
      default: return key;
    }
    // Reached through Cur() again: a hot key served while reading may have
    // opened and closed windows, but the active one is the same.
    Window& v = Cur();
    // The keys above add and subtract without looking at the edges; this is where a step too far
    // is stopped.
    v.viewRow = std::clamp(r, 0, lastTop);
    v.viewCol = std::clamp(c, 0, lastLeft);
    Changed();
  }
}

// Runs any hot key it meets and looks on, until a plain key is found or none is left. The plain
// key stays queued for ReadKey, so asking does not use it up.
bool KeyWaiting() {
  KitState& s = S();
  if (!s.up) return false;
  // Without a terminal no key is ever typed: the check after each console
  // line costs nothing.
  if (s.kind == Backend::Headless && s.pushed.empty() && s.lookahead.empty()) return false;
  Present();
  for (;;) {
    int k;
    std::deque<int>* from = &s.lookahead;
    if (!s.pushed.empty()) {
      k = s.pushed.front();
      HotKeyAction a;
      if (!IsBound(k, &a)) return true;
      // Taken out before its action runs, or an action that reads keys would be given this one
      // first.
      s.pushed.pop_front();
      from = &s.pushed;
    } else if (!s.lookahead.empty()) {
      k = s.lookahead.front();
      HotKeyAction a;
      if (!IsBound(k, &a)) return true;
      s.lookahead.pop_front();
    } else {
      k = s.backend->TakeKey(0);
      CheckResize();
      if (k == kKeyNone) return false;
      HotKeyAction a;
      if (!IsBound(k, &a)) {
        // The back end has already given the key away, so it is kept here for the next read.
        s.lookahead.push_back(k);
        return true;
      }
    }
    if (!ServeHotKey(k)) {
      // A hot key whose action is running already (or one bound to no
      // action) counts as a plain key, in its place among the others.
      from->push_front(k);
      return true;
    }
  }
}

// Escape while the kit is down lets callers that loop until a key ends them, such as ReadYesNo,
// come to an end.
int ReadKey() {
  if (!S().up) return kKeyEsc;
  return ReadKeyWithin(-1);
}

int ReadKeyTimeout(uint32_t ticks) {
  if (!S().up) return kKeyNone;
  // Widened to 64 bits so that a very large limit does not turn negative and mean no limit.
  return ReadKeyWithin(int64_t(ticks));
}

// Drops what was typed, both taken early and still in the back end. Keys the program pushed stay.
void FlushKeys() {
  KitState& s = S();
  s.lookahead.clear();
  if (s.up) s.backend->DropTypedKeys();
}

// Pushed keys are read before typed ones, in the order given. Init and Shutdown empty the queue,
// so push after Init.
void PushKeys(const std::vector<int>& keys) {
  KitState& s = S();
  s.pushed.insert(s.pushed.end(), keys.begin(), keys.end());
}

void PushKey(int key) { PushKeys({key}); }

// Binding a key again replaces its action. Shutdown drops all bindings.
void BindHotKey(int key, HotKeyAction action) {
  KitState& s = S();
  for (auto& hk : s.hotKeys)
    if (hk.first == key) {
      hk.second = action;
      return;
    }
  s.hotKeys.emplace_back(key, action);
}

void UnbindHotKey(int key) {
  auto& v = S().hotKeys;
  v.erase(std::remove_if(v.begin(), v.end(), [key](const auto& hk) { return hk.first == key; }),
          v.end());
}

void SetInterruptKeyHook(HotKeyAction hook) { S().interruptHook = hook; }

// Returns 'Y' or 'N' in upper case, or 0 for Escape. Enter is an answer only when enterAs is one
// of the two letters; any other key rings the bell and the wait goes on.
char ReadYesNo(char enterAs) {
  enterAs = static_cast<char>(std::toupper(static_cast<unsigned char>(enterAs)));
  for (;;) {
    int key = ReadKey();
    if (key == kKeyEsc) return 0;
    if (key == kKeyEnter && (enterAs == 'Y' || enterAs == 'N')) return enterAs;
    // Extended keys start at 256 and are outside the range toupper accepts.
    if (key > 0 && key < 256) {
      int up = std::toupper(key);
      if (up == 'Y' || up == 'N') return static_cast<char>(up);
    }
    RingBell();
  }
}

namespace detail {
void Bell() { RingBell(); }
// Null while the kit is down; the state keeps ownership, so the pointer must not outlive Shutdown.
ScreenBackend* CurrentScreenBackend() { return S().backend.get(); }
}  // namespace detail

namespace testing {

void SetKeyWaitHook(std::function<void()> hook) { S().waitHook = std::move(hook); }
int BellCount() { return S().bells; }
int ComposedScreens() { return S().composed; }
int OpenedWindows() { return S().windowsOpened; }
// Counts the kit's own two queues; keys still held by the back end are not included.
int PendingKeys() { return int(S().pushed.size() + S().lookahead.size()); }

std::vector<std::string> ScreenText() {
  std::vector<std::string> rows;
  for (int r = 0; r < S().rows; ++r) rows.push_back(RowText(r));
  return rows;
}

}  // namespace testing

}  // namespace kit
