// Unbuffered files with reads and writes at computed offsets (one system
// call each), the record files built on them, and the opening rules of a
// data directory: the upper-case name the layouts give is tried first, then
// any case.
//
// Every file operation goes through the current platform Env, so a test
// can keep the files in memory or fail chosen operations (FaultInjectingEnv).
#pragma once

#include <algorithm>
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
  // Makes every file written on this file's file system durable (one
  // sync for a batch of files); see platform::OpenFile.
  bool SyncFileSystem();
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
// keep the window equal to the file.
//
// Held writes. Records written one after another are held in memory (up to
// kHeldBytes) and reach the file in one write: a history appended day by
// day costs a system call per 64 KB instead of one per record. They reach
// it before anything else touches the file: a write elsewhere, a read past
// the window, a rewrite, file() (every direct use of the file goes through
// it), Flush and Close; the bytes reach the file in the order they were
// written, so every state a stop can leave is one it left before. A write
// that fails there is kept: Flush, Close and every later WriteRecord give
// false (errno as the write left it) until the next Attach, since records
// the family already counted may not be in the file. A family flushes
// (Flush) before it writes another file that describes these records (a
// master record), and gives up the security when that fails.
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
//
// Many rewrites committed together. A sync costs about as much for one
// file as for all that wait, so CommitRewrite is also there in two steps:
// StageRewrite writes the new file beside the old one and reads go to it
// from then on; once every file of a batch is staged, one
// SyncStagedFileSystem (on any one of them per file system, staged before
// the others) makes them all durable, and PlaceStaged(true) renames each
// over its old file. Until the rename the old file keeps its name, and a
// stop leaves the new one as a leftover of the kind above. PlaceStaged
// without the batch sync syncs the file itself; a failed rename, or
// DropStaged (Close does it too), removes the new file and makes the old
// one the file again.
class RecordFile {
 public:
  RecordFile() = default;
  // `path`: the name the file was opened by, as the directory holds it;
  // without one the file cannot be rewritten.
  void Attach(File&& file, int recordLength, int headerLength, std::string path = std::string());
  ~RecordFile();
  // The file itself, with every held record in it (a failed write there
  // is given by the next Flush or Close).
  File& file() {
    if (!held_.empty()) Flush();
    return file_;
  }
  // Writes the held records; false (errno set) when they, or an earlier
  // held write, did not reach the file whole.
  bool Flush();
  // The name the file was opened by ("" when none was given).
  const std::string& path() const { return path_; }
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
  // How many records from i on the read window holds whole, one after
  // the other (0 when it does not hold record i).
  int32_t CachedRun(int32_t i) const {
    if (rewriting_) {
      if (i < 0 || length_ <= 0) return 0;
      const int64_t whole = (static_cast<int64_t>(image_.size()) - header_) / length_;
      return whole > i ? static_cast<int32_t>(std::min<int64_t>(whole - i, INT32_MAX)) : 0;
    }
    if (i < cacheFirst_ || i >= cacheFirst_ + cacheCount_) return 0;
    return cacheFirst_ + cacheCount_ - i;
  }
  // Reads records [first, first + count) into the read window in one read,
  // whatever the file counts (a family reads the tail it will work on, and
  // what lies past it, on opening). The bytes the read gave: fewer than
  // asked where the file ends; -1 when it failed, the window then empty.
  int64_t FillWindow(int32_t first, int32_t count);
  // The read window's room, handed from a file being closed to the next
  // one opened (a family opens a file a security, each with a small window
  // as a rule): TakeWindowRoom leaves this file none, and gives it only
  // when it is at most `atMost` bytes (a whole file read keeps nothing
  // back); GiveWindowRoom is for a file whose window is empty.
  std::unique_ptr<uint8_t[]> TakeWindowRoom(size_t atMost, size_t& bytes);
  void GiveWindowRoom(std::unique_ptr<uint8_t[]> room, size_t bytes);
  // Writes record i (held, see above); false when it, or an earlier held
  // write, failed.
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
  // The two steps of CommitRewrite (see above). StageRewrite: false (errno
  // set) with the old file still the file and nothing left beside it.
  bool StageRewrite(const uint8_t* head, size_t headBytes, int64_t size);
  bool staged() const { return !staged_.empty(); }
  bool SyncStagedFileSystem();
  // True when the new file took the name; false (errno set) when the old
  // one is the file again.
  bool PlaceStaged(bool durable);
  void DropStaged();
  // The file system the file lives on (device), for grouping a batch.
  uint64_t device() const { return original_.device; }
  static std::string RewriteName(const std::string& path, uint64_t inode);

  // False when the system reports that the file's last writes failed.
  bool Close();

 private:
  static constexpr int32_t kWindow = 64;
  static constexpr int32_t kLongWindowBytes = 1 << 20;
  static constexpr size_t kHeldBytes = 64 * 1024;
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
  // Records written and not yet in the file: heldFirst_ on, in order.
  std::vector<uint8_t> held_;
  int32_t heldFirst_ = 0;
  int heldError_ = 0;  // errno of a held write that failed, or 0
  bool rewriting_ = false;
  std::vector<uint8_t> image_;   // the rewritten file's bytes
  platform::PathInfo original_;  // the file the rewrite replaces
  File old_;                     // the old file while the new one is staged
  std::string staged_;           // the staged new file's name, or ""
};

// Commits the staged rewrites of these files together: one sync of each
// file system they are on (through the first file staged there), then each
// is renamed over its old file (one alone on its file system syncs
// itself). placed[i] says whether file i took its
// name; after a failed sync none of that file system's does, and every
// one that did not has its old file back. Files not staged count as placed.
void PlaceStagedTogether(const std::vector<RecordFile*>& files, std::vector<bool>& placed);

// Names inside one data directory, found without regard to case. The
// directory is listed at the first name that is not there as given, and
// listed again only when it has changed since; files this program creates
// are added by Remember. A listing is searched name by name for the first
// few names looked up in it (an update looks for EMASTER and XMASTER that
// are mostly not there, and for nothing else); a directory asked for more
// is indexed by upper-cased name.
class DirectoryNames {
 public:
  explicit DirectoryNames(std::string dir = std::string()) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  // The full path of an existing file called `name` in any case, or "".
  // `name` is tried as given first (one system call when it is there).
  std::string Find(const std::string& name);
  void Remember(const std::string& actualName);

 private:
  static constexpr int kSearchesBeforeIndex = 4;
  // The name the listing holds for `name` in any case (the byte-smallest
  // of several), or null.
  const std::string* Listed(const std::string& name);
  const std::string* Scan(const std::string& name) const;  // names_, name by name
  std::string dir_;
  bool listed_ = false;
  int64_t listedAt_ = 0;  // the directory's change time when listed, in ns
  std::vector<std::string> names_;  // the listing, and the names remembered
  int searches_ = 0;                // of this listing, name by name
  bool indexed_ = false;            // byUpper_ holds names_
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
