#include "convert/translation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "convert/capture.h"
#include "convert/virtual_array.h"
#include "core/console.h"
#include "core/messages.h"
#include "platform/dos.h"

namespace convert {
namespace {

constexpr size_t kSideChars = 8;
constexpr int kLineChars = 126;
constexpr int kMsgUnreadable = 40103;
constexpr int kMsgCutToOne = 40104;
constexpr int kMsgControl = 40107;

VirtualArray* gTable = nullptr;
// Upper-cased symbol to the table position of its first entry, each way:
// the conversion looks up every collected quote.
std::unordered_map<std::string, int> gByUser;
std::unordered_map<std::string, int> gByService;

std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return u;
}

// At most 8 characters, then without the control characters and blanks at
// its end.
std::string Side(const std::string& text) {
  std::string s = text.substr(0, kSideChars);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
  return s;
}

void Store(char (&cell)[9], const std::string& text) {
  std::memset(cell, 0, sizeof cell);
  std::memcpy(cell, text.data(), text.size() < 8 ? text.size() : 8);
}

// A side as written, without the control characters and blanks at its end
// but not yet cut: what the user meant, to tell them what a cut did.
std::string Written(const std::string& text) {
  std::string s = text;
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
  return s;
}

// The two sides of a line as written; false for a line without "=" or
// without a line end.
bool SplitLine(const std::string& line, std::string& user, std::string& service) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  size_t start = equals + 1;
  while (start < line.size() && line[start] == ' ') ++start;
  size_t end = line.find('\n', start);
  if (end == std::string::npos) return false;
  user = line.substr(0, equals);
  service = line.substr(start, end - start);
  return true;
}

// Opens a translation file that is there; nullptr with errno when it cannot
// be read. Opened without waiting, so that a FIFO of that name cannot hang
// the run, and only a plain file is read.
std::FILE* OpenTable(const std::string& path, int64_t& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = EINVAL;
  if (err == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = err == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (f == nullptr) {
    if (err == 0) err = errno;
    ::close(fd);
    errno = err;
    return nullptr;
  }
  size = int64_t(st.st_size);
  return f;
}

}  // namespace

bool ParseTranslationLine(const std::string& line, Translation& entry) {
  std::string userText, serviceText;
  if (!SplitLine(line, userText, serviceText)) return false;
  std::string user = Side(userText);
  std::string service = Side(serviceText);
  // A pair with an empty side would turn a quote nameless, or every
  // nameless request into one symbol: not a translation.
  if (user.empty() || service.empty()) return false;
  Store(entry.user, user);
  Store(entry.service, service);
  return true;
}

int LoadTranslations(const std::string& fileName) {
  FreeTranslations();  // one table at a time; a second load must not leak the first
  std::string path = dos::FindExisting(dos::DirectoryPart(fileName), dos::FileNamePart(fileName));
  if (path.empty()) return 0;
  int64_t size = 0;
  std::FILE* f = OpenTable(path, size);
  if (f == nullptr) {
    // There, but not to be read: the quotes would come out under the
    // service's symbols with no word of why.
    core::ConsolePrint(core::MessageText(kMsgUnreadable), path, dos::ErrorText(errno));
    return 0;
  }
  int64_t capacity = size / 3;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  gTable = VaCreate(uint16_t(capacity), kTranslationBytes);
  if (gTable == nullptr) {
    std::fclose(f);
    return 0;
  }
  // Each side as written, by its cut and upper-cased form: two symbols that
  // a cut to 8 characters makes one must not both stand for it.
  std::unordered_map<std::string, std::string> writtenUser, writtenService;
  // Lines of at most 126 characters, as DOS text: CR LF reads as LF, a
  // Ctrl-Z ends the file; a longer line goes on as the next one.
  std::string line;
  int c;
  bool ended = false;
  while (!ended) {
    c = std::fgetc(f);
    if (c == EOF || c == 0x1A) {
      ended = true;
    } else if (c == '\r') {
      int next = std::fgetc(f);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, f);
      }
    }
    if (!ended) line.push_back(char(c));
    if (!line.empty() && (ended || line.back() == '\n' || int(line.size()) >= kLineChars)) {
      Translation entry;
      std::string userText, serviceText;
      if (ParseTranslationLine(line, entry) && SplitLine(line, userText, serviceText)) {
        userText = Written(userText);
        serviceText = Written(serviceText);
        bool usable = true;
        for (const std::string* side : {&userText, &serviceText}) {
          // A symbol goes on into the converted file and file names.
          if (usable && HasControlChar(*side)) {
            core::ConsolePrint(core::MessageText(kMsgControl), path, ShownText(*side));
            usable = false;
          }
        }
        auto cutToOne = [&](std::unordered_map<std::string, std::string>& written, const std::string& cut,
                            const std::string& text) {
          auto it = written.find(Upper(cut));
          if (it == written.end()) {
            written.emplace(Upper(cut), text);
            return false;
          }
          if (it->second == text || (it->second.size() <= kSideChars && text.size() <= kSideChars)) return false;
          core::ConsolePrint(core::MessageText(kMsgCutToOne), path, it->second, text, cut);
          return true;
        };
        if (usable && !cutToOne(writtenUser, entry.user, userText) &&
            !cutToOne(writtenService, entry.service, serviceText)) {
          unsigned char bytes[kTranslationBytes];
          std::memcpy(bytes, entry.user, 9);
          std::memcpy(bytes + 9, entry.service, 9);
          int before = TranslationCount();
          int count = VaAppend(gTable, bytes);
          if (count < 0) break;
          if (count > before) {
            gByUser.emplace(Upper(entry.user), count - 1);
            gByService.emplace(Upper(entry.service), count - 1);
          }
        }
      }
      line.clear();
    }
  }
  if (std::ferror(f) != 0) core::ConsolePrint(core::MessageText(kMsgUnreadable), path, dos::ErrorText(errno ? errno : EIO));
  std::fclose(f);
  if (gTable == nullptr || gTable->failed) {
    // Short of memory: no translations at all rather than some.
    FreeTranslations();
    return 0;
  }
  return TranslationCount();
}

int TranslationCount() { return gTable ? int(gTable->count) : 0; }

namespace {
Translation EntryAt(int i) {
  Translation t;
  const unsigned char* bytes = static_cast<const unsigned char*>(VaGet(gTable, i));
  std::memcpy(t.user, bytes, 9);
  std::memcpy(t.service, bytes + 9, 9);
  t.user[8] = t.service[8] = '\0';
  return t;
}
}  // namespace

std::string ToServiceSymbol(const std::string& user) {
  auto it = gByUser.find(Upper(user));
  if (it == gByUser.end() || it->second >= TranslationCount()) return user;
  return EntryAt(it->second).service;
}

std::string ToUserSymbol(const std::string& service) {
  auto it = gByService.find(Upper(service));
  if (it == gByService.end() || it->second >= TranslationCount()) return service;
  return EntryAt(it->second).user;
}

void FreeTranslations() {
  VaDestroy(gTable);
  gTable = nullptr;
  gByUser.clear();
  gByService.clear();
}

}  // namespace convert
