/*
 * Buffers sequential reads and writes over an OpenFile, which takes an explicit offset for each
 * transfer. The reader's calls drain one shared buffer and turn to Refill when it is empty; the
 * writer gathers bytes until Flush sends them to offset_. The first failure stays in error_ and
 * stops further transfers until a new Open, or the writer's Attach, clears it.
 */
#include "platform/file_streams.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {
constexpr size_t kReadBuffer = 64 * 1024;
}

bool FileReader::Open(const std::string& path) {
  Close();
  error_ = 0;
  textEnded_ = false;
  file_ = CurrentEnv().Open(path, OpenMode::kReadOnly);
  if (!file_) {
    // Zero in error_ means no failure, so a failure that left errno at 0 is recorded as EIO.
    error_ = errno ? errno : EIO;
    return false;
  }
  PathInfo info;
  bool known = file_->Info(info);
  size_ = known ? info.size : 0;
  modifiedNs_ = known ? info.modifiedNs : 0;
  buffer_.reset(new char[kReadBuffer]);
  pos_ = end_ = 0;
  offset_ = 0;
  return true;
}

bool FileReader::ReadTextPiece(std::string& piece, size_t limit) {
  piece.clear();
  if (textEnded_) return false;
  while (piece.size() < limit) {
    int c = Get();
    if (c < 0 || c == 0x1A) {
      textEnded_ = true;
      break;
    }
    if (c == '\r') {
      // If the CR was the buffer's last byte, Get refills and leaves pos_ at 1, so Unget can still
      // step back.
      int next = Get();
      if (next == '\n') c = '\n';
      else if (next >= 0) Unget();
    }
    piece.push_back(char(c));
    if (c == '\n') break;
  }
  if (failed()) {
    textEnded_ = true;
    piece.clear();
  }
  return !piece.empty();
}

int FileReader::GetUntil(std::string& out, char a, char b) {
  for (;;) {
    if (pos_ >= end_ && !Refill()) return -1;
    const char* from = buffer_.get() + pos_;
    const size_t n = end_ - pos_;
    const void* hitA = std::memchr(from, a, n);
    const size_t upTo = hitA ? static_cast<size_t>(static_cast<const char*>(hitA) - from) : n;
    // Searching for b only before a's position makes the nearer one win. With a ',' and b ';' in
    // "xy;z,", a is found at 4 and b at 2: "xy" is appended and ';' returned.
    const void* hitB = std::memchr(from, b, upTo);
    const size_t at = hitB ? static_cast<size_t>(static_cast<const char*>(hitB) - from) : upTo;
    out.append(from, at);
    if (at < n) {
      pos_ += at + 1;
      return static_cast<unsigned char>(from[at]);
    }
    pos_ = end_;
  }
}

// False with error_ still 0 means the end of the file, which is how callers tell it from a failed
// read.
bool FileReader::Refill() {
  if (!file_ || error_ != 0) return false;
  int64_t n = file_->ReadAt(offset_, buffer_.get(), kReadBuffer);
  if (n < 0) {
    error_ = errno ? errno : EIO;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<size_t>(n);
  offset_ += n;
  return n > 0;
}

int64_t FileReader::Read(void* buffer, size_t bytes) {
  if (!file_ || error_ != 0) {
    if (error_ == 0) errno = EBADF;
    return -1;
  }
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    if (pos_ == end_ && !Refill()) break;
    size_t n = std::min(bytes - done, end_ - pos_);
    std::memcpy(out + done, buffer_.get() + pos_, n);
    pos_ += n;
    done += n;
  }
  // Bytes copied before a failure are still returned; the next call finds error_ set and gives -1.
  if (done == 0 && error_ != 0) {
    errno = error_;
    return -1;
  }
  return static_cast<int64_t>(done);
}

void FileReader::Close() {
  if (file_) file_->Close();
  file_.reset();
  buffer_.reset();
  pos_ = end_ = 0;
}

// The result of Close is lost here; a caller that needs it must call Close itself.
FileWriter::~FileWriter() { Close(); }

bool FileWriter::Open(const std::string& path, How how) {
  Close();
  error_ = 0;
  OpenMode mode = how == How::kReplace   ? OpenMode::kCreateTruncate
                  : how == How::kAppend  ? OpenMode::kReadWriteCreate
                                         : OpenMode::kCreateNew;
  std::unique_ptr<OpenFile> f = CurrentEnv().Open(path, mode);
  if (!f) {
    error_ = errno ? errno : EIO;
    return false;
  }
  int64_t at = 0;
  if (how == How::kAppend) {
    PathInfo info;
    if (!f->Info(info)) {
      error_ = errno ? errno : EIO;
      return false;
    }
    at = info.size;
  }
  Attach(std::move(f), at);
  return true;
}

void FileWriter::Attach(std::unique_ptr<OpenFile> file, int64_t offset) {
  file_ = std::move(file);
  buffer_.reset(new char[kBuffer]);
  used_ = 0;
  offset_ = offset;
  error_ = 0;
}

bool FileWriter::Write(const void* data, size_t bytes) {
  if (!file_ || error_ != 0) {
    if (error_ == 0) error_ = EBADF;
    errno = error_;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  if (used_ + bytes <= kBuffer) {
    std::memcpy(buffer_.get() + used_, p, bytes);
    used_ += bytes;
    return true;
  }
  // Flushing first keeps the byte order and moves offset_ to where this data belongs. With 65000
  // bytes held, 1000 more are buffered after the flush, while 70000 go straight to the file.
  if (!Flush()) return false;
  if (bytes >= kBuffer) {
    if (file_->WriteAt(offset_, p, bytes) < 0) {
      error_ = errno ? errno : EIO;
      return false;
    }
    offset_ += static_cast<int64_t>(bytes);
    return true;
  }
  std::memcpy(buffer_.get(), p, bytes);
  used_ = bytes;
  return true;
}

bool FileWriter::Flush() {
  if (error_ != 0) {
    errno = error_;
    return false;
  }
  if (!file_ || used_ == 0) return true;
  if (file_->WriteAt(offset_, buffer_.get(), used_) < 0) {
    error_ = errno ? errno : EIO;
    used_ = 0;
    return false;
  }
  offset_ += static_cast<int64_t>(used_);
  used_ = 0;
  return true;
}

bool FileWriter::Close() {
  if (!file_) return error_ == 0;
  bool ok = Flush();
  // The file is closed even after a failed flush, but a close error is recorded only when the
  // flush succeeded, so the first reason stays.
  if (!file_->Close() && ok) {
    error_ = errno ? errno : EIO;
    ok = false;
  }
  file_.reset();
  buffer_.reset();
  if (!ok) errno = error_;
  return ok;
}

}  // namespace platform
