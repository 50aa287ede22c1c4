/*
 * Wraps another Env so that chosen operations fail with an errno picked by the caller. An
 * operation that can fail first asks Fails and reaches the target only when the answer is no.
 * Opened files come back wrapped in FaultFile, which asks the same Fails with the path it was
 * opened by, so work on files and on paths advances one shared countdown.
 */
#include "platform/fault_env.h"

#include <cerrno>

namespace platform {
namespace {

class FaultFile : public OpenFile {
 public:
  FaultFile(std::unique_ptr<OpenFile> target, FaultInjectingEnv* env, std::string path)
      : target_(std::move(target)), env_(env), path_(std::move(path)) {}

  int64_t ReadAt(int64_t offset, void* buffer, size_t bytes) override {
    if (env_->Fails(FaultInjectingEnv::kRead, path_)) return -1;
    return target_->ReadAt(offset, buffer, bytes);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, size_t bytes) override {
    if (env_->Fails(FaultInjectingEnv::kWrite, path_)) return -1;
    return target_->WriteAt(offset, buffer, bytes);
  }
  bool Info(PathInfo& info) override { return target_->Info(info); }
  bool SetAccess(const PathInfo& like) override { return target_->SetAccess(like); }
  bool Truncate(int64_t size) override {
    if (env_->Fails(FaultInjectingEnv::kTruncate, path_)) return false;
    return target_->Truncate(size);
  }
  bool Sync() override {
    if (env_->Fails(FaultInjectingEnv::kSync, path_)) return false;
    return target_->Sync();
  }
  bool SyncFileSystem() override {
    if (env_->Fails(FaultInjectingEnv::kSync, path_)) return false;
    return target_->SyncFileSystem();
  }
  bool TryLockExclusive() override {
    if (env_->Fails(FaultInjectingEnv::kLock, path_)) return false;
    return target_->TryLockExclusive();
  }
  bool Close() override {
    // A repeated Close answers true without asking Fails, so closing twice takes one step of the
    // countdown, not two.
    if (closed_) return true;
    closed_ = true;
    // A failed close still lets the file go, as the system's does.
    bool failed = env_->Fails(FaultInjectingEnv::kClose, path_);
    // Closing the target may overwrite errno, so the injected code is kept here and put back
    // before returning.
    int err = errno;
    bool ok = target_->Close();
    if (failed) {
      errno = err;
      return false;
    }
    return ok;
  }

 private:
  std::unique_ptr<OpenFile> target_;
  FaultInjectingEnv* env_;
  std::string path_;
  bool closed_ = false;
};

}  // namespace

void FaultInjectingEnv::FailFrom(int n, int error, unsigned kinds, bool sticky) {
  failFrom_ = n;
  error_ = error;
  kinds_ = kinds;
  sticky_ = sticky;
  count_ = 0;
  failed_ = 0;
}

void FaultInjectingEnv::Refuse(unsigned kinds, const std::string& pathPart, int error) {
  refusals_.push_back({kinds, pathPart, error});
}

void FaultInjectingEnv::Clear() {
  refusals_.clear();
  FailFrom(0);
}

bool FaultInjectingEnv::Fails(Operation op, const std::string& path, bool writing) {
  // A matching refusal returns before the countdown is touched, so it moves neither count_ nor
  // failed_. The earliest rule added wins.
  for (const Refusal& r : refusals_) {
    if ((r.kinds & op) == 0) continue;
    // The mode flag only narrows a rule that also holds kOpen, since the test above looks at op
    // alone.
    if (op == kOpen && (r.kinds & kOpenForWriting) != 0 && !writing) continue;
    if (path.find(r.pathPart) == std::string::npos) continue;
    errno = r.error;
    return true;
  }
  if ((kinds_ & op) == 0) return false;
  // Counts even with failFrom_ at 0, so a run without failures can tell how many operations there
  // are to fail.
  ++count_;
  // With failFrom_ at 3 the third counted operation fails; the fourth and later ones fail only if
  // sticky_ is set.
  if (failFrom_ > 0 && (count_ == failFrom_ || (sticky_ && count_ > failFrom_))) {
    ++failed_;
    errno = error_;
    return true;
  }
  return false;
}

std::unique_ptr<OpenFile> FaultInjectingEnv::Open(const std::string& path, OpenMode mode) {
  if (Fails(kOpen, path, mode != OpenMode::kReadOnly)) return nullptr;
  std::unique_ptr<OpenFile> f = target()->Open(path, mode);
  if (!f) return nullptr;
  return std::make_unique<FaultFile>(std::move(f), this, path);
}

bool FaultInjectingEnv::Stat(const std::string& path, PathInfo& info) {
  if (Fails(kStat, path)) return false;
  return target()->Stat(path, info);
}

bool FaultInjectingEnv::ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  if (Fails(kList, dir)) return false;
  return target()->ListDirectory(dir, names);
}

// The line feed between the names keeps a pathPart without one from matching across their joint.
bool FaultInjectingEnv::Rename(const std::string& from, const std::string& to) {
  // Counted once; a refusal of either name refuses it.
  if (Fails(kRename, from + '\n' + to)) return false;
  return target()->Rename(from, to);
}

bool FaultInjectingEnv::Remove(const std::string& path) {
  if (Fails(kRemove, path)) return false;
  return target()->Remove(path);
}

bool FaultInjectingEnv::MakeDirectory(const std::string& path) {
  if (Fails(kMakeDirectory, path)) return false;
  return target()->MakeDirectory(path);
}

}  // namespace platform
