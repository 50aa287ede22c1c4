// A fast path for the printf formats of the messages: the conversions a
// message of ours holds (%d %i with h, l or ll, %f, %s, %c, %%) with the
// flags - + blank 0, a width and a precision of up to 255, formatted
// exactly as printf formats them in the C locale. A daily run formats
// two lines of figures per security; the general formatter's float path
// costs more than the rest of the update together.
//
// FastPrintf answers false, writing nothing, for anything it does not
// know (another conversion, a '*' width, a value of another kind than the
// conversion takes, more or fewer values than conversions): the caller
// then formats through the general formatter, so what a message shows
// never depends on which path formatted it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace core {

struct PrintfArg {
  enum Kind { kInt, kDouble, kText, kChar, kOther } kind = kOther;
  long long i = 0;
  double d = 0;
  const char* s = nullptr;
  size_t n = 0;
  char c = 0;
};

bool FastPrintf(const std::string& format, const PrintfArg* args, size_t count, std::string& out);

// A format read once and applied many times: the two lines of figures the
// update writes for every security each have one, so the format is not
// read again for each. It gives what FastPrintf gives, and declines where
// FastPrintf would (a format it does not know, values that do not fit).
class PrintfPlan {
 public:
  PrintfPlan() = default;
  explicit PrintfPlan(std::string format);
  const std::string& format() const { return format_; }
  bool empty() const { return format_.empty(); }
  void clear() { *this = PrintfPlan(); }
  // Appends the formatted text to out; false, appending nothing, where
  // FastPrintf would decline.
  bool AppendTo(std::string& out, const PrintfArg* args, size_t count) const;

  struct Conversion {
    bool left = false, plus = false, space = false, zero = false, sized = false;
    char conversion = 0;  // 0: a piece of literal text
    int width = 0;
    int precision = -1;
    uint32_t from = 0, length = 0;  // literal text: where it stands in text_
  };

 private:
  std::string format_;
  std::string text_;  // the pieces of literal text one after another, and room past them
  std::vector<Conversion> pieces_;
  size_t conversions_ = 0;
  bool known_ = false;
};

inline PrintfArg ToPrintfArg(const std::string& v) {
  PrintfArg a;
  a.kind = PrintfArg::kText;
  a.s = v.data();
  a.n = v.size();
  return a;
}
inline PrintfArg ToPrintfArg(std::string_view v) {
  PrintfArg a;
  a.kind = PrintfArg::kText;
  a.s = v.data();
  a.n = v.size();
  return a;
}
inline PrintfArg ToPrintfArg(const char* v) {
  PrintfArg a;
  if (!v) return a;
  a.kind = PrintfArg::kText;
  a.s = v;
  a.n = std::char_traits<char>::length(v);
  return a;
}
inline PrintfArg ToPrintfArg(char v) {
  PrintfArg a;
  a.kind = PrintfArg::kChar;
  a.c = v;
  return a;
}
template <typename T>
PrintfArg ToPrintfArg(const T& v) {
  PrintfArg a;
  if constexpr (std::is_same_v<T, bool>) {
    return a;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    a.kind = PrintfArg::kInt;
    a.i = static_cast<long long>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = PrintfArg::kDouble;
    a.d = static_cast<double>(v);
  }
  return a;
}

}  // namespace core
