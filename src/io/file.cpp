#include "io/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"

namespace io {

File::~File() { Close(); }

File::File(File&& other) noexcept : file_(std::move(other.file_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::move(other.file_);
  }
  return *this;
}

bool File::Open(const std::string& path, Mode mode) {
  Close();
  platform::OpenMode m = platform::OpenMode::kReadWrite;
  switch (mode) {
    case Mode::kReadWrite: m = platform::OpenMode::kReadWrite; break;
    case Mode::kReadOnly: m = platform::OpenMode::kReadOnly; break;
    case Mode::kCreateTruncate: m = platform::OpenMode::kCreateTruncate; break;
    case Mode::kCreateNew: m = platform::OpenMode::kCreateNew; break;
  }
  file_ = platform::CurrentEnv().Open(path, m);
  return file_ != nullptr;
}

int64_t File::ReadAt(int64_t offset, void* buffer, size_t bytes) {
  if (!file_) {
    errno = EBADF;
    return -1;
  }
  return file_->ReadAt(offset, buffer, bytes);
}

int64_t File::WriteAt(int64_t offset, const void* buffer, size_t bytes) {
  if (!file_) {
    errno = EBADF;
    return -1;
  }
  return file_->WriteAt(offset, buffer, bytes);
}

int64_t File::Size() {
  platform::PathInfo info;
  if (!file_ || !file_->Info(info)) return -1;
  return info.size;
}

bool File::Truncate(int64_t size) { return file_ && file_->Truncate(size); }

bool File::TryLockExclusive() {
  if (!file_) {
    errno = EBADF;
    return false;
  }
  return file_->TryLockExclusive();
}

bool File::Identity(uint64_t& device, uint64_t& inode) {
  platform::PathInfo info;
  if (!file_ || !file_->Info(info)) return false;
  device = info.device;
  inode = info.inode;
  return true;
}

bool File::Info(platform::PathInfo& info) {
  if (!file_) {
    errno = EBADF;
    return false;
  }
  return file_->Info(info);
}

bool File::SetAccess(const platform::PathInfo& like) {
  if (!file_) {
    errno = EBADF;
    return false;
  }
  return file_->SetAccess(like);
}

bool File::Sync() { return file_ && file_->Sync(); }

bool File::SyncFileSystem() {
  if (!file_) {
    errno = EBADF;
    return false;
  }
  return file_->SyncFileSystem();
}

bool File::Close() {
  if (!file_) return true;
  bool ok = file_->Close();
  file_.reset();
  return ok;
}

RecordFile::~RecordFile() { Flush(); }

void RecordFile::Attach(File&& file, int recordLength, int headerLength, std::string path) {
  Flush();
  held_.clear();
  heldError_ = 0;
  DropStaged();
  file_ = std::move(file);
  path_ = std::move(path);
  length_ = recordLength;
  header_ = headerLength;
  cacheFirst_ = 0;
  cacheCount_ = 0;
  rewriting_ = false;
  image_.clear();
}

int RecordFile::ReadRecord(int32_t i, int32_t limit, uint8_t* out) {
  if (i < 0 || length_ <= 0) return -1;
  if (rewriting_) {
    const int64_t at = header_ + static_cast<int64_t>(i) * length_;
    const int64_t have = std::min<int64_t>(length_, static_cast<int64_t>(image_.size()) - at);
    if (have <= 0) return 0;
    std::memcpy(out, image_.data() + at, static_cast<size_t>(have));
    return static_cast<int>(have);
  }
  if (i >= cacheFirst_ && i < cacheFirst_ + cacheCount_) {
    std::memcpy(out, cache_.get() + static_cast<size_t>(i - cacheFirst_) * length_, length_);
    return length_;
  }
  // Sequential reads go on forward; any other miss takes the records on
  // both sides, since the update reads the last record, then walks back a
  // little and later reads the averaging window before the end.
  if (!Flush()) return -1;
  int32_t first, last;
  if (cacheCount_ > 0 && i == cacheFirst_ + cacheCount_) {
    // A reader going on forward past the window (a verification of the
    // whole file, the averaging window) reads on to the last record it
    // counts in one read, up to a bound that keeps the memory small.
    first = i;
    last = i + std::max<int32_t>(kWindow, kLongWindowBytes / length_) - 1;
  } else {
    first = i - (kWindow - 1);
    last = i + (kWindow - 1);
  }
  first = std::max<int32_t>(first, 0);
  last = std::min<int32_t>(last, limit - 1);
  if (last < i) last = i;
  const size_t want = static_cast<size_t>(last - first + 1) * length_;
  cacheCount_ = 0;  // nothing of the old window is kept
  ReserveWindow(want);
  int64_t got = file_.ReadAt(header_ + static_cast<int64_t>(first) * length_, cache_.get(), want);
  if (got < 0) {
    cacheCount_ = 0;
    return -1;
  }
  cacheFirst_ = first;
  cacheCount_ = static_cast<int32_t>(got / length_);
  // The window ends where the file did (cacheCount_): a record appended by
  // a write must land right after the last one read, not after slots
  // never filled.
  if (i < cacheFirst_ + cacheCount_) {
    std::memcpy(out, cache_.get() + static_cast<size_t>(i - cacheFirst_) * length_, length_);
    return length_;
  }
  // The record is cut short by the end of the file.
  int64_t partial = got - static_cast<int64_t>(i - first) * length_;
  return partial > 0 ? static_cast<int>(partial) : 0;
}

int64_t RecordFile::FillWindow(int32_t first, int32_t count) {
  if (first < 0 || count <= 0 || length_ <= 0 || rewriting_ || !Flush()) {
    if (first < 0 || count <= 0 || length_ <= 0) errno = EINVAL;
    return -1;
  }
  const size_t want = static_cast<size_t>(count) * static_cast<size_t>(length_);
  cacheCount_ = 0;
  ReserveWindow(want);
  const int64_t got = file_.ReadAt(header_ + static_cast<int64_t>(first) * length_, cache_.get(), want);
  if (got < 0) return -1;
  cacheFirst_ = first;
  cacheCount_ = static_cast<int32_t>(got / length_);
  return got;
}

std::unique_ptr<uint8_t[]> RecordFile::TakeWindowRoom(size_t atMost, size_t& bytes) {
  bytes = 0;
  cacheCount_ = 0;
  std::unique_ptr<uint8_t[]> room = std::move(cache_);
  const size_t had = cacheRoom_;
  cacheRoom_ = 0;
  if (!room || had > atMost) return nullptr;
  bytes = had;
  return room;
}

void RecordFile::GiveWindowRoom(std::unique_ptr<uint8_t[]> room, size_t bytes) {
  if (!room || cacheCount_ > 0 || bytes <= cacheRoom_) return;
  cache_ = std::move(room);
  cacheRoom_ = bytes;
}

void RecordFile::ReserveWindow(size_t bytes) {
  if (bytes <= cacheRoom_) return;
  std::unique_ptr<uint8_t[]> room(new uint8_t[bytes]);
  if (cacheCount_ > 0) std::memcpy(room.get(), cache_.get(), static_cast<size_t>(cacheCount_) * length_);
  cache_ = std::move(room);
  cacheRoom_ = bytes;
}

bool RecordFile::WriteRecord(int32_t i, const uint8_t* in) {
  if (i < 0 || length_ <= 0) return false;
  if (rewriting_) {
    const int64_t at = header_ + static_cast<int64_t>(i) * length_;
    if (!GrowImage(at + length_)) return false;
    std::memcpy(image_.data() + at, in, static_cast<size_t>(length_));
    return true;
  }
  const size_t length = static_cast<size_t>(length_);
  if (!held_.empty() &&
      (i != heldFirst_ + static_cast<int32_t>(held_.size() / length) || held_.size() + length > kHeldBytes) &&
      !Flush())
    return false;
  if (heldError_ != 0) {
    errno = heldError_;
    return false;
  }
  if (held_.empty()) heldFirst_ = i;
  // Room for a few records at first (a day appended is one); a long run of
  // them doubles it, never past kHeldBytes (a write is never held beyond).
  if (held_.size() + length > held_.capacity())
    held_.reserve(std::min(kHeldBytes, std::max(2 * held_.capacity(), std::max(4 * length, held_.size() + length))));
  held_.insert(held_.end(), in, in + length);
  if (i >= cacheFirst_ && i < cacheFirst_ + cacheCount_) {
    std::memcpy(cache_.get() + static_cast<size_t>(i - cacheFirst_) * length_, in, length_);
  } else if (cacheCount_ > 0 && i == cacheFirst_ + cacheCount_ && cacheCount_ < 4 * kWindow) {
    ReserveWindow(static_cast<size_t>(cacheCount_ + kWindow) * length_);
    std::memcpy(cache_.get() + static_cast<size_t>(cacheCount_) * length_, in, length_);
    ++cacheCount_;
  }
  return true;
}

bool RecordFile::Flush() {
  if (!held_.empty() && heldError_ == 0) {
    const int64_t put = file_.WriteAt(header_ + static_cast<int64_t>(heldFirst_) * length_, held_.data(), held_.size());
    if (put != static_cast<int64_t>(held_.size())) {
      heldError_ = errno != 0 ? errno : EIO;
      cacheCount_ = 0;  // the file's bytes there are unknown now
    }
  }
  // The room goes too: a batch keeps many files open after their writes.
  std::vector<uint8_t>().swap(held_);
  if (heldError_ == 0) return true;
  errno = heldError_;
  return false;
}

bool RecordFile::GrowImage(int64_t end) {
  const int64_t have = static_cast<int64_t>(image_.size());
  if (end <= have) return true;
  image_.resize(static_cast<size_t>(end), 0);
  // Bytes the old file holds there (past the records it counted) are kept,
  // as a write in place would have kept them.
  const int64_t old = std::min(original_.size, end);
  if (old > have && file_.ReadAt(have, image_.data() + have, static_cast<size_t>(old - have)) < 0) {
    image_.resize(static_cast<size_t>(have));
    return false;
  }
  return true;
}

bool RecordFile::BeginRewrite(int64_t bytes) {
  if (rewriting_) return true;
  if (path_.empty() || bytes < 0) {
    errno = EINVAL;
    return false;
  }
  if (!Flush() || !file_.Info(original_)) return false;
  image_.clear();
  rewriting_ = true;
  if (!GrowImage(bytes)) {
    AbandonRewrite();
    return false;
  }
  // The old file is only read from now on, and not through the window.
  cacheCount_ = 0;
  return true;
}

void RecordFile::AbandonRewrite() {
  rewriting_ = false;
  image_.clear();
  image_.shrink_to_fit();
}

std::string RecordFile::RewriteName(const std::string& path, uint64_t inode) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  do {
    hex.insert(hex.begin(), kHex[inode & 15]);
    inode >>= 4;
  } while (inode != 0);
  return path + "." + hex + ".NEW";
}

bool RecordFile::CommitRewrite(const uint8_t* head, size_t headBytes, int64_t size) {
  if (!rewriting_) return Flush();
  return StageRewrite(head, headBytes, size) && PlaceStaged(false);
}

bool RecordFile::StageRewrite(const uint8_t* head, size_t headBytes, int64_t size) {
  if (!rewriting_) return Flush();
  bool ok = headBytes == 0 || GrowImage(static_cast<int64_t>(headBytes));
  if (ok && headBytes > 0) std::memcpy(image_.data(), head, headBytes);
  if (ok && size >= 0) {
    ok = GrowImage(size);
    if (ok) image_.resize(static_cast<size_t>(size));
  }
  platform::Env& env = platform::CurrentEnv();
  const std::string fresh = RewriteName(path_, original_.inode);
  File next;
  if (ok && !next.Open(fresh, File::Mode::kCreateNew) && errno == EEXIST) {
    // Named after this very file, which is still here: a rewrite stopped
    // before its rename left it.
    ok = env.Remove(fresh) && next.Open(fresh, File::Mode::kCreateNew);
  }
  ok = ok && next.IsOpen();
  bool made = ok;
  if (ok && !image_.empty())
    ok = next.WriteAt(0, image_.data(), image_.size()) == static_cast<int64_t>(image_.size());
  // What lies past the copy, when it is kept, goes over in pieces.
  if (ok && size < 0) {
    std::vector<uint8_t> piece(65536);
    for (int64_t at = static_cast<int64_t>(image_.size()); ok && at < original_.size;) {
      int64_t got = file_.ReadAt(at, piece.data(), piece.size());
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      ok = next.WriteAt(at, piece.data(), static_cast<size_t>(got)) == got;
      at += got;
    }
  }
  // Who may use the file goes over where the file system keeps it; one
  // that keeps no permissions (a FAT stick) refuses, and the file is
  // written all the same.
  if (ok) next.SetAccess(original_);
  if (!ok) {
    const int err = errno;
    next.Close();
    if (made) env.Remove(fresh);
    AbandonRewrite();
    errno = err;
    return false;
  }
  // From here the new file is the one read; the old one stays open until
  // the new one has its name, and is the file again if it never gets it.
  old_ = std::move(file_);
  file_ = std::move(next);
  staged_ = fresh;
  AbandonRewrite();
  // A staged file waits with up to a few hundred others for their one
  // sync: it keeps no read window meanwhile (a read wanted later, such as
  // a chart's days, fills one again).
  cache_.reset();
  cacheRoom_ = 0;
  cacheCount_ = 0;
  return true;
}

bool RecordFile::SyncStagedFileSystem() { return !staged() || file_.SyncFileSystem(); }

bool RecordFile::PlaceStaged(bool durable) {
  if (!staged()) return true;
  platform::Env& env = platform::CurrentEnv();
  const std::string fresh = std::move(staged_);
  staged_.clear();
  if ((durable || file_.Sync()) && env.Rename(fresh, path_)) {
    // The old file was only read since the rewrite began.
    old_.Close();
    return true;
  }
  const int err = errno;
  file_.Close();
  env.Remove(fresh);
  file_ = std::move(old_);
  errno = err;
  return false;
}

void RecordFile::DropStaged() {
  if (!staged()) return;
  const int err = errno;
  file_.Close();
  platform::CurrentEnv().Remove(staged_);
  staged_.clear();
  file_ = std::move(old_);
  errno = err;
}

bool RecordFile::Close() {
  const bool flushed = Flush();
  heldError_ = 0;
  cacheCount_ = 0;
  cache_.reset();
  cacheRoom_ = 0;
  AbandonRewrite();
  DropStaged();
  const int err = errno;
  if (!file_.Close()) return false;
  errno = err;
  return flushed;
}

void PlaceStagedTogether(const std::vector<RecordFile*>& files, std::vector<bool>& placed) {
  placed.assign(files.size(), true);
  // A file alone on its file system is synced by itself: that costs no
  // more, and leaves out whatever else waits to be written there.
  std::map<uint64_t, int> staged;
  for (RecordFile* f : files)
    if (f->staged()) ++staged[f->device()];
  // The devices synced, and how: a sync that failed keeps every file of
  // its file system out, since none of them is known to be durable.
  std::map<uint64_t, bool> synced;
  for (size_t i = 0; i < files.size(); ++i) {
    RecordFile& f = *files[i];
    if (!f.staged()) continue;
    if (staged[f.device()] == 1) {
      placed[i] = f.PlaceStaged(false);
      continue;
    }
    auto [it, fresh] = synced.emplace(f.device(), true);
    if (fresh) it->second = f.SyncStagedFileSystem();
    if (it->second) {
      placed[i] = f.PlaceStaged(true);
    } else {
      f.DropStaged();
      placed[i] = false;
    }
  }
}

std::string DirectoryNames::Find(const std::string& name) {
  if (name.empty()) return std::string();
  platform::Env& env = platform::CurrentEnv();
  std::string direct = dos::JoinPath(dir_, name);
  platform::PathInfo info;
  if (env.Stat(direct, info) && info.type != platform::PathInfo::Type::kDirectory) return direct;
  platform::PathInfo dirInfo;
  int64_t changed = env.Stat(dir_, dirInfo) ? dirInfo.modifiedNs : 0;
  if (!listed_ || changed != listedAt_) {
    listed_ = true;
    listedAt_ = changed;
    names_.clear();
    byUpper_.clear();
    searches_ = 0;
    indexed_ = false;
    if (!env.ListDirectory(dir_, names_)) names_.clear();
  }
  const std::string* listed = Listed(name);
  if (!listed) return std::string();
  std::string found = dos::JoinPath(dir_, *listed);
  if (!env.Stat(found, info) || info.type == platform::PathInfo::Type::kDirectory) return std::string();
  return found;
}

const std::string* DirectoryNames::Listed(const std::string& name) {
  if (!indexed_ && ++searches_ > kSearchesBeforeIndex) {
    for (const std::string& n : names_) {
      // When several cases exist, the byte-smallest always wins.
      auto [it, fresh] = byUpper_.emplace(UpperCase(n), n);
      if (!fresh && n < it->second) it->second = n;
    }
    indexed_ = true;
  }
  if (indexed_) {
    auto it = byUpper_.find(UpperCase(name));
    return it == byUpper_.end() ? nullptr : &it->second;
  }
  return Scan(name);
}

const std::string* DirectoryNames::Scan(const std::string& name) const {
  const std::string* best = nullptr;
  for (const std::string& n : names_)
    if (EqualNoCase(n, name) && (!best || n < *best)) best = &n;
  return best;
}

void DirectoryNames::Remember(const std::string& actualName) {
  if (!listed_) return;
  // A name the listing holds in some case keeps the one listed.
  if (indexed_) {
    if (byUpper_.emplace(UpperCase(actualName), actualName).second) names_.push_back(actualName);
  } else if (!Scan(actualName)) {
    names_.push_back(actualName);
  }
}

bool OpenExisting(DirectoryNames& names, const std::string& name, File::Mode mode, File& file,
                  std::string* path) {
  // dos::JoinPath made in one string: every security opened comes here.
  const std::string& dir = names.dir();
  std::string direct;
  direct.reserve(dir.size() + 1 + name.size());
  direct = dir;
  if (!dir.empty() && dir.back() != '/') direct.push_back('/');
  direct.append(name);
  if (file.Open(direct, mode)) {
    if (path) *path = std::move(direct);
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
