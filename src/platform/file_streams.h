// Files read front to back and written front to back, through the current
// Env, with a buffer each: what the text files of the program (captures,
// settings, scripts, converted quotes, the report, logs) are read and
// written with.
//
// A failure is kept: after it every call fails, and `error()` gives the
// system's reason. A writer's Close reports whether every byte reached the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace platform {

class FileReader {
 public:
  FileReader() = default;
  ~FileReader() { Close(); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // A plain file only (EISDIR, EINVAL otherwise). False with errno.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Up to `bytes` bytes; 0 at the end of the file, -1 on error.
  int64_t Read(void* buffer, size_t bytes);
  // The next byte, or -1 at the end or on an error (see failed()).
  int Get() {
    if (pos_ < end_) return static_cast<unsigned char>(buffer_[pos_++]);
    return Refill() ? static_cast<unsigned char>(buffer_[pos_++]) : -1;
  }
  // Appends to `out` the bytes before the next `a` or `b`, and gives that
  // byte (read); -1 at the end or on an error, with every byte up to there
  // appended. A line costs one search of the buffer, not a call a byte.
  int GetUntil(std::string& out, char a, char b);
  // Puts back the byte just read by Get (one only).
  void Unget() {
    if (pos_ > 0) --pos_;
  }
  // The next piece of a DOS text file: up to `limit` characters, ending
  // after its line feed (CR LF reads as LF; a lone CR stays). A Ctrl-Z or
  // the end of the file ends the text: later calls give nothing. False
  // when nothing is left, and on a read error (failed()), whose cut piece
  // is never given.
  bool ReadTextPiece(std::string& piece, size_t limit);
  // The file's size and last change (ns since the epoch) when it was opened.
  int64_t Size() const { return size_; }
  int64_t ModifiedNs() const { return modifiedNs_; }
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  void Close();

 private:
  bool Refill();
  std::unique_ptr<OpenFile> file_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0, end_ = 0;
  int64_t offset_ = 0;  // of the byte after the buffer
  int64_t size_ = 0;
  int64_t modifiedNs_ = 0;
  int error_ = 0;
  bool textEnded_ = false;  // ReadTextPiece met a Ctrl-Z or the end
};

class FileWriter {
 public:
  enum class How {
    kReplace,  // create or empty
    kAppend,   // create, or write after what is there
    kCreateNew,
  };
  FileWriter() = default;
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  bool Open(const std::string& path, How how);
  // Takes a file already open (its bytes from `offset` on are written over).
  void Attach(std::unique_ptr<OpenFile> file, int64_t offset);
  bool IsOpen() const { return file_ != nullptr; }
  bool Write(const void* data, size_t bytes);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  bool Put(char c) {
    if (used_ < kBuffer && error_ == 0 && file_) {
      buffer_[used_++] = c;
      return true;
    }
    return Write(&c, 1);
  }
  bool Flush();
  // Flushes and closes; true when every byte written since Open is in the
  // file. A writer that is not open answers as its last file ended.
  bool Close();
  // The offset the next byte goes to.
  int64_t Position() const { return offset_ + static_cast<int64_t>(used_); }
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  static constexpr size_t kBuffer = 64 * 1024;
  std::unique_ptr<OpenFile> file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  int64_t offset_ = 0;  // where the buffer's first byte goes
  int error_ = 0;
};

}  // namespace platform
