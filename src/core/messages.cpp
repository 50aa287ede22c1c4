#include "core/messages.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/message_numbers.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/file_streams.h"
#include "platform/visible.h"

namespace core {

using namespace msg;

namespace {

struct MessageFile {
  std::map<int, std::string> messages;
  std::map<int, HelpScreen> help;
  std::vector<std::string> warnings;
};

MessageFile& File() {
  static MessageFile f;
  return f;
}

// A scan format, the conversions it must hold in order, and the built-in
// text used when the file's version does not fit them.
struct ScanFormat {
  int number;
  const char* builtIn;
};

// The scan formats read quote lines back (36912 to 36919) and the Prodigy
// page header (38913); a wrong one would silently drop every quote.
const ScanFormat kScanFormats[] = {
    {36912, "%14[^,],%f,%f,%f,%f,%f,%f,%f"},
    {36913, "%14[^,],%f,%f,%f,%f"},
    {36914, "%14[^,],%f,%f,%f,%f,%f"},
    {36915, "\"%14[^\"]\",\"%d/%d/%d\",%f,%f,%f,%f,%f,%f"},
    {36916, "%14[^,],%d/%d/%d,%f,%f,%f,%f,%f,%f"},
    {36917, "%d,%d,%d,%f,%f,%f,%f"},
    {36918, "\"%d/%d/%d\",%f,%f,%f,%f,%f,%f"},
    {36919, "%d/%d/%d,%f,%f,%f,%f,%f,%f"},
    {38913, "%d/%d/%d %d:%d %2s"},
};

// The conversions of a scanf format that store a value ("%*" skips count
// for nothing): d for integers, f for floats, s for text, '?' for anything
// else, each with its width (0 when none is given).
struct ScanField {
  char kind;
  int width;
};

std::vector<ScanField> ScanConversions(const std::string& format) {
  std::vector<ScanField> out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    bool skip = false;
    if (i < format.size() && format[i] == '*') {
      skip = true;
      ++i;
    }
    int width = 0;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
      width = std::min(width * 10 + (format[i++] - '0'), 9999);
    // A length modifier makes the reader store a wider value (a double, a
    // long) than the field it hands over: never a fit.
    bool sized = false;
    while (i < format.size() && std::strchr("hlLqjzt", format[i])) {
      sized = true;
      ++i;
    }
    if (i >= format.size()) {
      out.push_back({'?', 0});
      break;
    }
    char c = format[i];
    if (c == '[') {
      ++i;
      if (i < format.size() && format[i] == '^') ++i;
      if (i < format.size() && format[i] == ']') ++i;
      while (i < format.size() && format[i] != ']') ++i;
      c = 's';
    }
    if (skip) continue;
    if (sized) out.push_back({'?', width});
    else if (std::strchr("diuxXo", c)) out.push_back({'d', width});
    else if (std::strchr("fFeEgGaA", c)) out.push_back({'f', width});
    else if (c == 's') out.push_back({'s', width});
    else out.push_back({'?', width});
  }
  return out;
}

// A format fits when it stores the same kinds of fields in the same order,
// and every text field has a width no larger than the built-in one (the
// reader's buffer is sized for that).
bool ScanFormatFits(const std::string& format, const std::string& builtIn) {
  std::vector<ScanField> got = ScanConversions(format), want = ScanConversions(builtIn);
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].kind != want[i].kind || got[i].kind == '?') return false;
    if (got[i].kind == 's' && (got[i].width == 0 || got[i].width > want[i].width)) return false;
  }
  return true;
}

std::string Unescape(const std::string& raw) {
  std::string s = raw;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      default: out.push_back('\\'); out.push_back(c); break;
    }
  }
  if (out.size() > kMaxMessageLength) out.resize(kMaxMessageLength);
  return out;
}

void CheckScanFormats(MessageFile& f) {
  for (const ScanFormat& sf : kScanFormats) {
    auto it = f.messages.find(sf.number);
    if (it != f.messages.end() && ScanFormatFits(it->second, sf.builtIn)) continue;
    f.warnings.push_back("QRV.HLP: scan format " + std::to_string(sf.number) +
                         " does not read the fields it must; the built-in format is used");
    f.messages[sf.number] = sf.builtIn;
  }
}

bool ParseNumber(const std::string& s, size_t& pos, int& number) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  size_t start = pos;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
  if (pos == start || pos - start > 6) return false;
  number = std::atoi(s.substr(start, pos - start).c_str());
  return true;
}

}  // namespace

bool PrintFormatBounded(const std::string& format) {
  constexpr long kWidestField = 255;  // one console print holds 255 characters
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    // Flags, argument index, width, precision and length up to the
    // conversion letter; every number among them is bounded.
    while (i < format.size() && !std::isalpha(static_cast<unsigned char>(format[i])) &&
           format[i] != '%') {
      if (format[i] == '*') return false;
      if (std::isdigit(static_cast<unsigned char>(format[i]))) {
        long n = 0;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
          if (n <= kWidestField) n = n * 10 + (format[i] - '0');
          ++i;
        }
        if (n > kWidestField) return false;
        continue;
      }
      ++i;
    }
    if (i < format.size() && format[i] == '%') --i;  // "%-%": the next one starts here
  }
  return true;
}

std::vector<std::string> MessageFileCandidates(const char* argv0) { return DataFileCandidates(kMessageFileName, argv0); }

std::vector<std::string> DataFileCandidates(const std::string& name, const char* argv0) {
  std::vector<std::string> places;
  std::string here = dos::FindExisting("", name);
  if (!here.empty()) places.push_back(here);
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string exeDir;
  if (n > 0) {
    exe[n] = '\0';
    exeDir = dos::DirectoryPart(exe);
  } else if (argv0) {
    exeDir = dos::DirectoryPart(argv0);
  }
  if (!exeDir.empty()) {
    std::string beside = dos::FindExisting(exeDir, name);
    if (!beside.empty()) places.push_back(beside);
  }
#ifdef QRV_DATADIR
  std::string installed = dos::FindExisting(QRV_DATADIR, name);
  if (!installed.empty()) places.push_back(installed);
#endif
  // The current directory may be the program's own: try each file once.
  std::vector<std::string> unique;
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  for (const std::string& p : places) {
    platform::PathInfo info;
    if (platform::CurrentEnv().Stat(p, info)) {
      auto id = std::make_pair(info.device, info.inode);
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
    }
    unique.push_back(p);
  }
  return unique;
}

// A line that begins a message or a help screen.
bool IsEntryLine(const std::string& line) {
  size_t pos;
  if (line.compare(0, 4, "MSG ") == 0) pos = 4;
  else if (line.compare(0, 5, "HELP ") == 0) pos = 5;
  else return false;
  int number;
  return ParseNumber(line, pos, number);
}

namespace {

// Reads and parses a message file. False when it cannot be read (`reason`
// holds the system's text) or holds no message (`reason` empty).
bool ReadMessageFile(const std::string& path, MessageFile& f, std::string& reason) {
  reason.clear();
  // The Env opens only a plain file, without waiting: a FIFO of that name
  // must not hang the start-up.
  platform::FileReader file;
  if (!file.Open(path)) {
    reason = file.error() == EINVAL ? std::string("not a plain file") : dos::ErrorText(file.error());
    return false;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    int64_t n = file.Read(buf, sizeof buf);
    if (n < 0) {
      reason = dos::ErrorText(file.error());
      return false;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  file.Close();

  std::string line;
  HelpScreen* help = nullptr;
  int helpTopic = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    line.assign(text, at, (end == std::string::npos ? text.size() : end) - at);
    at = next;
    size_t z = line.find('\x1a');
    bool last = z != std::string::npos;
    if (last) line.resize(z);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A help screen whose END was forgotten would take every message after
    // it: it ends where the next entry begins.
    if (help && IsEntryLine(line)) {
      f.warnings.push_back("QRV.HLP: help screen " + std::to_string(helpTopic) +
                           " has no END line before the next entry");
      help = nullptr;
    }
    if (help) {
      if (line == "END") help = nullptr;
      else help->lines.push_back(line);
    } else if (line.compare(0, 4, "MSG ") == 0) {
      size_t pos = 4;
      int number;
      if (ParseNumber(line, pos, number)) {
        std::string msg = pos < line.size() ? line.substr(pos + 1) : std::string();
        f.messages[number] = Unescape(msg);
      }
    } else if (line.compare(0, 5, "HELP ") == 0) {
      size_t pos = 5;
      int topic;
      if (ParseNumber(line, pos, topic)) {
        HelpScreen& h = f.help[topic];
        h = HelpScreen();
        h.title = pos < line.size() ? line.substr(pos + 1) : std::string();
        help = &h;
        helpTopic = topic;
      }
    }
    if (last) break;
  }
  // An empty file (or one of something else) would make every message read
  // as missing: it is no message file.
  if (f.messages.empty()) return false;
  CheckScanFormats(f);
  return true;
}

}  // namespace

bool LoadMessageFile(const std::string& path) {
  MessageFile f;
  std::string reason;
  if (!ReadMessageFile(path, f, reason)) {
    File() = MessageFile();
    return false;
  }
  File() = std::move(f);
  return true;
}

bool LoadFirstMessageFile(const char* argv0) {
  struct PassedOver {
    std::string path, reason;
  };
  std::vector<PassedOver> passed;
  for (const std::string& path : MessageFileCandidates(argv0)) {
    MessageFile f;
    std::string reason;
    if (!ReadMessageFile(path, f, reason)) {
      passed.push_back({path, reason});
      continue;
    }
    File() = std::move(f);
    // Said in the words of the file that is used.
    std::vector<std::string> said;
    for (const PassedOver& p : passed)
      said.push_back(p.reason.empty()
                         ? FormatMessageOr(kMsgNoMessages, "%s holds no messages; %s is used instead",
                                           platform::ShowControls(p.path), platform::ShowControls(path))
                         : FormatMessageOr(kMsgMessageFileCannotRead, "%s cannot be read (%s); %s is used instead",
                                           platform::ShowControls(p.path), p.reason, platform::ShowControls(path)));
    std::vector<std::string>& w = File().warnings;
    w.insert(w.begin(), said.begin(), said.end());
    return true;
  }
  File() = MessageFile();
  for (const PassedOver& p : passed)
    File().warnings.push_back(p.reason.empty() ? platform::ShowControls(p.path) + " holds no messages"
                                               : platform::ShowControls(p.path) + " cannot be read (" + p.reason + ")");
  return false;
}

const std::vector<std::string>& MessageFileWarnings() { return File().warnings; }

std::string MessageText(int number) {
  const MessageFile& f = File();
  auto it = f.messages.find(number);
  if (it == f.messages.end()) return kNoMessageFile;
  return it->second;
}

bool HasMessage(int number) { return File().messages.count(number) != 0; }

std::string MessageOr(int number, const char* builtIn) {
  const MessageFile& f = File();
  auto it = f.messages.find(number);
  return it == f.messages.end() ? std::string(builtIn) : it->second;
}

bool FindHelp(int topic, HelpScreen& screen) {
  const MessageFile& f = File();
  auto it = f.help.find(topic);
  if (it == f.help.end()) return false;
  screen = it->second;
  return true;
}

}  // namespace core
