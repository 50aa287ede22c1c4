#include "core/messages.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/dos.h"

namespace core {
namespace {

struct MessageFile {
  bool loaded = false;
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
  const char* conversions;  // one letter per field: d integer, f float, s word
  const char* builtIn;
};

// The scan formats read quote lines back (36912 to 36919) and the Prodigy
// page header (38913); a wrong one would silently drop every quote.
const ScanFormat kScanFormats[] = {
    {36912, "sfffffff", "%14[^,],%f,%f,%f,%f,%f,%f,%f"},
    {36913, "sffff", "%14[^,],%f,%f,%f,%f"},
    {36914, "sfffff", "%14[^,],%f,%f,%f,%f,%f"},
    {36915, "sdddffffff", "\"%14[^\"]\",\"%d/%d/%d\",%f,%f,%f,%f,%f,%f"},
    {36916, "sdddffffff", "%14[^,],%d/%d/%d,%f,%f,%f,%f,%f,%f"},
    {36917, "dddffff", "%d,%d,%d,%f,%f,%f,%f"},
    {36918, "dddffffff", "\"%d/%d/%d\",%f,%f,%f,%f,%f,%f"},
    {36919, "dddffffff", "%d/%d/%d,%f,%f,%f,%f,%f,%f"},
    {38913, "ddddds", "%d/%d/%d %d:%d %2s"},
};

// The letters of a scanf format's conversions that store a value
// ("%*" skips count for nothing): d for integers, f for floats, s for text.
std::string ScanConversions(const std::string& format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    bool skip = false;
    if (i < format.size() && format[i] == '*') {
      skip = true;
      ++i;
    }
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    while (i < format.size() && std::strchr("hlLqjzt", format[i])) ++i;
    if (i >= format.size()) {
      out.push_back('?');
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
    if (std::strchr("diuxXo", c)) out.push_back('d');
    else if (std::strchr("fFeEgGaA", c)) out.push_back('f');
    else if (c == 's' || c == 'c') out.push_back('s');
    else out.push_back('?');
  }
  return out;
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
    std::string want = ScanConversions(sf.builtIn);
    if (it != f.messages.end() && ScanConversions(it->second) == want) continue;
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

std::string FindMessageFile(const char* argv0) {
  std::string here = dos::FindExisting("", kMessageFileName);
  if (!here.empty()) return here;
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
    std::string beside = dos::FindExisting(exeDir, kMessageFileName);
    if (!beside.empty()) return beside;
  }
#ifdef QRV_DATADIR
  std::string installed = dos::FindExisting(QRV_DATADIR, kMessageFileName);
  if (!installed.empty()) return installed;
#endif
  return std::string();
}

bool LoadMessageFile(const std::string& path) {
  MessageFile f;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    File() = MessageFile();
    return false;
  }
  std::string line;
  HelpScreen* help = nullptr;
  while (std::getline(in, line)) {
    size_t z = line.find('\x1a');
    bool last = z != std::string::npos;
    if (last) line.resize(z);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (help) {
      if (line == "END") help = nullptr;
      else help->lines.push_back(line);
    } else if (line.compare(0, 4, "MSG ") == 0) {
      size_t pos = 4;
      int number;
      if (ParseNumber(line, pos, number)) {
        std::string text = pos < line.size() ? line.substr(pos + 1) : std::string();
        f.messages[number] = Unescape(text);
      }
    } else if (line.compare(0, 5, "HELP ") == 0) {
      size_t pos = 5;
      int topic;
      if (ParseNumber(line, pos, topic)) {
        HelpScreen& h = f.help[topic];
        h = HelpScreen();
        h.title = pos < line.size() ? line.substr(pos + 1) : std::string();
        help = &h;
      }
    }
    if (last) break;
  }
  f.loaded = true;
  CheckScanFormats(f);
  File() = std::move(f);
  return true;
}

bool MessageFileLoaded() { return File().loaded; }

const std::vector<std::string>& MessageFileWarnings() { return File().warnings; }

std::string MessageText(int number) {
  const MessageFile& f = File();
  auto it = f.messages.find(number);
  if (it == f.messages.end()) return kNoMessageFile;
  return it->second;
}

bool HasMessage(int number) { return File().messages.count(number) != 0; }

bool FindHelp(int topic, HelpScreen& screen) {
  const MessageFile& f = File();
  auto it = f.help.find(topic);
  if (it == f.help.end()) return false;
  screen = it->second;
  return true;
}

}  // namespace core
