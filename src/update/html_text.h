// Text from outside the program (names, symbols, file names, notes) made
// safe to stand in an HTML page as text or as a quoted attribute value,
// and the buffer the day's page is put together in.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace update {

// Every character that markup could read as its own (& < > " ') becomes a
// character reference, so the text never turns into a tag, an attribute or
// an address. Bytes that are not UTF-8 (the data files' names come from
// DOS code pages) are taken as Latin-1; control characters and the
// codepoints an HTML page may not hold show as U+FFFD, so that a strict
// parser finds nothing to refuse.
std::string HtmlEscape(const std::string& text);
// The same, appended to `out` (a page of thousands of names is built so).
void AppendHtmlEscaped(std::string& out, const std::string& text);

// True when the text stands in a page as it is: printable ASCII without
// a character of the markup (most names and symbols are).
bool IsPlainText(std::string_view text);

// The characters a long takes at most ("-9223372036854775808").
constexpr size_t kLongChars = 20;
// Writes v at p as std::to_chars does; where it ends. Most numbers of a
// page have one to three digits.
inline char* PutInt(char* p, long v) {
  unsigned long u = static_cast<unsigned long>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0UL - u;  // also for the least long, which has no opposite
  }
  if (u < 10) {
    *p = char('0' + u);
    return p + 1;
  }
  if (u < 100) {
    p[0] = char('0' + u / 10);
    p[1] = char('0' + u % 10);
    return p + 2;
  }
  if (u < 1000) {
    p[0] = char('0' + u / 100);
    p[1] = char('0' + u / 10 % 10);
    p[2] = char('0' + u % 10);
    return p + 3;
  }
  int digits = 4;
  for (unsigned long rest = u / 10000; rest != 0; rest /= 10) ++digits;
  char* end = p + digits;
  do {
    *--end = char('0' + u % 10);
    u /= 10;
  } while (u != 0);
  return p + digits;
}

// A page is tens of thousands of short pieces (a cell's tag, a figure, a
// coordinate of a chart). Appended one by one to a string, each costs more
// than its own characters; a PageText gathers them in a buffer of its own
// and gives them to its string a few kilobytes at a time (when the buffer
// is full, on Flush, and when it ends).
class PageText {
 public:
  explicit PageText(std::string& out) : out_(out) {}
  ~PageText() { Flush(); }
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;

  // A literal: its length is known where it is written.
  template <size_t N>
  void Add(const char (&literal)[N]) {
    Add(std::string_view(literal, N - 1));
  }
  void Add(std::string_view text) {
    if (text.size() > size_t(end_ - at_)) {
      Flush();
      if (text.size() > kSize) {
        out_.append(text.data(), text.size());
        return;
      }
    }
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void Add(char c) {
    if (at_ == end_) Flush();
    *at_++ = c;
  }
  // A whole number, as std::to_chars writes it.
  void Int(long v) { at_ = PutInt(Room(kLongChars), v); }
  // Outside text, as AppendHtmlEscaped escapes it.
  void Escaped(const std::string& text);
  // What printf's "%.*f" writes for v (with `plus`, "%+.*f").
  void Fixed(double v, int decimals, bool plus = false);
  // "YYYY-MM-DD" of YYYYMMDD, as printf's "%04d-%02d-%02d" of its year,
  // month and day writes it.
  void IsoDate(long yyyymmdd);

  // Writing in place, for the many small numbers of a chart's paths:
  // room for n characters (n at most kRoom), to be written from the
  // pointer it gives, then Commit with where the writing ended.
  static constexpr size_t kRoom = 256;
  char* Reserve(size_t n) { return Room(n); }
  void Commit(char* end) { at_ = end; }

  // What the string and the buffer hold together.
  size_t size() const { return out_.size() + size_t(at_ - buf_); }
  // Gives the buffer to the string.
  void Flush();

 private:
  static constexpr size_t kSize = 2048;
  // Makes room for n characters (n at most kSize).
  char* Room(size_t n) {
    if (n > size_t(end_ - at_)) Flush();
    return at_;
  }

  std::string& out_;
  char buf_[kSize];
  char* at_ = buf_;
  char* const end_ = buf_ + kSize;
};

}  // namespace update
