#include "platform/env.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace platform {
namespace {

void FillInfo(const struct stat& st, PathInfo& info) {
  info.type = S_ISREG(st.st_mode)   ? PathInfo::Type::kRegular
              : S_ISDIR(st.st_mode) ? PathInfo::Type::kDirectory
                                    : PathInfo::Type::kOther;
  info.size = st.st_size;
  // The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
  // 2000000005.
  info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  info.hasAccess = true;
  // The mask drops the file type and keeps the set-ID and sticky bits with the rwx ones: mode
  // 0100644 becomes 0644.
  info.permissions = static_cast<uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<uint32_t>(st.st_uid);
  info.group = static_cast<uint32_t>(st.st_gid);
}

class PosixFile : public OpenFile {
  // What Linux moves in one read or write at most.
  static constexpr size_t kMaxOneRead = 0x7ffff000;

 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int64_t ReadAt(int64_t offset, void* buffer, size_t bytes) override {
    if (fd_ < 0 || offset < 0) {
      errno = fd_ < 0 ? EBADF : EINVAL;
      return -1;
    }
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < bytes) {
      const size_t want = bytes - done;
      ssize_t n = ::pread(fd_, p + done, want, offset + static_cast<int64_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? static_cast<int64_t>(done) : -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
      // A file read at an offset gives fewer bytes than asked, in one read
      // the system can make whole, only where it ends (a regular file's read
      // is not cut short by a signal): asking again would only hear the end
      // again, a system call for every short read. (One read moves at most
      // kMaxOneRead bytes.)
      if (static_cast<size_t>(n) < want && want <= kMaxOneRead) break;
    }
    return static_cast<int64_t>(done);
  }

  int64_t WriteAt(int64_t offset, const void* buffer, size_t bytes) override {
    if (fd_ < 0 || offset < 0) {
      errno = fd_ < 0 ? EBADF : EINVAL;
      return -1;
    }
    size_t done = 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    // Goes on after a short write until all bytes are out. On -1 an earlier part may already be in
    // the file.
    while (done < bytes) {
      ssize_t n = ::pwrite(fd_, p + done, bytes - done, offset + static_cast<int64_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // pwrite needs a file that can seek; a pipe or a terminal is
        // written in order.
        if (errno == ESPIPE) n = ::write(fd_, p + done, bytes - done);
        if (n < 0) {
          // The errno here is that of the fallback write, which a signal can interrupt just as it
          // can pwrite.
          if (errno == EINTR) continue;
          return -1;
        }
      }
      // Without this a write that takes nothing would repeat forever.
      if (n == 0) {
        errno = ENOSPC;
        return -1;
      }
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  bool Info(PathInfo& info) override {
    struct stat st;
    if (fd_ < 0) {
      errno = EBADF;
      return false;
    }
    if (::fstat(fd_, &st) != 0) return false;
    FillInfo(st, info);
    return true;
  }

  bool Truncate(int64_t size) override { return fd_ >= 0 && ::ftruncate(fd_, size) == 0; }

  bool Sync() override { return fd_ >= 0 && ::fdatasync(fd_) == 0; }

  bool SyncFileSystem() override {
    if (fd_ < 0) {
      errno = EBADF;
      return false;
    }
    return ::syncfs(fd_) == 0;
  }

  bool SetAccess(const PathInfo& like) override {
    if (fd_ < 0) {
      errno = EBADF;
      return false;
    }
    // A source that knows no access bits asks for nothing, which counts as success.
    if (!like.hasAccess) return true;
    // Only a privileged program may give a file away; any other one made
    // the file as its own user, who owns the original too as a rule. The
    // owner goes first, since changing it clears set-user-ID bits.
    if (::fchown(fd_, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)) != 0 && errno != EPERM)
      return false;
    return ::fchmod(fd_, static_cast<mode_t>(like.permissions)) == 0;
  }

  // The lock belongs to the open file description, not to the process: a second Open of the same
  // file conflicts even within this program, and closing that other one does not release this
  // lock.
  bool TryLockExclusive() override {
    if (fd_ < 0) {
      errno = EBADF;
      return false;
    }
    struct flock lock;
    // Open-file-description locks require l_pid to be 0; the fields not set below rely on this.
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however it grows
    int rc;
    do {
      rc = ::fcntl(fd_, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    // The system may report a conflicting lock by either value; callers need test only EAGAIN.
    if (rc != 0 && errno == EACCES) errno = EAGAIN;
    return rc == 0;
  }

  bool Close() override {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    // Forgotten even when close reports an error, since Linux has released the number by then and
    // a second close could hit a file opened meanwhile.
    fd_ = -1;
    return rc == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

class PosixEnv : public Env {
 public:
  std::unique_ptr<OpenFile> Open(const std::string& path, OpenMode mode) override {
    // Keeps the descriptor from passing to programs started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
      // Opened without waiting, so that a FIFO of that name cannot hang
      // the program; only a plain file is read.
      case OpenMode::kReadOnly: flags |= O_RDONLY | O_NONBLOCK; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      case OpenMode::kCreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
      case OpenMode::kReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
      case OpenMode::kCreateNewPrivate: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    const bool owner = mode == OpenMode::kCreateNewPrivate;
    int fd;
    do {
      // The permission argument matters only when the file is created, and the umask is taken from
      // it: 0666 under umask 022 gives 0644.
      fd = ::open(path.c_str(), flags, owner ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    // Exactly the owner's, whatever the umask took away.
    if (owner) ::fchmod(fd, 0600);
    if (mode == OpenMode::kReadOnly) {
      struct stat st;
      int err = 0;
      // Checks the descriptor rather than the name, so what is checked is the very file that will
      // be read.
      if (::fstat(fd, &st) != 0) err = errno;
      else if (S_ISDIR(st.st_mode)) err = EISDIR;
      else if (!S_ISREG(st.st_mode)) err = EINVAL;
      if (err != 0) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = err;
        return nullptr;
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return std::make_unique<PosixFile>(fd);
  }

  bool Stat(const std::string& path, PathInfo& info) override {
    struct stat st;
    if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return false;
    FillInfo(st, info);
    return true;
  }

  bool ListDirectory(const std::string& dir, std::vector<std::string>& names) override {
    names.clear();
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    // readdir returns null both at the end and on an error; only an errno that was zero beforehand
    // tells them apart.
    errno = 0;
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names.emplace_back(e->d_name);
    }
    // Saved because closedir may overwrite it. When it is not 0 the names read so far stay in the
    // list.
    int err = errno;
    ::closedir(d);
    errno = err;
    return err == 0;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  bool MakeDirectory(const std::string& path) override { return ::mkdir(path.c_str(), 0777) == 0; }

  int64_t NowNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  void SleepNs(int64_t ns) override {
    if (ns <= 0) return;
    struct timespec left = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    // A signal (Ctrl-C) cuts the sleep short; the caller sees the clock.
    ::nanosleep(&left, nullptr);
  }
};

Env* gCurrent = nullptr;

}  // namespace

// Built on first use, so code running before main can call it too.
Env& RealEnv() {
  static PosixEnv real;
  return real;
}

Env& CurrentEnv() { return gCurrent != nullptr ? *gCurrent : RealEnv(); }

// Returns the raw pointer, null when the real Env was in force; installing that value again
// restores the former state.
Env* InstallEnv(Env* env) {
  Env* old = gCurrent;
  gCurrent = env;
  return old;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::unique_ptr<OpenFile> f = CurrentEnv().Open(path, OpenMode::kReadOnly);
  if (!f) return false;
  char buf[65536];
  int64_t at = 0;
  for (;;) {
    int64_t n = f->ReadAt(at, buf, sizeof buf);
    // Pieces read before the error stay in `bytes`, so its contents count only when the result is
    // true.
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return f->Close();
}

bool ReplaceFile(const std::string& name, const std::string& temp,
                 const std::function<bool(const WritePiece&)>& produce, bool durable) {
  Env& env = CurrentEnv();
  std::unique_ptr<OpenFile> f = env.Open(temp, OpenMode::kCreateNew);
  if (!f && errno == EEXIST && env.Remove(temp)) f = env.Open(temp, OpenMode::kCreateNew);
  if (!f) return false;
  int err = 0;
  const auto check = [&err](bool ok) {
    if (!ok && err == 0) err = errno ? errno : EIO;
    return ok;
  };
  errno = 0;
  int64_t at = 0;
  bool ok = check(produce([&](const std::string& piece) {
    if (f->WriteAt(at, piece.data(), piece.size()) != static_cast<int64_t>(piece.size())) return false;
    at += static_cast<int64_t>(piece.size());
    return true;
  }));
  PathInfo old;
  if (ok && env.Stat(name, old)) f->SetAccess(old);
  if (ok && durable) ok = check(f->Sync());
  ok = check(f->Close()) && ok;
  ok = ok && check(env.Rename(temp, name));
  if (!ok) {
    env.Remove(temp);
    errno = err;
  }
  return ok;
}

}  // namespace platform
