// What more than one data-file family does the same way: the registry of
// open directory handles whose release waits for their last security, the
// record seek of files that count their records in a header word, and the
// directory listing and file creation of the families whose securities are
// one file each (CP's "<SYMBOL>.PRO", TT's "<SYMBOL>.TT<period>").
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "io/contract.h"
#include "io/file.h"
#include "io/format_driver.h"

namespace io {

// The directories of one family that are open now. A handle is looked up
// here before it is touched, so one closed already (or of another family)
// is reported as the caller's error instead of being read after it was
// released. A directory closed while securities of it are still open is
// released when the last of them closes, since they describe themselves
// with its listing. Dir needs the members `openSecurities` and `closed`.
template <typename Dir>
class OpenDirectories {
 public:
  void Add(Dir* d) { open_.push_back(d); }

  Dir* Find(DirectoryHandle handle, const char* what) const {
    auto it = std::find_if(open_.begin(), open_.end(),
                           [handle](Dir* o) { return static_cast<Directory*>(o) == handle; });
    if (handle == nullptr || it == open_.end()) ContractViolation(what);
    return *it;
  }

  void Close(Dir* d) {
    open_.erase(std::find(open_.begin(), open_.end(), d));
    if (d->openSecurities == 0) delete d;
    else d->closed = true;
  }

  static void SecurityOpened(Dir* d) { ++d->openSecurities; }
  static void SecurityClosed(Dir* d) {
    if (--d->openSecurities == 0 && d->closed) delete d;
  }

 private:
  std::vector<Dir*> open_;
};

// The highest record index a 16-bit count word (records + 1) can name.
constexpr int32_t kMaxCountedRecordIndex = 32767;

// SeekRecord over records that follow a header counting them (countWord =
// records + 1): 0 when the index was moved, -1 (index unchanged) for a
// place before the first record, whose bytes would be the header, or past
// what the count word can name. An unknown direction ends the program.
inline int SeekCountedRecord(int16_t& index, int32_t countWord, int16_t offset, int whence) {
  int32_t target = 0;
  switch (whence) {
    case kSeekSet: target = offset; break;
    case kSeekCur: target = index + offset; break;
    case kSeekEnd: target = countWord + offset - 1; break;
    default: StopProgram("MSP_FILE_SEEK - error in direction\n", 255);
  }
  if (target < 0 || target > kMaxCountedRecordIndex) return -1;
  index = static_cast<int16_t>(target);
  return 0;
}

// The longest symbol a SecurityEntry holds, and so the longest base name
// of a security file.
constexpr size_t kMaxFileSymbol = 14;

struct ListedFile {
  std::string name;    // as the directory holds it
  std::string symbol;  // the name without its extension, upper-cased
};

// The listing of one directory's security files. It is taken at the first
// Next after the directory opened or after Restart, so that whoever lists
// sees the files there are when the listing begins. Names that `accept`
// turns down, and names that give no symbol of 1 to 14 characters, are
// passed over. The counter numbers the files handed out (the entries'
// sequence and locator).
class FileListing {
 public:
  FileListing(const char* pattern, bool (*accept)(const std::string& name)) : pattern_(pattern), accept_(accept) {}
  void Restart() {
    started_ = false;
    names_.clear();
    next_ = 0;
    counter_ = 0;
  }
  bool Next(const std::string& directory, ListedFile& out);
  int16_t counter() const { return counter_; }
  void Advance() { ++counter_; }

 private:
  const char* pattern_;
  bool (*accept_)(const std::string& name);
  bool started_ = false;
  std::vector<std::string> names_;
  size_t next_ = 0;
  int16_t counter_ = 0;
};

// SeekDirectory of the one-file families: whence must be 0; the listing
// restarts and `offset` entries are skipped with the family's
// NextSecurity, so that the next one gives entry number offset.
int SeekListing(DirectoryHandle d, FileListing& listing, int16_t offset, int whence,
                int (*nextSecurity)(DirectoryHandle, SecurityEntry&));

// Creates "<SYMBOL><extension>" (the symbol upper-cased) for a new security
// and writes its first bytes. False, with nothing created, when the symbol
// cannot be a file name inside the directory (SymbolIsFileName), when a
// file of that name exists in any case (an existing history is never
// replaced), or when the file cannot be made; a file whose first bytes
// cannot be written is removed again, as it would block every later
// creation. On success `file` is open for reading and writing.
bool CreateSecurityFile(DirectoryNames& names, const std::string& directory, const char* symbol,
                        const std::string& extension, const std::string& firstBytes, File& file);

// The name of a symbol's file: the symbol upper-cased and the extension.
std::string SecurityFileName(const std::string& symbol, const std::string& extension);

// DataFamily::CommitStaged of a family whose securities have one record
// file each (`file`) and an `abandoned` mark that keeps a security whose
// old file stayed from writing anything more.
template <typename Sec, typename As>
void CommitStagedFiles(const std::vector<SecurityHandle>& securities, std::vector<int>& results, As asSecurity,
                       RecordFile Sec::*file) {
  std::vector<RecordFile*> files;
  for (SecurityHandle h : securities) files.push_back(&(asSecurity(h)->*file));
  std::vector<bool> placed;
  PlaceStagedTogether(files, placed);
  results.assign(securities.size(), 0);
  for (size_t i = 0; i < securities.size(); ++i) {
    if (placed[i]) continue;
    asSecurity(securities[i])->abandoned = true;
    results[i] = -1;
  }
}

}  // namespace io
