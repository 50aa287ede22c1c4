// The program's one way to the file system and the wall clock.
//
// Every file the program opens, every name it looks up, lists, renames or
// removes, and every reading of the date goes through the current Env. The
// real one (the default) calls the system; MemoryEnv keeps files in memory;
// EnvWrapper forwards every call to another Env, so that a test can derive
// from it to change a few (FaultInjectingEnv fails chosen operations with
// a chosen error; a wrapper with a clock of its own makes a long wait
// pass at once). Only the serial port and the terminal bypass it.
//
// Errors are returned, never thrown: a call that fails returns false, -1 or
// nullptr with errno set to the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class OpenMode {
  kReadOnly,        // an existing plain file (EISDIR for a folder, EINVAL for a FIFO or device)
  kReadWrite,       // an existing file
  kCreateTruncate,  // create or empty, read and write
  kCreateNew,       // create; EEXIST when the name exists (a link there is not followed)
  kReadWriteCreate, // open as it is, or create it empty
  kCreateNewPrivate,  // as kCreateNew, readable and writable by its owner only (settings with passwords)
};

struct PathInfo {
  enum class Type { kRegular, kDirectory, kOther };
  Type type = Type::kOther;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // last change of the contents, ns since the epoch
  uint64_t device = 0;     // device and inode: two names of one file compare equal
  uint64_t inode = 0;
  // Who may use the file: permission bits (07777), owner and group, where
  // the Env knows them.
  bool hasAccess = false;
  uint32_t permissions = 0;
  uint32_t owner = 0, group = 0;
};

// A file opened through an Env. Reads and writes name their offset; there
// is no file position. Closed by Close (which reports a failure) or by the
// destructor (which cannot).
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Bytes read: fewer than asked only at the end of the file; -1 on error.
  virtual int64_t ReadAt(int64_t offset, void* buffer, size_t bytes) = 0;
  // Bytes written, all of them, or -1 (ENOSPC when the disk took none).
  virtual int64_t WriteAt(int64_t offset, const void* buffer, size_t bytes) = 0;
  virtual bool Info(PathInfo& info) = 0;
  virtual bool Truncate(int64_t size) = 0;
  // Makes what was written durable before what is written next.
  virtual bool Sync() = 0;
  // Makes everything written to the file system this file lives on
  // durable, for many files at the cost of one sync: a batch of files
  // written beside the ones they replace is synced once before any is
  // renamed. False when a write-back on that file system failed since this
  // file was opened, so open it before the writes it is to vouch for.
  virtual bool SyncFileSystem() = 0;
  // An advisory write lock on the whole file, held by this open file until
  // it is closed. False with EAGAIN when another open file holds it.
  virtual bool TryLockExclusive() = 0;
  // Gives the file the permission bits of `like` and, where the system
  // lets this program, its owner and group: a file written to replace
  // another keeps who may use it. False with errno when the bits could not
  // be set; an Env that keeps no such attributes does nothing.
  virtual bool SetAccess(const PathInfo& like) {
    (void)like;
    return true;
  }
  virtual bool Close() = 0;
};

class Env {
 public:
  virtual ~Env() = default;
  virtual std::unique_ptr<OpenFile> Open(const std::string& path, OpenMode mode) = 0;
  // Follows symbolic links. False with errno (ENOENT) when there is nothing.
  virtual bool Stat(const std::string& path, PathInfo& info) = 0;
  // The names inside a folder ("" = the current one) without "." and "..",
  // in no particular order.
  virtual bool ListDirectory(const std::string& dir, std::vector<std::string>& names) = 0;
  // Replaces `to` in one step when it exists.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool Remove(const std::string& path) = 0;
  virtual bool MakeDirectory(const std::string& path) = 0;
  // The wall clock: nanoseconds since the epoch.
  virtual int64_t NowNs() = 0;
  // Lets `ns` nanoseconds pass: a wait between tries (a lock held by
  // another program) goes through here, so that an Env with a clock of its
  // own moves that clock instead of sleeping.
  virtual void SleepNs(int64_t ns) = 0;
};

// The Env every part of the program uses. Install returns the one it
// replaces; nullptr puts the real one back. The caller keeps ownership of
// what it installs and must restore the old Env before destroying it.
Env& CurrentEnv();
Env* InstallEnv(Env* env);
Env& RealEnv();

// Installs an Env for the lifetime of the object.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env) : old_(InstallEnv(env)) {}
  ~ScopedEnv() { InstallEnv(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* old_;
};

// Forwards every call to another Env, which must outlive it.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  Env* target() const { return target_; }
  std::unique_ptr<OpenFile> Open(const std::string& path, OpenMode mode) override {
    return target_->Open(path, mode);
  }
  bool Stat(const std::string& path, PathInfo& info) override { return target_->Stat(path, info); }
  bool ListDirectory(const std::string& dir, std::vector<std::string>& names) override {
    return target_->ListDirectory(dir, names);
  }
  bool Rename(const std::string& from, const std::string& to) override { return target_->Rename(from, to); }
  bool Remove(const std::string& path) override { return target_->Remove(path); }
  bool MakeDirectory(const std::string& path) override { return target_->MakeDirectory(path); }
  int64_t NowNs() override { return target_->NowNs(); }
  void SleepNs(int64_t ns) override { target_->SleepNs(ns); }

 private:
  Env* target_;
};

// Reads a whole plain file through the current Env. False with errno.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Replaces the file `name` in one step: the new bytes go to `temp` (made
// new; a leftover of a stopped run there is removed first), which takes the
// old file's permissions, is made durable when `durable`, and is renamed
// over `name`. Whatever a stop leaves, whoever reads `name` sees the old
// file or the new one whole. `produce` hands the bytes, in order, to the
// writer it is given; false from it or from a write fails the replacement.
// False with errno set when the old file stays, and no `temp` is left.
using WritePiece = std::function<bool(const std::string&)>;
bool ReplaceFile(const std::string& name, const std::string& temp,
                 const std::function<bool(const WritePiece&)>& produce, bool durable);

}  // namespace platform
