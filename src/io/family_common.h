// What more than one data-file family does the same way: the registry of
// open directory handles whose release waits for their last security, and
// the record seek of files that count their records in a header word.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "io/contract.h"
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

}  // namespace io
