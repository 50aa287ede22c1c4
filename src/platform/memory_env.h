// An Env whose files live in memory: for tests and fuzz targets that want
// a file system of their own, with no disk and nothing left behind.
//
// Paths are taken lexically ("a//b/./c" is "a/b/c"; ".." removes the
// folder before it); the current folder is the root. Folders must be made
// before files are created in them; the root always exists. Locks are
// held per open file, as the real ones are. The clock stands still at the
// time it is given, and moves only by what SleepNs lets pass, so a wait of
// minutes is over at once. Files have no permission bits (kCreateNewPrivate is
// kCreateNew here).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/env.h"

namespace platform {

class MemoryEnv : public Env {
 public:
  MemoryEnv();
  ~MemoryEnv() override;

  std::unique_ptr<OpenFile> Open(const std::string& path, OpenMode mode) override;
  bool Stat(const std::string& path, PathInfo& info) override;
  bool ListDirectory(const std::string& dir, std::vector<std::string>& names) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool MakeDirectory(const std::string& path) override;
  int64_t NowNs() override { return now_; }
  void SleepNs(int64_t ns) override {
    if (ns > 0) now_ += ns;
  }

  void SetNowNs(int64_t ns) { now_ = ns; }
  // Test access: the bytes of a file (false when there is none), and a
  // file put in place whole (its folders are made).
  bool Contents(const std::string& path, std::string& bytes) const;
  void Put(const std::string& path, const std::string& bytes);

  struct Node;

 private:
  static std::string Normal(const std::string& path);
  static std::string Parent(const std::string& normal);
  bool FolderExists(const std::string& normal) const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> folders_;
  int64_t now_ = 0;
  uint64_t nextInode_ = 1;
};

}  // namespace platform
