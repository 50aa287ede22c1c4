#include "convert/translation.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "convert/capture.h"
#include "convert/virtual_array.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/file_streams.h"
#include "platform/text.h"
#include "platform/visible.h"

namespace convert {

using namespace msg;

namespace {

constexpr size_t kSideChars = 8;
constexpr int kLineChars = 126;

// One table for the program, loaded and freed by the step that needs it.
TranslationTable& Table() {
  static TranslationTable table;
  return table;
}

// At most 8 characters, then without the control characters and blanks at
// its end.
std::string Side(const std::string& text) {
  return platform::Trimmed(text.substr(0, kSideChars), platform::Trim::kBlanksAndControls, platform::Ends::kEnd);
}

void Store(char (&cell)[9], const std::string& text) {
  std::memset(cell, 0, sizeof cell);
  std::memcpy(cell, text.data(), text.size() < 8 ? text.size() : 8);
}

// A side as written, without the control characters and blanks at its end
// but not yet cut: what the user meant, to tell them what a cut did.
std::string Written(const std::string& text) {
  return platform::Trimmed(text, platform::Trim::kBlanksAndControls, platform::Ends::kEnd);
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
  TranslationTable& t = Table();
  int lookupError = 0;
  std::string path = dos::FindExisting(dos::DirectoryPart(fileName), dos::FileNamePart(fileName), &lookupError);
  // There (or perhaps there), but not to be read: the quotes would come out
  // under the service's symbols with no word of why.
  auto unreadable = [&](const std::string& name, int err) {
    core::ConsolePrint(core::MessageText(kMsgUnreadable), name, dos::ErrorText(err));
    FreeTranslations();
    if (!NoSettingsFile(err)) t.loadError = err;
    return 0;
  };
  if (path.empty()) return lookupError != 0 ? unreadable(fileName, lookupError) : 0;
  // Only a plain file is read (the seam opens without waiting, so a FIFO
  // of that name cannot hang the run).
  platform::FileReader f;
  if (!f.Open(path)) return unreadable(path, f.error());
  int64_t capacity = f.Size() / 3;
  if (capacity > 0xFFFF) capacity = 0xFFFF;
  t.entries = VaCreate(uint16_t(capacity), kTranslationBytes);
  if (t.entries == nullptr) return 0;
  // Each side as written, by its cut and upper-cased form: two symbols that
  // a cut to 8 characters makes one must not both stand for it.
  std::unordered_map<std::string, std::string> writtenUser, writtenService;
  // Lines of at most 126 characters, as DOS text: CR LF reads as LF, a
  // Ctrl-Z ends the file; a longer line goes on as the next one. A line
  // cut short by a failed read is no line.
  std::string line;
  while (f.ReadTextPiece(line, kLineChars)) {
    Translation entry;
    std::string userText, serviceText;
    if (ParseTranslationLine(line, entry) && SplitLine(line, userText, serviceText)) {
      userText = Written(userText);
      serviceText = Written(serviceText);
      bool usable = true;
      for (const std::string* side : {&userText, &serviceText}) {
        // A symbol goes on into the converted file and file names.
        if (usable && platform::HasControl(*side)) {
          core::ConsolePrint(core::MessageText(kMsgSymbolControl), path,
                             platform::ShowControls(*side, "", platform::Marked::kC0AndDelete));
          usable = false;
        }
      }
      auto cutToOne = [&](std::unordered_map<std::string, std::string>& written, const std::string& cut,
                          const std::string& text) {
        auto it = written.find(platform::UpperCase(cut));
        if (it == written.end()) {
          written.emplace(platform::UpperCase(cut), text);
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
        int count = VaAppend(t.entries, bytes);
        if (count < 0) break;
        if (count > before) {
          t.byUser.emplace(platform::UpperCase(entry.user), count - 1);
          t.byService.emplace(platform::UpperCase(entry.service), count - 1);
        }
      }
    }
  }
  // Some translations would be worse than none: quotes of the same file
  // would come out some under the user's symbols, some under the service's.
  if (f.failed()) return unreadable(path, f.error());
  f.Close();
  if (t.entries == nullptr || t.entries->failed) {
    // Short of memory: no translations at all rather than some.
    FreeTranslations();
    return 0;
  }
  return TranslationCount();
}

int TranslationLoadError() { return Table().loadError; }

bool NoSettingsFile(int err) {
  return err == EISDIR || err == EINVAL || err == ENXIO || err == ENOENT || err == ENOTDIR || err == ELOOP;
}

int TranslationCount() { return Table().entries ? int(Table().entries->count) : 0; }

namespace {
Translation EntryAt(int i) {
  Translation t;
  const unsigned char* bytes = static_cast<const unsigned char*>(VaGet(Table().entries, i));
  std::memcpy(t.user, bytes, 9);
  std::memcpy(t.service, bytes + 9, 9);
  t.user[8] = t.service[8] = '\0';
  return t;
}
}  // namespace

std::string ToServiceSymbol(const std::string& user) {
  auto it = Table().byUser.find(platform::UpperCase(user));
  if (it == Table().byUser.end() || it->second >= TranslationCount()) return user;
  return EntryAt(it->second).service;
}

std::string ToUserSymbol(const std::string& service) {
  auto it = Table().byService.find(platform::UpperCase(service));
  if (it == Table().byService.end() || it->second >= TranslationCount()) return service;
  return EntryAt(it->second).user;
}

void FreeTranslations() {
  TranslationTable& t = Table();
  VaDestroy(t.entries);
  t.entries = nullptr;
  t.byUser.clear();
  t.byService.clear();
  t.loadError = 0;
}

}  // namespace convert
