/*
 * Runs data-entry forms over buffers owned by the caller. RunForm builds a FormRun with one
 * FieldState per field, keeps the starting texts, and hands over to Run, the key loop. Run sends
 * printable keys to Type and editing keys to Edit, which change the field's text and copy it out
 * through StoreBuffer; moves go through Leave, which may refuse, and then Enter. Callbacks can
 * write a buffer directly, so SyncFromBuffer follows each of them, and the window active before
 * the call is activated again. Escape puts the starting texts back.
 */
#include "platform/kit/form.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/kit/backend.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"

namespace kit {
namespace {

// One position of a mask: its class character, or '<' with the list.
struct MaskPos {
  char kind;
  std::string list;
};

// One entry per field position: "<AB>9" gives two, a list and a digit. A '<' without a closing '>'
// becomes a position with an empty list, which accepts no character.
std::vector<MaskPos> ParseMask(const char* mask) {
  std::vector<MaskPos> out;
  if (!mask) return out;
  for (const char* p = mask; *p; ++p) {
    if (*p == '<') {
      const char* end = std::strchr(p + 1, '>');
      if (end) {
        out.push_back({'<', std::string(p + 1, end)});
        p = end;
        continue;
      }
    }
    out.push_back({*p, {}});
  }
  return out;
}

bool FileNameChar(int ch, bool wildcards) {
  // This range test must come first: strchr also finds the terminating NUL, so a ch of 0 would
  // count as a listed character.
  if (ch <= ' ' || ch >= 0x7F) return false;
  if (std::strchr(";,=+<>|[]\"", ch)) return false;
  if (!wildcards && (ch == '*' || ch == '?')) return false;
  return true;
}

bool Allows(const MaskPos& m, int position, int ch) {
  // Also keeps ch within the range that isdigit accepts.
  if (ch < ' ' || ch > 0xFF) return false;
  switch (m.kind) {
    case '?': return true;
    case '*': return ch != 0x7F && ch != 0xFF;
    case 'W': return FileNameChar(ch, true);
    case 'F': return FileNameChar(ch, false);
    case '9': return std::isdigit(ch) || (position == 0 && (ch == '+' || ch == '-'));
    case '#': return std::isdigit(ch) != 0;
    case '%': return std::isdigit(ch) || ch == ' ';
    case 'Y': return ch == 'Y' || ch == 'y' || ch == 'N' || ch == 'n';
    case '<': return m.list.find(char(ch)) != std::string::npos;
    default: return true;  // a mask character without a rule takes anything
  }
}

struct FieldState {
  std::string text;  // as edited, trailing blanks kept while editing
  int width = 0;     // positions shown
  int limit = 0;     // characters the text may hold (width, or more when it scrolls)
  int first = 0;     // first character shown
  std::vector<MaskPos> mask;
  bool edited = false;

  // The rule for a position, or nullptr when there is none. In a field whose limit exceeds its
  // width, positions past the mask use the mask's last rule.
  const MaskPos* MaskAt(int pos) const {
    if (pos < 0 || mask.empty()) return nullptr;
    if (size_t(pos) < mask.size()) return &mask[size_t(pos)];
    return limit > width ? &mask.back() : nullptr;
  }
  // Moves the shown part as little as needed for the position to be in it.
  void Follow(int pos) {
    if (width <= 0) return;
    if (pos < first) first = pos;
    // With width 10 and first 0, position 12 moves first to 3, which puts the cursor in the last
    // column shown.
    if (pos > first + width - 1) first = pos - width + 1;
    // Keeps the shown part within the limit: with limit 40 and width 10, first goes no further
    // than 30.
    first = std::clamp(first, 0, std::max(0, limit - width));
  }
};

struct FormRun {
  const FormDesc* desc = nullptr;
  std::vector<FieldState> fields;
  int current = 0;
  bool forwards = true;
  int pos = 0;
  bool fresh = true;  // no key but typing since the cursor came in
};

// The running forms, innermost last, since a callback may itself call RunForm. The pointers refer
// to locals of RunForm, which takes its entry off before it returns.
std::vector<FormRun*>& Runs() {
  static std::vector<FormRun*> runs;
  return runs;
}

void StoreBuffer(const FormField& f, FieldState& s) {
  if (!f.buffer || f.bufferSize < 1) return;
  // Trailing blanks are cut from a copy. The field's own text keeps them, so a blank typed between
  // two words is still there when the next letter comes.
  std::string t = s.text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  size_t n = std::min(t.size(), size_t(f.bufferSize - 1));
  std::memcpy(f.buffer, t.data(), n);
  f.buffer[n] = '\0';
}

// An action or a validation may write the buffer itself (it gets the
// buffer, not a copy); the field then shows and goes on from that text.
void SyncFromBuffer(FormRun& run, int i) {
  const FormField& f = run.desc->fields[i];
  FieldState& s = run.fields[size_t(i)];
  if (!f.buffer || f.bufferSize < 1) return;
  std::string now(f.buffer, strnlen(f.buffer, size_t(f.bufferSize)));
  std::string mine = s.text;
  while (!mine.empty() && mine.back() == ' ') mine.pop_back();
  // Compared without trailing blanks, so that a callback which left the buffer alone does not cost
  // the field the blanks being edited.
  if (now != mine) s.text = now;
}

void DrawField(const FormRun& run, int i, bool editing) {
  const FormField& f = run.desc->fields[i];
  const FieldState& s = run.fields[size_t(i)];
  // The shown part can begin past the end of the text, where substr would throw.
  std::string shown = size_t(s.first) < s.text.size() ? s.text.substr(size_t(s.first), size_t(s.width)) : "";
  if (f.options & kFieldMasked) shown.assign(shown.size(), kMaskSubstitute);
  shown.resize(size_t(s.width), ' ');
  PrintAt(f.row, f.col, editing ? run.desc->editAttr : run.desc->fieldAttr, shown);
}

void PlaceCursor(FormRun& run) {
  const FormField& f = run.desc->fields[run.current];
  // After the last character of a full field the cursor rests on it.
  FieldState& s = run.fields[size_t(run.current)];
  // run.pos may equal the limit once the field is full. With limit 5 the cursor is drawn on
  // position 4 while run.pos stays 5, which is how Type knows to refuse more.
  int pos = std::min(run.pos, std::max(0, s.limit - 1));
  s.Follow(pos);
  int col = f.col + std::clamp(pos - s.first, 0, std::max(0, s.width - 1));
  ScrollIntoView(f.row, col);
  if (f.label && f.labelRow == f.row) ScrollIntoView(f.row, std::min(col, f.labelCol));
  GotoXY(f.row, col);
}

// Makes a field current and runs its before-action. The run's state is set and the field drawn
// first, so that CurrentField, FieldEnteredForwards and CurrentFieldText already describe the new
// field when the action asks.
void Enter(FormRun& run, int field, bool forwards) {
  run.current = field;
  run.forwards = forwards;
  run.pos = 0;
  run.fresh = true;
  run.fields[size_t(field)].first = 0;
  DrawField(run, field, true);
  PlaceCursor(run);
  const FormField& f = run.desc->fields[field];
  if (f.before) {
    WindowId w = ActiveWindow();
    f.before();
    Activate(w);
    SyncFromBuffer(run, field);
  }
}

// Runs the current field's validation; true when the cursor may leave.
bool Leave(FormRun& run) {
  const FormField& f = run.desc->fields[run.current];
  // The validation gets the buffer itself and may rewrite it, even when it refuses; the text is
  // therefore synced before the answer is looked at. A field without a buffer is not validated.
  if (f.validate && f.buffer) {
    WindowId w = ActiveWindow();
    int refused = f.validate(f.buffer);
    Activate(w);
    SyncFromBuffer(run, run.current);
    if (refused) return false;
  }
  // A field that is not being edited shows its text from the start.
  run.fields[size_t(run.current)].first = 0;
  DrawField(run, run.current, false);
  return true;
}

void MoveTo(FormRun& run, int field, bool forwards) {
  // On a refusal nothing else has changed: the same field stays current, with its cursor position.
  if (!Leave(run)) return;
  Enter(run, field, forwards);
}

void Type(FormRun& run, int ch) {
  const FormField& f = run.desc->fields[run.current];
  FieldState& s = run.fields[size_t(run.current)];
  int pos = run.pos;
  // A full field takes no more: a sixth digit typed into five positions is
  // refused rather than written over the fifth.
  if (pos >= s.limit || !s.MaskAt(pos) || !Allows(*s.MaskAt(pos), pos, ch)) {
    detail::Bell();
    return;
  }
  if ((f.options & kFieldUpper) && ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
  // fresh implies position 0, so starting from an empty string makes the first typed character
  // replace the old text.
  std::string t = run.fresh ? std::string() : s.text;
  if (t.size() > size_t(s.limit)) t.resize(size_t(s.limit));
  if (InsertMode() && size_t(pos) < t.size()) {
    std::string next = t.substr(0, size_t(pos)) + char(ch) + t.substr(size_t(pos));
    // A full field still takes an insertion when the character pushed out is a blank. With limit
    // 5, inserting x at position 1 of "ab" and three blanks gives six characters, and the last
    // blank is dropped.
    bool fits = next.size() <= size_t(s.limit) || next.back() == ' ';
    if (fits && next.size() > size_t(s.limit)) next.resize(size_t(s.limit));
    // The characters after the insertion have moved one position and must fit the rules there.
    // Under mask 999, putting 3 before "+5" would move the sign to position 1, where a sign is not
    // allowed, so the key is refused.
    for (size_t i = size_t(pos) + 1; fits && i < next.size(); ++i)
      fits = next[i] == ' ' || Allows(*s.MaskAt(int(i)), int(i), static_cast<unsigned char>(next[i]));
    if (!fits) {
      detail::Bell();
      return;
    }
    t = next;
  } else {
    // The cursor can stand past the end of the text; the gap is filled with blanks, so x typed at
    // position 4 of "ab" gives "ab  x".
    if (t.size() <= size_t(pos)) t.resize(size_t(pos) + 1, ' ');
    t[size_t(pos)] = char(ch);
  }
  s.text = t;
  s.edited = true;
  run.fresh = false;
  run.pos = pos + 1;
  StoreBuffer(f, s);
}

void Edit(FormRun& run, int key) {
  const FormField& f = run.desc->fields[run.current];
  FieldState& s = run.fields[size_t(run.current)];
  // Shortens the working text to what the field holds. The buffer is written by StoreBuffer below,
  // so cursor keys alone leave a longer text in it whole.
  if (s.text.size() > size_t(s.limit)) s.text.resize(size_t(s.limit));
  int len = int(s.text.size());
  static const int kEditKeys[] = {kKeyLeft, kKeyRight, kKeyHome, kKeyEnd, kKeyIns,
                                  kKeyBackspace, kKeyDel, kKeyCtrlEnd, kKeyCtrlK};
  // Other keys return before fresh is cleared, so the next typed character still replaces the
  // text.
  if (std::find(std::begin(kEditKeys), std::end(kEditKeys), key) == std::end(kEditKeys)) return;
  run.fresh = false;
  switch (key) {
    case kKeyLeft: run.pos = std::max(0, run.pos - 1); return;
    // The outer max matters when a full field has its cursor at the limit: with limit 5 and
    // position 5 the inner min gives 4, and Right would otherwise step back.
    case kKeyRight: run.pos = std::max(run.pos, std::min(s.limit - 1, run.pos + 1)); return;
    case kKeyHome: run.pos = 0; return;
    case kKeyEnd: run.pos = std::min(len, s.limit); return;
    case kKeyIns: SetInsertMode(!InsertMode()); return;
    case kKeyBackspace:
      if (run.pos == 0) return;
      --run.pos;
      // Past the end of the text there is nothing to erase, and Backspace just moves the cursor
      // left.
      if (run.pos < len) s.text.erase(size_t(run.pos), 1);
      break;
    case kKeyDel:
      if (run.pos < len) s.text.erase(size_t(run.pos), 1);
      break;
    case kKeyCtrlEnd:
    case kKeyCtrlK:
      if (run.pos < len) s.text.resize(size_t(run.pos));
      break;
    default: return;
  }
  s.edited = true;
  StoreBuffer(f, s);
}

bool IsEndKey(const FormDesc& d, int key) {
  if (!d.endKeys) return false;
  for (const int* k = d.endKeys; *k; ++k)
    if (*k == key) return true;
  return false;
}

int HotKeyField(const FormDesc& d, int key) {
  for (int i = 0; i < d.count; ++i)
    if (d.fields[i].hotKey && d.fields[i].hotKey == key) return i;
  return -1;
}

int Run(FormRun& run) {
  const FormDesc& d = *run.desc;
  for (int i = 0; i < d.count; ++i) {
    const FormField& f = d.fields[i];
    if (f.label) PrintAt(f.labelRow, f.labelCol, d.labelAttr, f.label);
    DrawField(run, i, false);
  }
  Enter(run, run.current, true);
  for (;;) {
    PlaceCursor(run);  // moves the shown part of a scrolling field first
    DrawField(run, run.current, true);
    PlaceCursor(run);
    int key = ReadKey();
    int last = d.count - 1;
    // Tested ahead of the caller's end keys and without Leave, so a validation cannot hold the
    // user in the form.
    if (key == kKeyEsc) return kFormEscaped;
    // Completion validates the current field; the others were validated when the cursor left them,
    // and fields it did not enter are not checked here.
    if (key == kKeyCtrlEnter || key == kKeyF10 || IsEndKey(d, key) ||
        (key == kKeyEnter && run.current == last)) {
      if (!Leave(run)) continue;
      // A key listed in endKeys is returned as itself, even if it is F10 or Enter; the caller can
      // thus tell which key ended the form.
      return IsEndKey(d, key) ? key : kFormAccepted;
    }
    switch (key) {
      case kKeyTab:
      case kKeyEnter:
      // Enter in the last field was handled above as completion, so the wrap to field 0 is reached
      // by Tab and Down.
      case kKeyDown: MoveTo(run, run.current == last ? 0 : run.current + 1, true); continue;
      case kKeyShiftTab:
      case kKeyUp: MoveTo(run, run.current == 0 ? last : run.current - 1, false); continue;
      case kKeyPgUp: MoveTo(run, 0, false); continue;
      case kKeyPgDn: MoveTo(run, last, true); continue;
      case kKeyF1: {
        const FormField& f = d.fields[run.current];
        WindowId w = ActiveWindow();
        if (f.help) f.help();
        else ShowHelp(f.helpTopic);
        Activate(w);
        SyncFromBuffer(run, run.current);
        continue;
      }
      default: break;
    }
    // Hot keys come after the form's own keys but before typing: a printable hot key moves the
    // cursor and is not entered as text.
    if (int h = HotKeyField(d, key); h >= 0) {
      MoveTo(run, h, true);
      continue;
    }
    if (key >= ' ' && key < 256 && key != 0x7F) {
      Type(run, key);
      continue;
    }
    Edit(run, key);
  }
}

}  // namespace

int MaskWidth(const char* mask) { return int(ParseMask(mask).size()); }

// Unlike a scrolling field being edited, this refuses positions past the end of the mask.
bool MaskAllows(const char* mask, int position, int ch) {
  std::vector<MaskPos> m = ParseMask(mask);
  return position >= 0 && size_t(position) < m.size() && Allows(m[size_t(position)], position, ch);
}

int RunForm(const FormDesc& form, int startField) {
  if (!IsUp() || form.count <= 0 || !form.fields) return kFormEscaped;
  FormRun run;
  run.desc = &form;
  std::vector<std::string> before;
  for (int i = 0; i < form.count; ++i) {
    const FormField& f = form.fields[i];
    FieldState s;
    s.mask = ParseMask(f.mask);
    s.width = int(s.mask.size());
    if (f.buffer && f.bufferSize > 0) {
      // One byte is set aside for the NUL: a mask of 12 positions over a buffer of 9 bytes gives a
      // field 8 wide.
      s.width = std::min(s.width, f.bufferSize - 1);
      // A scrolling field 30 wide over a buffer of 80 bytes may hold 79 characters.
      s.limit = (f.options & kFieldScroll) ? f.bufferSize - 1 : s.width;
      s.text.assign(f.buffer, strnlen(f.buffer, size_t(f.bufferSize)));
      before.push_back(s.text);
    } else {
      // Without a buffer, width and limit are both 0, so Type refuses input. The empty entry keeps
      // before in step with the field indexes.
      s.width = 0;
      before.emplace_back();
    }
    run.fields.push_back(std::move(s));
  }
  run.current = std::clamp(startField, 0, form.count - 1);
  WindowId w = ActiveWindow();
  bool cursor = CursorVisible();
  ShowCursor(true);
  Runs().push_back(&run);
  int result = Run(run);
  Runs().pop_back();
  // This also undoes what callbacks wrote to the fields' buffers. The texts are reset as well,
  // because the redraw below uses them.
  if (result == kFormEscaped) {
    for (int i = 0; i < form.count; ++i) {
      const FormField& f = form.fields[i];
      if (!f.buffer || f.bufferSize < 1) continue;
      size_t n = std::min(before[size_t(i)].size(), size_t(f.bufferSize - 1));
      std::memcpy(f.buffer, before[size_t(i)].data(), n);
      f.buffer[n] = '\0';
      run.fields[size_t(i)].text = before[size_t(i)];
    }
  }
  Activate(w);
  // Escape leaves the current field in its editing colours; this returns it to the normal ones.
  for (int i = 0; i < form.count; ++i) DrawField(run, i, false);
  ShowCursor(cursor);
  return result;
}

int CurrentField() { return Runs().empty() ? -1 : Runs().back()->current; }
bool FieldEnteredForwards() { return Runs().empty() || Runs().back()->forwards; }

std::string CurrentFieldText() {
  if (Runs().empty()) return "";
  const FormRun& r = *Runs().back();
  std::string t = r.fields[size_t(r.current)].text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace kit
