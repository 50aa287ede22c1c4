// The terminal back end, on ncursesw. The only place that knows escape
// codes: it turns cells into characters and colours, and key sequences
// into the kit's BIOS-style key codes.
//
// The terminal is raw, as a DOS program's keyboard is: Ctrl-C, Ctrl-S and
// Ctrl-Z are keys, not signals. Only LC_CTYPE is taken from the
// environment, so that number formatting elsewhere keeps the C locale.
#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/kit/backend.h"
#include "platform/kit/cp437.h"

namespace kit::detail {
namespace {

constexpr int kEscapeDelayMs = 25;   // how long ncurses waits for the rest of a sequence
constexpr int kSequenceWaitMs = 30;  // the same for sequences we decode ourselves

// DOS colour numbers (blue is 1, red 4) to curses colour numbers.
constexpr short kDosToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class TerminalBackend;
TerminalBackend* gLive = nullptr;

class TerminalBackend : public ScreenBackend {
 public:
  ~TerminalBackend() override { Stop(); }

  bool Start(int& rows, int& cols) override {
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) return false;
    set_term(screen_);
    // A terminal that cannot place the cursor (TERM=dumb, an editor's
    // shell buffer) cannot show windows at all: refuse it, so the caller
    // can say so or run without the full screen.
    const char* move = tigetstr(const_cast<char*>("cup"));
    if (move == nullptr || move == reinterpret_cast<const char*>(-1)) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      return false;
    }
    set_escdelay(kEscapeDelayMs);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    idlok(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    if (has_colors()) {
      start_color();
      // Pair 0 cannot be defined, so the eight-colour mapping has it stand
      // for white on black; the common 64-pair entries (linux, screen,
      // xterm) then hold every combination.
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      if (COLORS >= 16 && COLOR_PAIRS >= 129) colourMode_ = kSixteen;
      else if (COLORS >= 8 && COLOR_PAIRS >= 64) colourMode_ = kEight;
    }
    getmaxyx(stdscr, rows, cols);
    if (rows < 1 || cols < 1) {
      rows = 25;
      cols = 80;
    }
    rows_ = rows;
    cols_ = cols;
    std::memset(pairReady_, 0, sizeof pairReady_);
    last_.clear();
    erase();
    gLive = this;
    static bool registered = false;
    if (!registered) {
      registered = true;
      // A program that ends with exit() from deep inside still leaves the
      // terminal as it found it.
      std::atexit([] {
        if (gLive) gLive->Stop();
      });
    }
    return true;
  }

  void Stop() override {
    if (!screen_) return;
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    if (gLive == this) gLive = nullptr;
  }

  void Present(const std::vector<Cell>& grid, int rows, int cols, int cursorRow, int cursorCol,
               bool cursorOn) override {
    if (!screen_) return;
    bool full = last_.size() != grid.size() || lastCols_ != cols;
    if (full) {
      last_.assign(grid.size(), Cell{0, 0xFF});
      lastCols_ = cols;
      clearok(stdscr, TRUE);
    }
    int showRows = rows < rows_ ? rows : rows_;
    int showCols = cols < cols_ ? cols : cols_;
    for (int r = 0; r < showRows; ++r) {
      for (int c = 0; c < showCols; ++c) {
        size_t i = size_t(r) * size_t(cols) + size_t(c);
        const Cell& cell = grid[i];
        if (!full && last_[i].ch == cell.ch && last_[i].attr == cell.attr) continue;
        last_[i] = cell;
        Draw(r, c, cell);
      }
    }
    if (cursorOn && cursorRow < rows_ && cursorCol < cols_) {
      curs_set(1);
      move(cursorRow, cursorCol);
    } else {
      curs_set(0);
    }
    refresh();
  }

  int TakeKey(int waitMs) override {
    if (!pending_.empty()) {
      int k = pending_.front();
      pending_.pop_front();
      return k;
    }
    if (!screen_ || keyboardGone_) return kKeyNone;
    timeout(waitMs < 0 ? -1 : waitMs);
    wint_t wc = 0;
    int r = get_wch(&wc);
    if (r == ERR) {
      if (InputAtEnd()) {
        // The terminal went away (or input is at its end): every wait then
        // ends as Escape rather than spinning on a keyboard that is gone.
        if (++endsSeen_ >= 3) keyboardGone_ = true;
      } else {
        endsSeen_ = 0;
      }
      return kKeyNone;
    }
    endsSeen_ = 0;
    if (r == KEY_CODE_YES) return FunctionKey(int(wc));
    return CharKey(wc);
  }

  bool HasKeyboard() const override { return screen_ != nullptr && !keyboardGone_; }

  void DropTypedKeys() override {
    pending_.clear();
    if (screen_) flushinp();
  }

  void Bell() override {
    if (screen_) beep();
  }

  bool Resized(int& rows, int& cols) override {
    if (!resized_ || !screen_) return false;
    resized_ = false;
    getmaxyx(stdscr, rows, cols);
    rows_ = rows;
    cols_ = cols;
    last_.clear();
    return true;
  }

 private:
  enum ColourMode { kMono, kEight, kSixteen };

  void Draw(int r, int c, const Cell& cell) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
    if (cell.attr & 0x80) attrs |= A_BLINK;
    switch (colourMode_) {
      case kSixteen:
        pair = short(1 + bg * 16 + fg);
        if (!pairReady_[pair]) {
          init_pair(pair, short(kDosToCurses[fg & 7] + ((fg & 8) ? 8 : 0)), kDosToCurses[bg]);
          pairReady_[pair] = true;
        }
        break;
      case kEight:
        pair = short(bg * 8 + ((fg & 7) ^ 7));  // white on black is pair 0
        if (pair != 0 && !pairReady_[pair]) {
          init_pair(pair, kDosToCurses[fg & 7], kDosToCurses[bg]);
          pairReady_[pair] = true;
        }
        if (fg & 8) attrs |= A_BOLD;
        break;
      case kMono:
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
        break;
    }
    if (utf8_) {
      wchar_t text[2] = {wchar_t(Cp437ToUnicode(cell.ch)), 0};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvadd_wch(r, c, &cc);
    } else {
      chtype ch = NarrowChar(cell.ch);
      mvaddch(r, c, ch | attrs | COLOR_PAIR(pair));
    }
  }

  // A terminal that is not UTF-8 gets its line-drawing set for the box
  // characters and plain stand-ins for the rest.
  static chtype NarrowChar(uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return ch;
    switch (ch) {
      case 0xC4: case 0xCD: return ACS_HLINE;
      case 0xB3: case 0xBA: return ACS_VLINE;
      case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
      case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
      case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
      case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
      case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
      case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
      case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
      case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
      case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
      case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return ACS_BLOCK;
      case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
      case 0x00: case 0xFF: return ' ';
      default: return '?';
    }
  }

  // Input that polls as readable (or hung up) with nothing in it to read.
  static bool InputAtEnd() {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    int waiting = 0;
    return (p.revents & POLLIN) && (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting == 0);
  }

  int FunctionKey(int code) {
    switch (code) {
      case KEY_UP: return kKeyUp;
      case KEY_DOWN: return kKeyDown;
      case KEY_LEFT: return kKeyLeft;
      case KEY_RIGHT: return kKeyRight;
      case KEY_HOME: case KEY_A1: return kKeyHome;
      case KEY_END: case KEY_C1: return kKeyEnd;
      case KEY_PPAGE: case KEY_A3: return kKeyPgUp;
      case KEY_NPAGE: case KEY_C3: return kKeyPgDn;
      case KEY_IC: return kKeyIns;
      case KEY_DC: return kKeyDel;
      case KEY_BTAB: return kKeyShiftTab;
      case KEY_BACKSPACE: return kKeyBackspace;
      case KEY_ENTER: return kKeyEnter;
      case KEY_RESIZE: resized_ = true; return kKeyNone;
      default: break;
    }
    for (int n = 1; n <= 10; ++n)
      if (code == KEY_F(n)) return kKeyF1 + (n - 1) * 0x100;
    if (code == KEY_F(11)) return kKeyF11;
    if (code == KEY_F(12)) return kKeyF12;
    // Keys with Ctrl held come as extended names in the terminal's entry.
    const char* name = keyname(code);
    if (!name) return kKeyNone;
    static const struct { const char* name; int key; } kNamed[] = {
        {"kUP5", kKeyCtrlUp},     {"kDN5", kKeyCtrlDown},   {"kLFT5", kKeyCtrlLeft},
        {"kRIT5", kKeyCtrlRight}, {"kHOM5", kKeyCtrlHome},  {"kEND5", kKeyCtrlEnd},
        {"kPRV5", kKeyCtrlPgUp},  {"kNXT5", kKeyCtrlPgDn},
    };
    for (const auto& n : kNamed)
      if (std::strcmp(name, n.name) == 0) return n.key;
    return kKeyNone;
  }

  int CharKey(wint_t wc) {
    switch (wc) {
      case 27: return AfterEscape();
      case 13: return kKeyEnter;
      case 10: return kKeyCtrlEnter;
      case 127: case 8: return kKeyBackspace;
      case 3: NoteInterruptKey(); return kKeyCtrlC;
      default: break;
    }
    if (wc < 0x80) return int(wc);
    uint8_t ch = UnicodeToCp437(char32_t(wc));
    return ch ? int(ch) : kKeyNone;
  }

  // Escape alone, Alt with a letter (Escape then the letter), or a sequence
  // the terminal's entry does not list.
  int AfterEscape() {
    timeout(kSequenceWaitMs);
    wint_t wc = 0;
    int r = get_wch(&wc);
    if (r == ERR) return kKeyEsc;
    if (r == KEY_CODE_YES) return FunctionKey(int(wc));  // Alt with a function key
    if ((wc >= 'a' && wc <= 'z') || (wc >= 'A' && wc <= 'Z')) return AltKey(char(wc));
    if (wc == '[' || wc == 'O') return Sequence(char(wc));
    // Alt with a digit or a sign is a key the kit has no use for; read as
    // Escape and the character, Alt-1 would abandon a form.
    if (wc > ' ' && wc < 0x7F) return kKeyNone;
    // Anything else is a key of its own (a second Escape may begin a
    // sequence): it goes back to be decoded on the next read.
    unget_wch(wchar_t(wc));
    return kKeyEsc;
  }

  int Sequence(char intro) {
    std::string params;
    wint_t wc = 0;
    for (int i = 0; i < 16; ++i) {
      timeout(kSequenceWaitMs);
      if (get_wch(&wc) != OK) return intro == 'O' ? AltKey('O') : kKeyEsc;
      if (wc >= 0x40 && wc <= 0x7E) break;
      params.push_back(char(wc));
    }
    char final = char(wc);
    if (intro == 'O') {
      switch (final) {
        case 'P': return kKeyF1;
        case 'Q': return kKeyF2;
        case 'R': return kKeyF3;
        case 'S': return kKeyF4;
        case 'A': return kKeyUp;
        case 'B': return kKeyDown;
        case 'C': return kKeyRight;
        case 'D': return kKeyLeft;
        case 'H': return kKeyHome;
        case 'F': return kKeyEnd;
        case 'M': return kKeyEnter;
        default: return kKeyNone;
      }
    }
    bool ctrl = params.size() >= 2 && params.compare(params.size() - 2, 2, ";5") == 0;
    switch (final) {
      case 'A': return ctrl ? kKeyCtrlUp : kKeyUp;
      case 'B': return ctrl ? kKeyCtrlDown : kKeyDown;
      case 'C': return ctrl ? kKeyCtrlRight : kKeyRight;
      case 'D': return ctrl ? kKeyCtrlLeft : kKeyLeft;
      case 'H': return ctrl ? kKeyCtrlHome : kKeyHome;
      case 'F': return ctrl ? kKeyCtrlEnd : kKeyEnd;
      case 'Z': return kKeyShiftTab;
      case 'u': return params == "13;5" ? kKeyCtrlEnter : kKeyNone;
      case '~': break;
      default: return kKeyNone;
    }
    if (params == "27;5;13") return kKeyCtrlEnter;
    std::string base = params.substr(0, params.find(';'));
    int n = std::atoi(base.c_str());
    switch (n) {
      case 1: case 7: return ctrl ? kKeyCtrlHome : kKeyHome;
      case 4: case 8: return ctrl ? kKeyCtrlEnd : kKeyEnd;
      case 2: return kKeyIns;
      case 3: return kKeyDel;
      case 5: return ctrl ? kKeyCtrlPgUp : kKeyPgUp;
      case 6: return ctrl ? kKeyCtrlPgDn : kKeyPgDn;
      case 11: return kKeyF1;
      case 12: return kKeyF2;
      case 13: return kKeyF3;
      case 14: return kKeyF4;
      case 15: return kKeyF5;
      case 17: return kKeyF6;
      case 18: return kKeyF7;
      case 19: return kKeyF8;
      case 20: return kKeyF9;
      case 21: return kKeyF10;
      case 23: return kKeyF11;
      case 24: return kKeyF12;
      default: return kKeyNone;
    }
  }

  SCREEN* screen_ = nullptr;
  bool utf8_ = false;
  ColourMode colourMode_ = kMono;
  bool pairReady_[1 + 8 * 16] = {};
  int rows_ = 25, cols_ = 80;
  std::vector<Cell> last_;
  int lastCols_ = 0;
  bool resized_ = false;
  std::deque<int> pending_;
  int endsSeen_ = 0;
  bool keyboardGone_ = false;
};

}  // namespace

std::unique_ptr<ScreenBackend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace kit::detail
