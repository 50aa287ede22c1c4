/*
 * Compares, upper-cases and trims text byte by byte, with the caller choosing which bytes count.
 * UpperCase and EqualNoCase share one conversion, so they agree on letters.
 */
#include "platform/text.h"

#include <cctype>

namespace platform {
namespace {

char Upper(char c, Letters letters) {
  // The cast matters: std::toupper is undefined for negative values other than EOF, which bytes
  // from 0x80 become where char is signed.
  return letters == Letters::kAscii ? UpperAscii(c) : char(std::toupper(static_cast<unsigned char>(c)));
}

bool Trims(char ch, Trim what) {
  auto c = static_cast<unsigned char>(ch);
  switch (what) {
    case Trim::kBlanks: return c == ' ';
    case Trim::kBlanksAndTabs: return c == ' ' || c == '\t';
    // Compared as unsigned, so bytes from 0x80 are kept.
    case Trim::kBlanksAndControls: return c <= ' ';
  }
  return false;
}

}  // namespace

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string UpperCase(std::string text, Letters letters) {
  for (char& c : text) c = Upper(c, letters);
  return text;
}

bool EqualNoCase(const std::string& a, const std::string& b, Letters letters) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i], letters) != Upper(b[i], letters)) return false;
  return true;
}

std::string Trimmed(const std::string& text, Trim what, Ends ends) {
  size_t begin = 0, end = text.size();
  if (ends != Ends::kEnd)
    while (begin < end && Trims(text[begin], what)) ++begin;
  if (ends != Ends::kStart)
    while (end > begin && Trims(text[end - 1], what)) --end;
  return text.substr(begin, end - begin);
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool HasControl(const std::string& text) {
  for (char c : text)
    if (IsControl(static_cast<unsigned char>(c))) return true;
  return false;
}

}  // namespace platform
