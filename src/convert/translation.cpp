#include "convert/translation.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "convert/virtual_array.h"
#include "platform/dos.h"

namespace convert {
namespace {

constexpr size_t kSideChars = 8;
constexpr int kLineChars = 126;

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

}  // namespace

bool ParseTranslationLine(const std::string& line, Translation& entry) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  std::string user = Side(line.substr(0, equals));
  size_t start = equals + 1;
  while (start < line.size() && line[start] == ' ') ++start;
  size_t end = line.find('\n', start);
  if (end == std::string::npos) return false;
  std::string service = Side(line.substr(start, end - start));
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
  dos::FileStatus status = dos::StatFile(path);
  if (!status.exists || status.isDirectory) return 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  int64_t capacity = status.size / 3;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  gTable = VaCreate(uint16_t(capacity), kTranslationBytes);
  if (gTable == nullptr) {
    std::fclose(f);
    return 0;
  }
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
      if (ParseTranslationLine(line, entry)) {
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
      line.clear();
    }
  }
  std::fclose(f);
  if (gTable->failed) {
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
