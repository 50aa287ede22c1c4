#include "core/param_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "platform/dos.h"

namespace core {
namespace {

constexpr size_t kReadChunk = 126;  // characters per read, as the file grammar has it
constexpr size_t kScratch = 128;

const char* const kKeywordDelims = " \t\n\r=";
const char* const kScalarDelims = " =\t\n\r";
const char* const kListDelims = ",= (\t\r\n)";

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

void NullSink(const char*, const char*) {}

// Reads the file the way a DOS text-mode fgets with a 127-byte buffer
// would: CR before LF dropped, Ctrl-Z ends the file, at most 126 characters
// per read (a longer line goes on in the next read).
class ChunkReader {
 public:
  explicit ChunkReader(FILE* f) : f_(f) {}
  bool Next(std::string& out) {
    out.clear();
    if (eof_) return false;
    while (out.size() < kReadChunk) {
      int c = std::fgetc(f_);
      if (c == EOF || c == 0x1A) {
        eof_ = true;
        break;
      }
      if (c == '\r') {
        int d = std::fgetc(f_);
        if (d == '\n') c = '\n';
        else if (d != EOF) std::ungetc(d, f_);
      }
      out.push_back(char(c));
      if (c == '\n') break;
    }
    return !out.empty();
  }

 private:
  FILE* f_;
  bool eof_ = false;
};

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

// Converts a token like sscanf with "%d" would: leading sign and digits,
// anything after ignored; false when no digit could be read.
bool ScanInt(const std::string& token, long& value) {
  const char* s = token.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (end == s) return false;
  value = v;
  return true;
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
  uint16_t v = uint16_t(value);
  if (width == 1) {
    p[0] = uint8_t(v);
  } else {
    int16_t s = int16_t(v);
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

// One list value into element `index`; false when it cannot be converted.
// A value converted past the list's last element is dropped, but a value
// that cannot be converted is a failure wherever it stands.
bool StoreListValue(const KeywordEntry& e, int index, const std::string& token) {
  bool inList = index < e.count;
  char* base = static_cast<char*>(e.target) + size_t(inList ? index : 0) * e.elementSize;
  if (IsTextFormat(e.format)) {
    std::string scratch = token.substr(0, kScratch - 1);
    if (inList) StoreText(base, e.elementSize, scratch);
    return true;
  }
  long v;
  if (!ScanInt(token, v)) return false;
  if (inList) StoreInt(base, e.elementSize, v);
  return true;
}

void ReadList(const KeywordEntry& e, const std::string& firstLine, ChunkReader& reader,
              MessageSink sink) {
  std::string line = firstLine;
  bool closed = line.find(')') != std::string::npos;
  // A list only runs on to later lines when it was opened with "(".
  bool open = line.find('(') != std::string::npos;
  size_t pos = 0;
  std::string token;
  NextToken(line, pos, kKeywordDelims, token);  // the keyword itself
  int index = 0;
  for (;;) {
    while (NextToken(line, pos, kListDelims, token)) {
      if (StoreListValue(e, index, token)) {
        if (index < e.count) ++index;
      } else {
        sink("INVALID VALUE for %s\n", e.name);
        index = 0;
      }
    }
    if (closed || !open) return;
    if (!reader.Next(line)) return;
    closed = line.find(')') != std::string::npos;
    pos = 0;
  }
}

void ReadScalar(const KeywordEntry& e, const std::string& line, size_t pos, MessageSink sink) {
  std::string token;
  if (!NextToken(line, pos, kScalarDelims, token)) {
    sink("KEYWORD '%s' HAS NO VALUE\n", e.name);
    return;
  }
  if (IsTextFormat(e.format)) {
    StoreText(static_cast<char*>(e.target), e.capacity ? e.capacity : kScratch, token);
    return;
  }
  long v;
  if (!ScanInt(token, v)) {
    sink("INVALID VALUE for %s\n", e.name);
    return;
  }
  StoreInt(e.target, 2, v);
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Removes leading (and, when asked, trailing) blanks and control characters
// of a text cell in place, as the writer has always done.
std::string TrimCell(char* cell, size_t size, bool trailing) {
  size_t len = strnlen(cell, size);
  size_t start = 0;
  while (start < len && IsBlankOrControl(cell[start])) ++start;
  size_t end = len;
  if (trailing)
    while (end > start && IsBlankOrControl(cell[end - 1])) --end;
  std::string text(cell + start, end - start);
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

std::string WriteEntry(const KeywordEntry& e) {
  std::string out;
  if (e.count <= 1) {
    if (IsTextFormat(e.format)) {
      size_t cap = e.capacity ? e.capacity : kScratch;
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
      out += "\t" + value;
    } else {
      out += SafeSprintf(e.format, int(LoadInt(cell, e.elementSize))) + " ";
    }
  }
  out += ")\n";
  return out;
}

// A file copied from a DOS disk may be named QRV.CNF: read and rewrite the
// one that is there, whatever its case, rather than start a second one.
std::string ExistingName(const std::string& fileName) {
  std::string found = dos::FindExisting(dos::DirectoryPart(fileName), dos::FileNamePart(fileName));
  return found.empty() ? fileName : found;
}

}  // namespace

const KeywordEntry* FindKeyword(const KeywordEntry* table, const std::string& token) {
  for (const KeywordEntry* e = table; e && e->name; ++e) {
    const char* n = e->name;
    size_t len = std::strlen(n);
    if (len != token.size()) continue;
    bool same = true;
    for (size_t i = 0; i < len && same; ++i) same = UpperAscii(n[i]) == UpperAscii(token[i]);
    if (same) return e;
  }
  return nullptr;
}

int ReadParameterFile(const std::string& fileName, const KeywordEntry* table, MessageSink sink) {
  FILE* f = std::fopen(ExistingName(fileName).c_str(), "rb");
  if (!f) return -1;
  if (!sink) sink = NullSink;
  ChunkReader reader(f);
  std::string line, token;
  while (reader.Next(line)) {
    size_t pos = 0;
    if (!NextToken(line, pos, kKeywordDelims, token)) continue;
    const KeywordEntry* e = FindKeyword(table, token);
    if (!e) {
      sink("INVALID KEYWORD '%s'\n", token.c_str());
      continue;
    }
    if (e->count <= 1)
      ReadScalar(*e, line, pos, sink);
    else
      ReadList(*e, line, reader, sink);
  }
  std::fclose(f);
  return 1;
}

void WriteParameterFile(const std::string& name, const KeywordEntry* table) {
  const std::string fileName = ExistingName(name);
  std::string text;
  for (const KeywordEntry* e = table; e && e->name; ++e) text += WriteEntry(*e);
  text = CrLf(text);

  // Written beside the old file and renamed over it, so a crash or a full
  // disk leaves either the old settings or the new ones, never half a file.
  std::string tmp = fileName + ".tmp" + std::to_string(::getpid());
  ::unlink(tmp.c_str());  // a leftover of a crash; never write through a link
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool ok = true;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += size_t(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(tmp.c_str(), fileName.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return;
  }
  ::chmod(fileName.c_str(), 0600);
}

}  // namespace core
