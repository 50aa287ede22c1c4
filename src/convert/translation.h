// Symbol translation files (".XLT"): lines "USER=SERVICE" that let a user
// keep a security under a symbol of their own while a service knows it
// under another. One table is loaded at a time, program-wide; the download
// and the conversion each load it at the start of the step that needs it
// and free it at the step's end.
#pragma once

#include <cstdint>
#include <string>

namespace convert {

struct Translation {
  char user[9] = {};
  char service[9] = {};
};
constexpr int kTranslationBytes = 18;

// Reads one line of a translation file (its newline included). False for a
// line without "=", without a line end, or with an empty side.
bool ParseTranslationLine(const std::string& line, Translation& entry);

// Loads the file (found in the current directory whatever its case; a path
// is used as given), replacing any table loaded before. Returns the count; 0 and
// no table when the file does not exist or memory is short.
int LoadTranslations(const std::string& fileName);
int TranslationCount();
// The first entry whose user symbol equals `user` ignoring case gives its
// service symbol; otherwise the symbol comes back unchanged.
std::string ToServiceSymbol(const std::string& user);
// The first entry whose service symbol equals `service` ignoring case gives
// its user symbol; otherwise the symbol comes back unchanged.
std::string ToUserSymbol(const std::string& service);
void FreeTranslations();

}  // namespace convert
