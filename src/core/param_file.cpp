#include "core/param_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/view.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/file_streams.h"
#include "platform/text.h"
#include "platform/visible.h"

namespace core {

using namespace msg;

namespace {

// Lines are read whole, so that a long path stays one value; only a line
// beyond any a settings file holds (binary junk) goes on in the next read.
constexpr size_t kReadChunk = size_t(1) << 20;

// No setting is longer than a path of its cell with its keyword, "=" and
// blanks around it. A longer line is a damaged file, not a value to cut.
constexpr size_t kLongestLine = size_t(kPathCell) + 256;

const char* const kKeywordDelims = " \t\n\r=";
const char* const kScalarDelims = " =\t\n\r";
const char* const kListDelims = ",= (\t\r\n)";

void NullSink(const char*, const char*) {}
void NullFaults(const std::string&) {}

// Reads the file line by line as a DOS text-mode reader would: CR before LF
// dropped, Ctrl-Z ends the file. Counts lines for the fault messages and
// can give one line back, for the list that ends where a keyword begins.
// A read error ends the file too; failed() tells it from the end.
class LineReader {
 public:
  explicit LineReader(platform::FileReader& f) : f_(f) {}
  bool Next(std::string& out) {
    if (haveBack_) {
      haveBack_ = false;
      out = back_;
      line_ = backLine_;
      return true;
    }
    line_ = nextLine_;
    // The piece of a line before a read error is never given: a path cut
    // there would name another file.
    if (!f_.ReadTextPiece(out, kReadChunk)) return false;
    if (out.back() == '\n') ++nextLine_;
    return true;
  }
  void GiveBack(const std::string& line) {
    back_ = line;
    backLine_ = line_;
    haveBack_ = true;
  }
  int LineNumber() const { return line_; }  // of the line Next gave last
  // Lines read whole before a read error.
  int LinesRead() const { return nextLine_ - 1; }
  bool failed() const { return f_.failed(); }
  int error() const { return f_.error(); }

 private:
  platform::FileReader& f_;
  int nextLine_ = 1;
  int line_ = 0;
  std::string back_;
  int backLine_ = 0;
  bool haveBack_ = false;
};

// What one read needs besides the line: where problems go and where we are.
struct ReadContext {
  const std::string& fileName;
  const KeywordEntry* table;
  MessageSink sink;
  FaultSink faults;
  LineReader& reader;
  Grammar grammar;
  bool settings() const { return grammar == Grammar::kSettings; }
};

// In qrv.cnf a line that begins with ";" or "#" (blanks before it aside)
// is the user's note.
bool IsComment(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && (line[first] == ';' || line[first] == '#');
}

// A text value of qrv.cnf: what follows the keyword and its "=", without
// the blanks around it. A modem command such as +MS=V32 or a folder with a
// blank in its name stays whole.
std::string RestOfLine(const std::string& line, size_t pos) {
  const char* const blanks = " \t\r\n";
  pos = line.find_first_not_of(" \t", pos);
  if (pos != std::string::npos && line[pos] == '=') ++pos;
  size_t start = line.find_first_not_of(blanks, pos);
  if (start == std::string::npos) return std::string();
  size_t end = line.find_last_not_of(blanks);
  return line.substr(start, end - start + 1);
}

// strtok without its hidden state: the next token from `pos`, or false.
bool NextToken(const std::string& line, size_t& pos, const char* delims, std::string& token) {
  size_t start = line.find_first_not_of(delims, pos);
  if (start == std::string::npos) {
    pos = line.size();
    return false;
  }
  size_t end = line.find_first_of(delims, start);
  if (end == std::string::npos) end = line.size();
  token = line.substr(start, end - start);
  pos = end;
  return true;
}

bool IsTextFormat(const char* format) { return std::strcmp(format, "%s") == 0; }

// What reading a number gave.
enum class Number { kNone, kOutOfRange, kOk };

// Converts a token like sscanf with "%d" would: leading sign and digits,
// anything after ignored. A value the variable cannot hold (16-bit signed,
// or 0 to 255 for a one-byte element) is out of range, never wrapped.
Number ScanInt(const std::string& token, size_t width, long& value) {
  const char* s = token.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (end == s) return Number::kNone;
  long low = width == 1 ? 0 : INT16_MIN;
  long high = width == 1 ? UINT8_MAX : INT16_MAX;
  if (errno == ERANGE || v < low || v > high) return Number::kOutOfRange;
  value = v;
  return Number::kOk;
}

// Writes a text into a cell of `size` bytes, cut so the NUL always fits.
void StoreText(char* cell, size_t size, const std::string& text) {
  if (size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(cell, text.data(), n);
  cell[n] = '\0';
}

void StoreInt(void* target, size_t width, long value) {
  auto* p = static_cast<uint8_t*>(target);
  if (width == 1) {
    p[0] = uint8_t(value);
  } else {
    int16_t s = int16_t(value);
    std::memcpy(p, &s, sizeof s);  // the variable's own representation
  }
}

long LoadInt(const void* target, size_t width) {
  const auto* p = static_cast<const uint8_t*>(target);
  if (width == 1) return p[0];
  int16_t s;
  std::memcpy(&s, p, sizeof s);
  return s;
}

// A token from the file shown in a message: control characters as carets,
// and no more of it than a line can show.
std::string Shown(const std::string& token) {
  constexpr size_t kShown = 40;
  std::string t = token.size() > kShown ? token.substr(0, kShown) + "..." : token;
  return platform::ShowControls(t);
}

void SayOutOfRange(const ReadContext& c, const KeywordEntry& e, const std::string& token, const void* target,
                   size_t width) {
  long low = width == 1 ? 0 : INT16_MIN;
  long high = width == 1 ? UINT8_MAX : INT16_MAX;
  c.faults(FormatMessageOr(kMsgNumberOutOfRange, "%s line %d: %s is out of range for %s (%ld to %ld); it stays %ld",
                           c.fileName, c.reader.LineNumber(), Shown(token), e.name, low, high,
                           LoadInt(target, width)));
}

void SayPathTooLong(const ReadContext& c, const KeywordEntry& e, size_t cell) {
  c.faults(FormatMessageOr(kMsgPathTooLong,
                           "%s line %d: the path for %s is longer than %d characters; it is not used",
                           c.fileName, c.reader.LineNumber(), e.name, int(cell - 1)));
}

// A text value into its cell: a path that does not fit whole is refused
// and the cell keeps what it held; anything else is cut to fit. A value of
// qrv.cnf that runs on past its cell ("2400 baud" for a speed of five) is
// cut without the blanks the cut leaves at its end, as its first word was
// read before.
void StoreTextValue(const ReadContext& c, const KeywordEntry& e, char* cell, size_t size, const std::string& token) {
  if (e.whole && token.size() >= size) {
    SayPathTooLong(c, e, size);
    return;
  }
  if (c.settings() && size > 0 && token.size() >= size) {
    StoreText(cell, size,
              platform::Trimmed(token.substr(0, size - 1), platform::Trim::kBlanksAndTabs, platform::Ends::kEnd));
    return;
  }
  StoreText(cell, size, token);
}

// One list value into element `index`; false when it cannot be converted.
// A value converted past the list's last element is dropped, but a value
// that cannot be converted is a failure wherever it stands. A number out
// of range keeps its element as it was and still takes its place, so the
// values after it stay where the file put them.
bool StoreListValue(const ReadContext& c, const KeywordEntry& e, int index, const std::string& token) {
  bool inList = index < e.count;
  char* base = static_cast<char*>(e.target) + size_t(inList ? index : 0) * e.elementSize;
  if (IsTextFormat(e.format)) {
    if (inList) StoreTextValue(c, e, base, e.elementSize, token);
    return true;
  }
  long v = 0;
  switch (ScanInt(token, e.elementSize, v)) {
    case Number::kNone:
      return false;
    case Number::kOutOfRange:
      if (inList) SayOutOfRange(c, e, token, base, e.elementSize);
      return true;
    case Number::kOk:
      if (inList) StoreInt(base, e.elementSize, v);
      return true;
  }
  return true;
}

// A line that sets a keyword of the table: its first word is a keyword and
// the next thing after it, blanks aside, is "=".
bool StartsSetting(const KeywordEntry* table, const std::string& line) {
  size_t pos = 0;
  std::string token;
  if (!NextToken(line, pos, kKeywordDelims, token) || !FindKeyword(table, token)) return false;
  size_t next = line.find_first_not_of(" \t", pos);
  return next != std::string::npos && line[next] == '=';
}

struct ListValue {
  std::string text;
  bool quoted = false;
  bool unclosed = false;  // a quote that runs to the end of its line
};

// One line of a list from `pos`: its values, and whether it holds a "(" or
// a ")" outside any value. With quotes, a value that begins with a double
// quote runs to the next one standing alone ("" inside it is one quote),
// and whatever it holds is part of it.
void ScanListLine(const std::string& line, size_t pos, bool quotes, std::vector<ListValue>& values, bool& opens,
                  bool& closes) {
  while (pos < line.size()) {
    const char ch = line[pos];
    if (ch != '\0' && std::strchr(kListDelims, ch)) {
      if (ch == '(') opens = true;
      if (ch == ')') closes = true;
      ++pos;
      continue;
    }
    ListValue v;
    if (quotes && ch == '"') {
      v.quoted = true;
      v.unclosed = true;
      ++pos;
      while (pos < line.size()) {
        if (line[pos] != '"') {
          v.text.push_back(line[pos++]);
        } else if (pos + 1 < line.size() && line[pos + 1] == '"') {
          v.text.push_back('"');
          pos += 2;
        } else {
          ++pos;
          v.unclosed = false;
          break;
        }
      }
    } else {
      size_t end = line.find_first_of(kListDelims, pos);
      if (end == std::string::npos) end = line.size();
      v.text = line.substr(pos, end - pos);
      pos = end;
    }
    values.push_back(std::move(v));
  }
}

void TakeListValue(const ReadContext& c, const KeywordEntry& e, int& index, const ListValue& v) {
  if (v.unclosed) {
    // Its end is unknown: what a guess would take is another folder.
    c.faults(FormatMessageOr(kMsgQuoteNotClosed, "%s line %d: a value of %s has no closing double quote; it is not used",
                             c.fileName, c.reader.LineNumber(), e.name));
    return;
  }
  if (v.quoted && v.text.empty()) return;  // "" names nothing
  if (StoreListValue(c, e, index, v.text)) {
    if (index < e.count) ++index;
  } else {
    c.sink("INVALID VALUE for %s\n", e.name);
    index = 0;
  }
}

void ReadList(const ReadContext& c, const KeywordEntry& e, const std::string& firstLine) {
  std::string line = firstLine;
  const int opened = c.reader.LineNumber();
  size_t pos = 0;
  std::string token;
  NextToken(line, pos, kKeywordDelims, token);  // the keyword itself
  std::vector<ListValue> values;
  bool open = false, closed = false;
  ScanListLine(line, pos, c.settings(), values, open, closed);
  // A list only runs on to later lines when it was opened with "(".
  int index = 0;
  for (;;) {
    for (const ListValue& v : values) TakeListValue(c, e, index, v);
    if (closed || !open) return;
    // A note inside a list (a folder set aside) is no folder.
    bool more = c.reader.Next(line);
    while (more && c.settings() && IsComment(line)) more = c.reader.Next(line);
    if (!more) {
      c.faults(FormatMessageOr(kMsgListNotClosedAtEnd, "%s line %d: the list of %s has no closing \")\" before the end of the file",
                               c.fileName, opened, e.name));
      return;
    }
    // A ")" forgotten must not make the settings below it directories: the
    // list ends where the next setting begins, and that line is read as one.
    if (StartsSetting(c.table, line)) {
      size_t at = 0;
      NextToken(line, at, kKeywordDelims, token);
      c.faults(FormatMessageOr(kMsgListNotClosed,
                               "%s line %d: the list of %s has no closing \")\"; it ends before line %d (%s)",
                               c.fileName, opened, e.name, c.reader.LineNumber(), Shown(token)));
      c.reader.GiveBack(line);
      return;
    }
    values.clear();
    bool opensAgain = false;
    ScanListLine(line, 0, c.settings(), values, opensAgain, closed);
  }
}

void ReadScalar(const ReadContext& c, const KeywordEntry& e, const std::string& line, size_t pos) {
  std::string token;
  const bool text = IsTextFormat(e.format);
  if (text && c.settings()) {
    token = RestOfLine(line, pos);
    if (token.empty()) {
      c.sink("KEYWORD '%s' HAS NO VALUE\n", e.name);
      return;
    }
  } else if (!NextToken(line, pos, kScalarDelims, token)) {
    c.sink("KEYWORD '%s' HAS NO VALUE\n", e.name);
    return;
  }
  if (text) {
    StoreTextValue(c, e, static_cast<char*>(e.target), e.capacity ? e.capacity : 128, token);
    return;
  }
  long v = 0;
  switch (ScanInt(token, 2, v)) {
    case Number::kNone:
      c.sink("INVALID VALUE for %s\n", e.name);
      if (c.settings())
        c.faults(FormatMessageOr(kMsgNotANumber, "%s line %d: %s is not a number for %s; it stays %ld", c.fileName,
                                 c.reader.LineNumber(), Shown(token), e.name, LoadInt(e.target, 2)));
      return;
    case Number::kOutOfRange:
      SayOutOfRange(c, e, token, e.target, 2);
      return;
    case Number::kOk:
      StoreInt(e.target, 2, v);
      return;
  }
}

// Removes leading (and, when asked, trailing) blanks and control characters
// of a text cell in place, as the writer has always done.
std::string TrimCell(char* cell, size_t size, bool trailing) {
  std::string text = platform::Trimmed(std::string(cell, strnlen(cell, size)), platform::Trim::kBlanksAndControls,
                                       trailing ? platform::Ends::kBoth : platform::Ends::kStart);
  std::memmove(cell, text.data(), text.size());
  if (text.size() < size) cell[text.size()] = '\0';
  return text;
}

std::string CrLf(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// A list value of qrv.cnf written so that the reader takes it back whole:
// in double quotes when it holds what would end or split it, or begins as
// a comment or a quote would.
std::string ListValueText(const std::string& value) {
  if (value.find_first_of(" \t\r\n,=()\"") == std::string::npos && value[0] != ';' && value[0] != '#') return value;
  std::string out = "\"";
  for (char ch : value) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  return out + "\"";
}

std::string WriteEntry(const KeywordEntry& e, Grammar grammar) {
  std::string out;
  if (e.count <= 1) {
    if (IsTextFormat(e.format)) {
      size_t cap = e.capacity ? e.capacity : 128;
      std::string value = TrimCell(static_cast<char*>(e.target), cap, false);
      if (value.empty()) return out;
      out = std::string(e.name) + " = " + value + " \n";
    } else {
      std::string lineFormat = SafeSprintf("%%s = %s \n", e.format);
      out = SafeSprintf(lineFormat, e.name, int(LoadInt(e.target, 2)));
    }
    return out;
  }
  out = std::string(e.name) + " = (";
  for (int i = 0; i < e.count; ++i) {
    char* cell = static_cast<char*>(e.target) + size_t(i) * e.elementSize;
    if (IsTextFormat(e.format)) {
      std::string value = TrimCell(cell, e.elementSize, true);
      if (value.empty()) continue;
      if (i != 0) out += ",\n\t";
      out += "\t" + (grammar == Grammar::kSettings ? ListValueText(value) : value);
    } else {
      out += SafeSprintf(e.format, int(LoadInt(cell, e.elementSize))) + " ";
    }
  }
  out += ")\n";
  return out;
}

// Said through the caller's sink, or on the run console: a settings file
// that could not be read or saved changes what the program does, and the
// user must hear why.
void SayFileFault(FaultSink faults, const std::string& text) {
  if (faults) faults(text);
  else ConsoleWrite(text + "\n");
}

// A save is asked for from the setup forms: without a sink of the
// caller's, the reason is an error box (on standard error without one).
void SaySaveFault(FaultSink faults, const std::string& text) {
  if (faults) faults(text);
  else if (!View().TryErrorPopup(text)) std::fprintf(stderr, "qrv: %s\n", text.c_str());
}

// A file copied from a DOS disk may be named QRV.CNF: read and rewrite the
// one that is there, whatever its case, rather than start a second one.
std::string ExistingName(const std::string& fileName) {
  std::string found = dos::FindExisting(dos::DirectoryPart(fileName), dos::FileNamePart(fileName));
  return found.empty() ? fileName : found;
}

// A line of the old qrv.cnf and the entry it sets (none for a comment, a
// blank line, a key the table does not hold).
struct OldLine {
  const KeywordEntry* owner;
  std::string text;  // as read: its line feed, when it had one
};

// The old file's lines, each with its owner as the reader takes them: the
// lines of a list up to its ")" belong to its key, and the notes inside a
// list are moved to just after it, so that they are not lost when the list
// is written anew. No file is no lines; false with `err` when there is one
// that cannot be read whole, since saving then would lose its lines.
bool ReadOldLines(const std::string& path, const KeywordEntry* table, std::vector<OldLine>& lines, int& err) {
  platform::FileReader file;
  if (!file.Open(path)) {
    err = file.error();
    if (err == ENOENT || err == ENOTDIR) err = 0;
    return err == 0;
  }
  LineReader reader(file);
  std::string line, token;
  while (reader.Next(line)) {
    size_t pos = 0;
    const KeywordEntry* e = nullptr;
    if (!IsComment(line) && NextToken(line, pos, kKeywordDelims, token)) e = FindKeyword(table, token);
    lines.push_back({e, line});
    if (!e || e->count <= 1) continue;
    std::vector<ListValue> values;
    bool open = false, closed = false;
    ScanListLine(line, pos, true, values, open, closed);
    std::vector<std::string> notes;
    while (open && !closed && reader.Next(line)) {
      if (IsComment(line)) {
        notes.push_back(line);
      } else if (StartsSetting(table, line)) {
        reader.GiveBack(line);
        break;
      } else {
        lines.push_back({e, line});
        bool opensAgain = false;
        ScanListLine(line, 0, true, values, opensAgain, closed);
      }
    }
    for (std::string& note : notes) lines.push_back({nullptr, std::move(note)});
  }
  err = reader.failed() ? reader.error() : 0;
  return err == 0;
}

void EndLine(std::string& text) {
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
}

// The new qrv.cnf: the old file's lines with each owned key written in
// place of its first line (its later ones dropped: the value written is
// the one they left), then the keys the file did not hold, in table order.
std::string MergedText(const std::vector<OldLine>& old, const KeywordEntry* table) {
  size_t count = 0;
  while (table[count].name) ++count;
  std::vector<bool> written(count, false);
  std::string text;
  for (const OldLine& line : old) {
    if (!line.owner) {
      text += line.text;
      continue;
    }
    size_t i = size_t(line.owner - table);
    if (written[i]) continue;
    written[i] = true;
    EndLine(text);
    text += WriteEntry(*line.owner, Grammar::kSettings);
  }
  for (size_t i = 0; i < count; ++i) {
    if (written[i]) continue;
    EndLine(text);
    text += WriteEntry(table[i], Grammar::kSettings);
  }
  EndLine(text);
  return text;
}

}  // namespace

const KeywordEntry* FindKeyword(const KeywordEntry* table, const std::string& token) {
  for (const KeywordEntry* e = table; e && e->name; ++e) {
    const char* n = e->name;
    size_t len = std::strlen(n);
    if (len != token.size()) continue;
    bool same = true;
    for (size_t i = 0; i < len && same; ++i) same = platform::UpperAscii(n[i]) == platform::UpperAscii(token[i]);
    if (same) return e;
  }
  return nullptr;
}

int ReadParameterFile(const std::string& fileName, const KeywordEntry* table, MessageSink sink,
                      FaultSink faults, Grammar grammar) {
  const std::string path = ExistingName(fileName);
  platform::FileReader file;
  if (!file.Open(path)) {
    const int err = file.error();
    // A file that is not there leaves the built-in settings, as it always
    // has; one that is there and cannot be read must not do so in silence.
    if (err != ENOENT && err != ENOTDIR)
      SayFileFault(faults, FormatMessageOr(kMsgSettingsCannotRead, "%s cannot be read (%s); the settings in it are not used",
                                           platform::ShowControls(fileName), dos::ErrorText(err)));
    errno = err;
    return -1;
  }
  if (!sink) sink = NullSink;
  FaultSink lineFaults = faults ? faults : NullFaults;
  LineReader reader(file);
  ReadContext c{fileName, table, sink, lineFaults, reader, grammar};
  std::string line, token;
  while (reader.Next(line)) {
    if (c.settings() && IsComment(line)) continue;
    size_t pos = 0;
    if (!NextToken(line, pos, kKeywordDelims, token)) continue;
    const KeywordEntry* e = FindKeyword(table, token);
    const size_t length = line.size() - (line.back() == '\n' ? 1 : 0);
    if (length > kLongestLine && (!e || (e->count <= 1 && IsTextFormat(e->format) && !e->whole))) {
      // A path, a number or a list says what it refuses of such a line;
      // a text would be cut to a piece of junk, a keyword never matched.
      lineFaults(FormatMessageOr(kMsgLineTooLong, "%s line %d is %d characters long, longer than any setting; it is not used",
                                 fileName, reader.LineNumber(), int(length)));
      continue;
    }
    if (!e) {
      sink("INVALID KEYWORD '%s'\n", token.c_str());
      // A key misspelt would otherwise be found only when what it sets is
      // missed ("No line speed is set" for CISBAUD).
      if (c.settings())
        lineFaults(FormatMessageOr(kMsgUnknownKey, "%s line %d: %s is not a known setting; the line is not used",
                                   fileName, reader.LineNumber(), Shown(token)));
      continue;
    }
    if (e->count <= 1)
      ReadScalar(c, *e, line, pos);
    else
      ReadList(c, *e, line);
  }
  if (reader.failed()) {
    SayFileFault(faults, FormatMessageOr(kMsgReadFailed,
                                         "%s could not be read past line %d (%s); the settings after it are not used",
                                         platform::ShowControls(fileName), reader.LinesRead(),
                                         dos::ErrorText(reader.error())));
    errno = reader.error();
    return 0;
  }
  return 1;
}

bool WriteParameterFile(const std::string& name, const KeywordEntry* table, FaultSink faults, Grammar grammar) {
  const std::string fileName = ExistingName(name);
  std::string text;
  if (grammar == Grammar::kSettings) {
    std::vector<OldLine> old;
    int err = 0;
    if (!ReadOldLines(fileName, table, old, err)) {
      SaySaveFault(faults, FormatMessageOr(kMsgCannotSave, "%s cannot be saved (%s); it stays as it was",
                                           platform::ShowControls(fileName), dos::ErrorText(err)));
      return false;
    }
    text = MergedText(old, table);
  } else {
    for (const KeywordEntry* e = table; e && e->name; ++e) text += WriteEntry(*e, grammar);
  }
  text = CrLf(text);

  // Written beside the old file and renamed over it, so a crash or a full
  // disk leaves either the old settings or the new ones, never half a file.
  // The new file is the owner's alone from its first byte: it may hold the
  // services' passwords.
  platform::Env& env = platform::CurrentEnv();
  const std::string tmp = fileName + ".tmp" + std::to_string(::getpid());
  env.Remove(tmp);  // a leftover of a crash; a link there is removed, never written through
  int err = 0;
  auto fail = [&err] {
    if (err == 0) err = errno != 0 ? errno : EIO;
  };
  std::unique_ptr<platform::OpenFile> f = env.Open(tmp, platform::OpenMode::kCreateNewPrivate);
  if (!f) {
    fail();
  } else {
    if (f->WriteAt(0, text.data(), text.size()) != int64_t(text.size()) || !f->Sync()) fail();
    if (!f->Close()) fail();
    f.reset();
    if (err == 0 && !env.Rename(tmp, fileName)) fail();
    if (err != 0) env.Remove(tmp);
  }
  if (err == 0) return true;
  SaySaveFault(faults, FormatMessageOr(kMsgCannotSave, "%s cannot be saved (%s); it stays as it was",
                                       platform::ShowControls(fileName), dos::ErrorText(err)));
  return false;
}

}  // namespace core
