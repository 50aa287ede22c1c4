// An Env that fails chosen operations of another one: the countdown
// (operation N and, when it sticks, every later one fail, as a crash or a
// full disk would leave them) and standing refusals for names (a folder
// without write permission, a file that cannot be read), each with the
// errno the test chooses.
//
// Counted operations: Open, ReadAt, WriteAt, Truncate, Sync (and
// SyncFileSystem, as a sync), Rename, Remove,
// MakeDirectory, Close, Stat, ListDirectory and TryLockExclusive. Info,
// SetAccess, the clock and SleepNs are never failed. A test installs it (ScopedEnv) over the Env
// that holds the files, and must not destroy it while files it opened are
// still open.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace platform {

class FaultInjectingEnv : public EnvWrapper {
 public:
  enum Operation : unsigned {
    kOpen = 1u << 0,
    kRead = 1u << 1,
    kWrite = 1u << 2,
    kTruncate = 1u << 3,
    kSync = 1u << 4,
    kRename = 1u << 5,
    kRemove = 1u << 6,
    kMakeDirectory = 1u << 7,
    kClose = 1u << 8,
    kStat = 1u << 9,
    kList = 1u << 10,
    kLock = 1u << 11,
    kAllOperations = (1u << 12) - 1,
    // What changes a file: what a full disk or a crash stops.
    kChanges = kWrite | kTruncate | kSync | kRename | kRemove | kMakeDirectory | kClose,
  };

  explicit FaultInjectingEnv(Env* target) : EnvWrapper(target) {}

  // Operation number n of the kinds given, counted from this call (1 = the
  // next), fails with `error`; with `sticky` every later one of those kinds
  // fails too. n = 0 ends the countdown.
  void FailFrom(int n, int error = EIO, unsigned kinds = kAllOperations, bool sticky = true);
  // Every operation of the kinds given on a path that holds `pathPart` (on
  // an open file: the path it was opened by) fails with `error`, until
  // Clear. A kOpen rule may name the mode: kOpenForWriting refuses only
  // opens that could change the file.
  void Refuse(unsigned kinds, const std::string& pathPart, int error);
  static constexpr unsigned kOpenForWriting = 1u << 20;
  void Clear();
  // Operations counted since the last FailFrom (or since construction).
  int Count() const { return count_; }
  // How many operations have been failed since the last FailFrom.
  int Failed() const { return failed_; }

  // True (with errno set) when this operation is to fail. Used by the
  // files this Env opens.
  bool Fails(Operation op, const std::string& path, bool writing = false);

  std::unique_ptr<OpenFile> Open(const std::string& path, OpenMode mode) override;
  bool Stat(const std::string& path, PathInfo& info) override;
  bool ListDirectory(const std::string& dir, std::vector<std::string>& names) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool MakeDirectory(const std::string& path) override;

 private:
  struct Refusal {
    unsigned kinds;
    std::string pathPart;
    int error;
  };
  int failFrom_ = 0;
  int error_ = EIO;
  unsigned kinds_ = kAllOperations;
  bool sticky_ = true;
  int count_ = 0;
  int failed_ = 0;
  std::vector<Refusal> refusals_;
};

}  // namespace platform
