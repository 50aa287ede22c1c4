// Unbuffered files with reads and writes at computed offsets (one system
// call each), the record files built on them, and the opening rules of a
// data directory: the upper-case name the layouts give is tried first, then
// any case.
//
// Every file operation goes through the current platform Env, so a test
// can keep the files in memory or fail chosen operations (FaultInjectingEnv).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/text.h"
#include "platform/env.h"

namespace io {

// An open file owned by the object; closed by Close or the destructor.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  enum class Mode {
    kReadWrite,       // existing file only
    kReadOnly,        // existing file only
    kCreateTruncate,  // create or empty, read and write
    kCreateNew,       // create; fails when the name exists
  };
  // False on failure, with errno set.
  bool Open(const std::string& path, Mode mode);
  bool IsOpen() const { return file_ != nullptr; }
  // Bytes transferred (a short count at the end of the file), or -1.
  // A write that stores fewer bytes than asked is a failure.
  int64_t ReadAt(int64_t offset, void* buffer, size_t bytes);
  int64_t WriteAt(int64_t offset, const void* buffer, size_t bytes);
  int64_t Size();  // -1 on failure
  bool Truncate(int64_t size);
  // An advisory write lock on the whole file, owned by this open file (not
  // by the process: another File on the same file in this program is kept
  // out too, and closing it does not release this one). It goes with the
  // Close, or with the process. False when someone else holds a lock on
  // the file (errno EAGAIN) or locking failed.
  bool TryLockExclusive();
  // Device and inode: two paths naming one file compare equal.
  bool Identity(uint64_t& device, uint64_t& inode);
  // The file's size, identity and who may use it; SetAccess gives it the
  // permissions (and, where allowed, owner) of another.
  bool Info(platform::PathInfo& info);
  bool SetAccess(const platform::PathInfo& like);
  // Makes the bytes written so far durable before any written later.
  bool Sync();
  // False when the system reports that the file's last writes failed.
  bool Close();

 private:
  std::unique_ptr<platform::OpenFile> file_;
};

// Fixed-length records after a header: record i at header + i * length.
// Reads fill a small read-ahead window in one system call, so a backward
// search from the end and the averaging window after it read once; a read
// going on forward past the window takes the rest of the counted records
// (up to a megabyte) in one more, so a whole file is read in two; writes
// go to the file at once and keep the window equal to the file.
//
// Tail rewrites. A write over a record the file holds would change its
// history in place, where a stop half-way leaves a tail half old and half
// new. So before such a write the family calls BeginRewrite: the file's
// bytes come into memory, and from then on reads and writes work on that
// copy alone. CommitRewrite writes the copy as a new file beside the old
// one (created, never an existing name), gives it the old file's
// permissions and owner where the file system keeps them, makes it
// durable and renames it over the old one in one step: whoever reads the
// name, and whatever a stop leaves, sees the old file or the new one whole. Programs that hold the old file open go on
// reading the old history. A failed commit, or AbandonRewrite, leaves the
// file as it was. The new file is named after the file it replaces, with
// that file's inode in the name (RewriteName): a stop before the rename
// leaves it beside a file that still has that inode, so the next rewrite of
// that file knows it for a leftover of its own and removes it; no other
// name is ever removed. Until then no listing takes it and nothing reads
// it (looking for one at every open would cost the daily run a directory
// search per security).
class RecordFile {
 public:
  RecordFile() = default;
  // `path`: the name the file was opened by, as the directory holds it;
  // without one the file cannot be rewritten.
  void Attach(File&& file, int recordLength, int headerLength, std::string path = std::string());
  File& file() { return file_; }
  int recordLength() const { return length_; }
  int headerLength() const { return header_; }

  // Reads record i (the caller knows it exists, i < limit). Returns the
  // bytes read: length on success, fewer at the end of the file, -1 on error.
  int ReadRecord(int32_t i, int32_t limit, uint8_t* out);
  // The bytes of record i where the read window holds them whole (nullptr
  // when it does not: read it with ReadRecord), valid until the next read
  // or write.
  const uint8_t* CachedRecord(int32_t i) const {
    if (rewriting_) {
      const int64_t at = header_ + static_cast<int64_t>(i) * length_;
      if (i < 0 || at + length_ > static_cast<int64_t>(image_.size())) return nullptr;
      return image_.data() + at;
    }
    if (i < cacheFirst_ || i >= cacheFirst_ + cacheCount_) return nullptr;
    return cache_.get() + static_cast<size_t>(i - cacheFirst_) * length_;
  }
  // Writes record i; true when every byte was stored.
  bool WriteRecord(int32_t i, const uint8_t* in);

  // Takes the file's first `bytes` (the part whose records count) into
  // memory for a rewrite. False, with nothing changed, when it cannot be
  // read or the file has no path.
  bool BeginRewrite(int64_t bytes);
  bool rewriting() const { return rewriting_; }
  // Replaces the file by the rewritten copy. `head` (headBytes of it)
  // becomes the file's first bytes; the new file ends at `size`, or, with
  // size -1, keeps what the old file holds past the copy. True when the
  // new file is in place; false (errno set) when the old one still is.
  bool CommitRewrite(const uint8_t* head, size_t headBytes, int64_t size);
  void AbandonRewrite();
  static std::string RewriteName(const std::string& path, uint64_t inode);

  // False when the system reports that the file's last writes failed.
  bool Close();

 private:
  static constexpr int32_t kWindow = 64;
  static constexpr int32_t kLongWindowBytes = 1 << 20;
  // Makes the copy at least `end` bytes long with the old file's bytes
  // (zeros past its end).
  bool GrowImage(int64_t end);
  File file_;
  std::string path_;
  int length_ = 0;
  int header_ = 0;
  int32_t cacheFirst_ = 0;
  int32_t cacheCount_ = 0;
  // The window's bytes, never cleared to zeros first: a whole file read
  // into it would pay for the clearing as much as for the read.
  std::unique_ptr<uint8_t[]> cache_;
  size_t cacheRoom_ = 0;
  // Room for `bytes` in the window, keeping the records it holds.
  void ReserveWindow(size_t bytes);
  bool rewriting_ = false;
  std::vector<uint8_t> image_;   // the rewritten file's bytes
  platform::PathInfo original_;  // the file the rewrite replaces
};

// Names inside one data directory, found without regard to case. The
// directory is listed at the first name that is not there as given, and
// listed again only when it has changed since; files this program creates
// are added by Remember.
class DirectoryNames {
 public:
  explicit DirectoryNames(std::string dir = std::string()) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  // The full path of an existing file called `name` in any case, or "".
  // `name` is tried as given first (one system call when it is there).
  std::string Find(const std::string& name);
  void Remember(const std::string& actualName);

 private:
  std::string dir_;
  bool listed_ = false;
  int64_t listedAt_ = 0;  // the directory's change time when listed, in ns
  std::unordered_map<std::string, std::string> byUpper_;
};

// Opens `name` (the upper-case name the layouts give) inside the
// directory: as given first, then in whatever case the directory holds it.
// On success `path` is the path opened. False with errno set otherwise.
bool OpenExisting(DirectoryNames& names, const std::string& name, File::Mode mode, File& file,
                  std::string* path = nullptr);

// The symbol a listed file stands for: its name without the extension the
// listing matched ("BRK.A.PRO" is BRK.A), or "" when that leaves nothing.
std::string SymbolOfFileName(const std::string& fileName);

// True when a symbol can become a file name inside its directory: not
// empty, no '/', '\' or NUL, and not "." or "..".
bool SymbolIsFileName(const char* symbol, size_t maxLength);

}  // namespace io
