/*
 * Keeps a small file system in two containers: a map from path to a shared node holding the bytes,
 * and a set of folder paths. The path operations first bring their argument to one normal form, so
 * every lookup is a plain string match. Open returns a handle that shares the node with the map,
 * which lets the handle go on working after its file has been removed or renamed. Path operations
 * of the Env interface that fail set errno, as system calls do.
 */
#include "platform/memory_env.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

// Shared by the map and by open handles, and freed when the last of them lets go. lockHolder is
// the address of the handle that has the lock, used for comparison and never dereferenced.
struct MemoryEnv::Node {
  std::string bytes;
  int64_t modifiedNs = 0;
  uint64_t inode = 0;
  const void* lockHolder = nullptr;
};

namespace {

// A null node_ marks a closed handle. env_ is a plain pointer that WriteAt needs for the clock, so
// the environment must outlive any handle still being written.
class MemoryFile : public OpenFile {
 public:
  MemoryFile(std::shared_ptr<MemoryEnv::Node> node, bool writable, MemoryEnv* env)
      : node_(std::move(node)), writable_(writable), env_(env) {}
  ~MemoryFile() override { Close(); }

  int64_t ReadAt(int64_t offset, void* buffer, size_t bytes) override {
    if (!node_ || offset < 0) {
      errno = node_ ? EINVAL : EBADF;
      return -1;
    }
    const std::string& b = node_->bytes;
    if (offset >= static_cast<int64_t>(b.size())) return 0;
    // Reads stop at the end of the file: with 10 bytes stored, asking for 8 at offset 6 gives 4,
    // and asking at offset 10 gives 0.
    size_t n = std::min(bytes, b.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, b.data() + offset, n);
    return static_cast<int64_t>(n);
  }

  int64_t WriteAt(int64_t offset, const void* buffer, size_t bytes) override {
    if (!node_ || offset < 0 || !writable_) {
      errno = !node_ ? EBADF : offset < 0 ? EINVAL : EBADF;
      return -1;
    }
    std::string& b = node_->bytes;
    size_t end = static_cast<size_t>(offset) + bytes;
    // Grows the file but never shrinks it. Writing 2 bytes at offset 5 of a 3-byte file makes it 7
    // long, with zeros at 3 and 4.
    if (b.size() < end) b.resize(end, '\0');
    std::memcpy(&b[static_cast<size_t>(offset)], buffer, bytes);
    node_->modifiedNs = env_->NowNs();
    return static_cast<int64_t>(bytes);
  }

  bool Info(PathInfo& info) override {
    if (!node_) {
      errno = EBADF;
      return false;
    }
    info.type = PathInfo::Type::kRegular;
    info.size = static_cast<int64_t>(node_->bytes.size());
    info.modifiedNs = node_->modifiedNs;
    info.device = 1;
    info.inode = node_->inode;
    return true;
  }

  bool Truncate(int64_t size) override {
    if (!node_ || !writable_ || size < 0) {
      errno = !node_ || !writable_ ? EBADF : EINVAL;
      return false;
    }
    node_->bytes.resize(static_cast<size_t>(size), '\0');
    return true;
  }

  bool Sync() override { return node_ != nullptr; }
  bool SyncFileSystem() override { return node_ != nullptr; }

  bool TryLockExclusive() override {
    if (!node_) {
      errno = EBADF;
      return false;
    }
    // The holder may lock again and succeed; a second handle on the same file is refused, even
    // within one process.
    if (node_->lockHolder != nullptr && node_->lockHolder != this) {
      errno = EAGAIN;
      return false;
    }
    node_->lockHolder = this;
    return true;
  }

  bool Close() override {
    // Must come before the reset, because the node can outlive this handle and a leftover address
    // would keep the file locked. Another handle's lock is left alone.
    if (node_ && node_->lockHolder == this) node_->lockHolder = nullptr;
    node_.reset();
    return true;
  }

 private:
  std::shared_ptr<MemoryEnv::Node> node_;
  bool writable_;
  MemoryEnv* env_;
};

}  // namespace

// The root is the empty string, which is what Normal makes of "/", "." and "".
MemoryEnv::MemoryEnv() { folders_.insert(""); }
MemoryEnv::~MemoryEnv() = default;

std::string MemoryEnv::Normal(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      // At the root ".." has nothing to remove and is ignored, so "a/../../b" becomes "b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

std::string MemoryEnv::Parent(const std::string& normal) {
  size_t slash = normal.rfind('/');
  return slash == std::string::npos ? std::string() : normal.substr(0, slash);
}

bool MemoryEnv::FolderExists(const std::string& normal) const { return folders_.count(normal) != 0; }

std::unique_ptr<OpenFile> MemoryEnv::Open(const std::string& path, OpenMode mode) {
  const std::string p = Normal(path);
  if (FolderExists(p)) {
    errno = EISDIR;
    return nullptr;
  }
  auto it = files_.find(p);
  if (it == files_.end()) {
    if (mode == OpenMode::kReadOnly || mode == OpenMode::kReadWrite) {
      errno = ENOENT;
      return nullptr;
    }
    if (!FolderExists(Parent(p))) {
      errno = ENOENT;
      return nullptr;
    }
    auto node = std::make_shared<Node>();
    node->inode = nextInode_++;
    node->modifiedNs = now_;
    it = files_.emplace(p, node).first;
  } else if (mode == OpenMode::kCreateNew || mode == OpenMode::kCreateNewPrivate) {
    errno = EEXIST;
    return nullptr;
  } else if (mode == OpenMode::kCreateTruncate) {
    // The node is emptied in place, so handles already open on the file see it become empty, and
    // the inode stays the same.
    it->second->bytes.clear();
    it->second->modifiedNs = now_;
  }
  return std::make_unique<MemoryFile>(it->second, mode != OpenMode::kReadOnly, this);
}

bool MemoryEnv::Stat(const std::string& path, PathInfo& info) {
  const std::string p = Normal(path);
  if (FolderExists(p)) {
    info = PathInfo();
    info.type = PathInfo::Type::kDirectory;
    info.device = 1;
    return true;
  }
  auto it = files_.find(p);
  if (it == files_.end()) {
    errno = ENOENT;
    return false;
  }
  // A temporary handle fills in the result. Closing it releases only a lock of its own, so a lock
  // held on the file is undisturbed.
  MemoryFile f(it->second, false, this);
  return f.Info(info);
}

bool MemoryEnv::ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  const std::string d = Normal(dir);
  if (!FolderExists(d)) {
    errno = files_.count(d) ? ENOTDIR : ENOENT;
    return false;
  }
  // Only direct children count. The root has to be left out by name, since its Parent is the empty
  // string too and it would be listed inside itself.
  auto childOf = [&](const std::string& p) { return !p.empty() && Parent(p) == d; };
  auto base = [](const std::string& p) {
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
  };
  for (const auto& [p, node] : files_)
    if (childOf(p)) names.push_back(base(p));
  for (const std::string& p : folders_)
    if (childOf(p)) names.push_back(base(p));
  return true;
}

bool MemoryEnv::Rename(const std::string& from, const std::string& to) {
  const std::string f = Normal(from), t = Normal(to);
  auto it = files_.find(f);
  if (it == files_.end()) {
    errno = FolderExists(f) ? EISDIR : ENOENT;  // folders are not renamed here
    return false;
  }
  if (FolderExists(t)) {
    errno = EISDIR;
    return false;
  }
  if (!FolderExists(Parent(t))) {
    errno = ENOENT;
    return false;
  }
  // Holding the node across the erase keeps it alive, and makes renaming a file to its own name
  // harmless. A file already at the target is replaced, though handles open on it keep its old
  // node.
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  files_[t] = node;
  return true;
}

bool MemoryEnv::Remove(const std::string& path) {
  const std::string p = Normal(path);
  if (files_.erase(p) == 0) {
    errno = FolderExists(p) ? EISDIR : ENOENT;
    return false;
  }
  return true;
}

bool MemoryEnv::MakeDirectory(const std::string& path) {
  const std::string p = Normal(path);
  if (FolderExists(p) || files_.count(p)) {
    errno = EEXIST;
    return false;
  }
  if (!FolderExists(Parent(p))) {
    errno = ENOENT;
    return false;
  }
  folders_.insert(p);
  return true;
}

bool MemoryEnv::Contents(const std::string& path, std::string& bytes) const {
  auto it = files_.find(Normal(path));
  if (it == files_.end()) return false;
  bytes = it->second->bytes;
  return true;
}

void MemoryEnv::Put(const std::string& path, const std::string& bytes) {
  const std::string p = Normal(path);
  std::string folder = Parent(p);
  std::vector<std::string> missing;
  // Climbs until a folder exists, which ends at the root at the latest. For "a/b/c" with only the
  // root present, "a/b" and then "a" are collected.
  while (!FolderExists(folder)) {
    missing.push_back(folder);
    folder = Parent(folder);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) folders_.insert(*it);
  // A fresh node takes the path, so handles open on an earlier file there keep the old bytes and
  // inode.
  auto node = std::make_shared<Node>();
  node->bytes = bytes;
  node->inode = nextInode_++;
  node->modifiedNs = now_;
  files_[p] = node;
}

}  // namespace platform
