#include "io/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"

namespace io {
namespace {

struct FileFaults {
  int failFrom = 0;  // 0: never
  int count = 0;
};
FileFaults gFaults;

// Counts one operation; true when it is to fail.
bool Faulted() {
  ++gFaults.count;
  if (gFaults.failFrom > 0 && gFaults.count >= gFaults.failFrom) {
    errno = EIO;
    return true;
  }
  return false;
}

}  // namespace

void FailFileOperationsFrom(int n) {
  gFaults.failFrom = n;
  gFaults.count = 0;
}

int FileOperationCount() { return gFaults.count; }

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::Open(const std::string& path, Mode mode) {
  Close();
  if (Faulted()) return false;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kReadWrite: flags |= O_RDWR; break;
    case Mode::kReadOnly: flags |= O_RDONLY; break;
    case Mode::kCreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // Opening a directory for writing fails by itself; only reading needs
  // the check.
  struct stat st;
  if (mode == Mode::kReadOnly && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  fd_ = fd;
  return true;
}

int64_t File::ReadAt(int64_t offset, void* buffer, size_t bytes) {
  if (fd_ < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  if (Faulted()) return -1;
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < bytes) {
    ssize_t n = ::pread(fd_, p + done, bytes - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::WriteAt(int64_t offset, const void* buffer, size_t bytes) {
  if (fd_ < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  if (Faulted()) return -1;
  size_t done = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (done < bytes) {
    ssize_t n = ::pwrite(fd_, p + done, bytes - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::Size() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Truncate(int64_t size) {
  if (fd_ < 0) return false;
  if (Faulted()) return false;
  return ::ftruncate(fd_, size) == 0;
}

bool File::TryLockExclusive() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however it grows
  int rc;
  do {
    rc = ::fcntl(fd_, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno == EACCES) errno = EAGAIN;
  return rc == 0;
}

bool File::Identity(uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void RecordFile::Attach(File&& file, int recordLength, int headerLength) {
  file_ = std::move(file);
  length_ = recordLength;
  header_ = headerLength;
  cacheFirst_ = 0;
  cacheCount_ = 0;
  cache_.clear();
}

int RecordFile::ReadRecord(int32_t i, int32_t limit, uint8_t* out) {
  if (i < 0 || length_ <= 0) return -1;
  if (i >= cacheFirst_ && i < cacheFirst_ + cacheCount_) {
    std::memcpy(out, cache_.data() + static_cast<size_t>(i - cacheFirst_) * length_, length_);
    return length_;
  }
  // Sequential reads go on forward; any other miss takes the records on
  // both sides, since the update reads the last record, then walks back a
  // little and later reads the averaging window before the end.
  int32_t first, last;
  if (cacheCount_ > 0 && i == cacheFirst_ + cacheCount_) {
    first = i;
    last = i + kWindow - 1;
  } else {
    first = i - (kWindow - 1);
    last = i + (kWindow - 1);
  }
  first = std::max<int32_t>(first, 0);
  last = std::min<int32_t>(last, limit - 1);
  if (last < i) last = i;
  const size_t want = static_cast<size_t>(last - first + 1) * length_;
  cache_.resize(want);
  int64_t got = file_.ReadAt(header_ + static_cast<int64_t>(first) * length_, cache_.data(), want);
  if (got < 0) {
    cacheCount_ = 0;
    return -1;
  }
  cacheFirst_ = first;
  cacheCount_ = static_cast<int32_t>(got / length_);
  // The window ends where the file did; a record appended by a write must
  // land right after the last one read, not after slots never filled.
  cache_.resize(static_cast<size_t>(cacheCount_) * length_);
  if (i < cacheFirst_ + cacheCount_) {
    std::memcpy(out, cache_.data() + static_cast<size_t>(i - cacheFirst_) * length_, length_);
    return length_;
  }
  // The record is cut short by the end of the file.
  int64_t partial = got - static_cast<int64_t>(i - first) * length_;
  return partial > 0 ? static_cast<int>(partial) : 0;
}

bool RecordFile::WriteRecord(int32_t i, const uint8_t* in) {
  if (i < 0 || length_ <= 0) return false;
  int64_t put = file_.WriteAt(header_ + static_cast<int64_t>(i) * length_, in, length_);
  if (put != length_) {
    cacheCount_ = 0;  // the file's bytes there are unknown now
    return false;
  }
  if (i >= cacheFirst_ && i < cacheFirst_ + cacheCount_) {
    std::memcpy(cache_.data() + static_cast<size_t>(i - cacheFirst_) * length_, in, length_);
  } else if (cacheCount_ > 0 && i == cacheFirst_ + cacheCount_ && cacheCount_ < 4 * kWindow) {
    cache_.insert(cache_.end(), in, in + length_);
    ++cacheCount_;
  }
  return true;
}

void RecordFile::Close() {
  file_.Close();
  cacheCount_ = 0;
  cache_.clear();
}

std::string DirectoryNames::Find(const std::string& name) {
  if (name.empty()) return std::string();
  std::string direct = dos::JoinPath(dir_, name);
  struct stat st;
  if (::stat(direct.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return direct;
  struct stat dirSt;
  int64_t changed = ::stat(dir_.empty() ? "." : dir_.c_str(), &dirSt) == 0
                        ? static_cast<int64_t>(dirSt.st_mtim.tv_sec) * 1000000000 + dirSt.st_mtim.tv_nsec
                        : 0;
  if (!listed_ || changed != listedAt_) {
    listed_ = true;
    listedAt_ = changed;
    byUpper_.clear();
    if (DIR* d = ::opendir(dir_.empty() ? "." : dir_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // When several cases exist, the byte-smallest always wins.
        auto [it, fresh] = byUpper_.emplace(UpperCase(n), n);
        if (!fresh && n < it->second) it->second = std::move(n);
      }
      ::closedir(d);
    }
  }
  auto it = byUpper_.find(UpperCase(name));
  if (it == byUpper_.end()) return std::string();
  std::string found = dos::JoinPath(dir_, it->second);
  if (::stat(found.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::string();
  return found;
}

void DirectoryNames::Remember(const std::string& actualName) {
  if (listed_) byUpper_.emplace(UpperCase(actualName), actualName);
}

bool OpenExisting(DirectoryNames& names, const std::string& name, File::Mode mode, File& file,
                  std::string* path) {
  std::string direct = dos::JoinPath(names.dir(), name);
  if (file.Open(direct, mode)) {
    if (path) *path = direct;
    return true;
  }
  if (errno != ENOENT) return false;
  std::string other = names.Find(name);
  if (other.empty() || other == direct) {
    errno = ENOENT;
    return false;
  }
  if (!file.Open(other, mode)) return false;
  if (path) *path = other;
  return true;
}

std::string SymbolOfFileName(const std::string& fileName) {
  size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

bool SymbolIsFileName(const char* symbol, size_t maxLength) {
  if (symbol == nullptr) return false;
  size_t n = ::strnlen(symbol, maxLength + 1);
  if (n == 0 || n > maxLength) return false;
  std::string s(symbol, n);
  if (s == "." || s == "..") return false;
  return s.find_first_of("/\\") == std::string::npos;
}

}  // namespace io
