// Numbered messages and help screens of the message file "QRV.HLP".
//
// The file is plain text (its own header lines describe the format). It is
// looked for in the current directory, then beside the executable, then in
// the installed data directory. Message formats may be edited by the user:
// SafeSprintf never lets a format that does not fit its arguments crash or
// print garbage; it gives the text unformatted instead.
#pragma once

#include <fmt/printf.h>

#include "core/fast_printf.h"

#include <string>
#include <vector>

namespace core {

constexpr const char* kMessageFileName = "QRV.HLP";
constexpr const char* kNoMessageFile = "Error: No Default Message File Found";
constexpr size_t kMaxMessageLength = 254;

// Every "QRV.HLP" found in the places above, in their order, each once.
std::vector<std::string> MessageFileCandidates(const char* argv0 = nullptr);
// Every file of that name (found whatever its case) in the same places and
// order: the files the program ships beside its message file (the format
// files) are looked for as it is.
std::vector<std::string> DataFileCandidates(const std::string& name, const char* argv0 = nullptr);
// Loads the file through the platform Env; false when it cannot be read
// (a folder, a FIFO, no permission, a read error) or holds no message
// (every message then reads kNoMessageFile). Replaces whatever was loaded
// before.
bool LoadMessageFile(const std::string& path);
// Loads the first candidate that can be read and holds messages. Each one
// passed over on the way gives one warning (MessageFileWarnings), so an
// empty file or a folder of that name never hides a good file further on.
// False when none could be loaded; the warnings then say why.
bool LoadFirstMessageFile(const char* argv0 = nullptr);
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
  std::string fast;
  if constexpr (sizeof...(Args) == 0) {
    if (FastPrintf(format, nullptr, 0, fast)) return fast;
  } else {
    const PrintfArg converted[] = {ToPrintfArg(args)...};
    if (FastPrintf(format, converted, sizeof...(Args), fast)) return fast;
  }
  if (!PrintFormatBounded(format)) return format;
  try {
    return fmt::sprintf(format, args...);
  } catch (const std::exception&) {
    return format;
  }
}

// Appends the text of a format read once (PrintfPlan) to out; what the
// plan declines goes the general way, as SafeSprintf takes it.
template <typename... Args>
void AppendFormatted(std::string& out, const PrintfPlan& plan, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    if (plan.AppendTo(out, nullptr, 0)) return;
  } else {
    const PrintfArg converted[] = {ToPrintfArg(args)...};
    if (plan.AppendTo(out, converted, sizeof...(Args))) return;
  }
  out += SafeSprintf(plan.format(), args...);
}

template <typename... Args>
std::string FormatMessage(int number, const Args&... args) {
  return SafeSprintf(MessageText(number), args...);
}

// For texts that must be readable even without a message file (start-up
// problems, the reason the message file itself was passed over): the
// file's message when it has one, else the built-in wording.
std::string MessageOr(int number, const char* builtIn);
template <typename... Args>
std::string FormatMessageOr(int number, const char* builtIn, const Args&... args) {
  return SafeSprintf(MessageOr(number, builtIn), args...);
}

}  // namespace core
