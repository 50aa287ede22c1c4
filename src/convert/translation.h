// Symbol translation files (".XLT"): lines "USER=SERVICE" that let a user
// keep a security under a symbol of their own while a service knows it
// under another. One table is loaded at a time, program-wide; the download
// and the conversion each load it at the start of the step that needs it
// and free it at the step's end.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace convert {

struct VirtualArray;

struct Translation {
  char user[9] = {};
  char service[9] = {};
};
constexpr int kTranslationBytes = 18;

// The table loaded last: its entries, and the upper-cased symbol to the
// position of its first entry, each way (the conversion looks up every
// collected quote).
struct TranslationTable {
  VirtualArray* entries = nullptr;
  std::unordered_map<std::string, int> byUser;
  std::unordered_map<std::string, int> byService;
  int loadError = 0;  // see TranslationLoadError
};

// Reads one line of a translation file (its newline included). False for a
// line without "=", without a line end, or with an empty side.
bool ParseTranslationLine(const std::string& line, Translation& entry);

// Loads the file (found in the current directory whatever its case; a path
// is used as given), replacing any table loaded before. Returns the count; 0 and
// no table when the file does not exist, cannot be read whole (which is
// said on the console) or memory is short.
int LoadTranslations(const std::string& fileName);
// 0, or the system's reason the file of the last LoadTranslations is there
// but could not be read whole (a failed open or read, or a folder that
// could not be searched for it): quotes would then keep the service's
// symbols, and a conversion must not pass for a good one. A name that is
// no plain file (NoSettingsFile) is said too, but is no such failure.
int TranslationLoadError();

// Whether an error opening a settings file (translations, indicator
// symbols) means that the name leads to no plain file at all (a folder, a
// FIFO or device, a link to nothing or a loop of links), which is taken as
// no such file after saying so, rather than as a failed read.
bool NoSettingsFile(int err);
int TranslationCount();
// The first entry whose user symbol equals `user` ignoring case gives its
// service symbol; otherwise the symbol comes back unchanged.
std::string ToServiceSymbol(const std::string& user);
// The first entry whose service symbol equals `service` ignoring case gives
// its user symbol; otherwise the symbol comes back unchanged.
std::string ToUserSymbol(const std::string& service);
void FreeTranslations();

}  // namespace convert
