/*
 * Does the shared work of families that keep one file per security: listing the files, seeking in
 * that list and creating a new file. Next hands out names from a list taken once, until Restart
 * drops it; it leaves the counter alone, which moves only through Advance.
 */
#include "io/family_common.h"

#include <cstdio>

#include "platform/dos.h"

namespace io {

bool FileListing::Next(const std::string& directory, ListedFile& out) {
  if (!started_) {
    started_ = true;
    names_ = dos::FindFiles(dos::JoinPath(directory, pattern_));
    next_ = 0;
  }
  while (next_ < names_.size()) {
    const std::string& name = names_[next_++];
    if (accept_ && !accept_(name)) continue;
    // DOS listed every name in upper case; a copied directory may hold
    // "ibm.pro", whose security is IBM all the same. A name that no symbol
    // would produce is not one of ours.
    std::string symbol = UpperCase(SymbolOfFileName(name));
    if (symbol.empty() || symbol.size() > kMaxFileSymbol) continue;
    out.name = name;
    out.symbol = std::move(symbol);
    return true;
  }
  return false;
}

int SeekListing(DirectoryHandle d, FileListing& listing, int16_t offset, int whence,
                int (*nextSecurity)(DirectoryHandle, SecurityEntry&)) {
  if (whence != kSeekSet) ContractViolation("SeekDirectory of a file listing counts from the first entry only");
  listing.Restart();
  SecurityEntry skipped;
  // Running out of entries early still returns 0, and a negative offset skips nothing.
  for (int i = 0; i < offset; ++i)
    if (!nextSecurity(d, skipped)) break;
  return 0;
}

std::string SecurityFileName(const std::string& symbol, const std::string& extension) {
  return UpperCase(symbol) + extension;
}

bool CreateSecurityFile(DirectoryNames& names, const std::string& directory, const char* symbol,
                        const std::string& extension, const std::string& firstBytes, File& file) {
  if (!SymbolIsFileName(symbol, kMaxFileSymbol)) return false;
  const std::string name = SecurityFileName(symbol, extension);
  // Find also matches other cases; kCreateNew alone would miss "ibm.pro" beside "IBM.PRO" on a
  // case-sensitive file system.
  if (!names.Find(name).empty()) return false;
  const std::string path = dos::JoinPath(directory, name);
  if (!file.Open(path, File::Mode::kCreateNew)) return false;
  names.Remember(name);
  if (!firstBytes.empty() &&
      file.WriteAt(0, firstBytes.data(), firstBytes.size()) != static_cast<int64_t>(firstBytes.size())) {
    file.Close();
    // The name stays remembered, but Find checks that the file exists before returning it, so a
    // later creation is not blocked.
    platform::CurrentEnv().Remove(path);
    return false;
  }
  return true;
}

}  // namespace io
