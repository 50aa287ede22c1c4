// Numbered messages and help screens of the message file "QRV.HLP".
//
// The file is plain text (its own header lines describe the format). It is
// looked for in the current directory, then beside the executable, then in
// the installed data directory. Message formats may be edited by the user:
// SafeSprintf never lets a format that does not fit its arguments crash or
// print garbage; it gives the text unformatted instead.
#pragma once

#include <fmt/printf.h>

#include <string>
#include <vector>

namespace core {

constexpr const char* kMessageFileName = "QRV.HLP";
constexpr const char* kNoMessageFile = "Error: No Default Message File Found";
constexpr size_t kMaxMessageLength = 254;

// Finds "QRV.HLP" as described above; "" when there is none.
std::string FindMessageFile(const char* argv0 = nullptr);
// Loads the file; false when it cannot be read (every message then reads
// kNoMessageFile). Replaces whatever was loaded before.
bool LoadMessageFile(const std::string& path);
bool MessageFileLoaded();
// Lines of warnings produced while loading (a scan format replaced, say).
const std::vector<std::string>& MessageFileWarnings();

// The text of a message, at most 254 characters, or kNoMessageFile.
std::string MessageText(int number);
bool HasMessage(int number);

struct HelpScreen {
  std::string title;
  std::vector<std::string> lines;
};
// The help screen of a topic; false when the file has none.
bool FindHelp(int topic, HelpScreen& screen);

// False for a format whose widths or precisions would make a text far
// longer than any line the program shows (above 255 columns, or taken from
// an argument with "*"): a user's "%999999999d" must not fill the memory.
bool PrintFormatBounded(const std::string& format);

// Formats with printf conversions, type-checked; on a format that does not
// fit the arguments, or is not bounded as above, the format itself comes
// back unchanged.
template <typename... Args>
std::string SafeSprintf(const std::string& format, const Args&... args) {
  if (!PrintFormatBounded(format)) return format;
  try {
    return fmt::sprintf(format, args...);
  } catch (const std::exception&) {
    return format;
  }
}

template <typename... Args>
std::string FormatMessage(int number, const Args&... args) {
  return SafeSprintf(MessageText(number), args...);
}

}  // namespace core
