// The platform seam: what the real, the in-memory and the fault-injecting
// Env promise their callers, and the buffered reader and writer on them.
#include "platform/env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/dos.h"
#include "platform/fault_env.h"
#include "platform/file_streams.h"
#include "platform/memory_env.h"
#include "support/temp_dir.h"

namespace {

using platform::FaultInjectingEnv;
using platform::FileReader;
using platform::FileWriter;
using platform::MemoryEnv;
using platform::OpenMode;
using platform::PathInfo;
using testsupport::TempDir;

// Gives the file's text, or the error in angle brackets where text was expected, so a failed
// comparison prints the reason. A read that fails midway gives the bytes got so far and then the
// error.
std::string ReadAll(const std::string& path) {
  FileReader r;
  if (!r.Open(path)) return "<" + dos::ErrorText(r.error()) + ">";
  std::string out;
  // Get is negative both at the end and on a failure, so the line after the loop has to ask
  // failed() which it was.
  for (int c; (c = r.Get()) >= 0;) out.push_back(char(c));
  return r.failed() ? out + "<" + dos::ErrorText(r.error()) + ">" : out;
}

// Stops at the first step that fails. Close belongs to the result because buffered bytes may reach
// the file only then.
bool WriteAll(const std::string& path, const std::string& bytes, FileWriter::How how = FileWriter::How::kReplace) {
  FileWriter w;
  return w.Open(path, how) && w.Write(bytes) && w.Close();
}

// The same promises from the disk and from memory: the program must not
// be able to tell them apart.
class EitherEnv : public ::testing::TestWithParam<bool> {
 protected:
  // With true the memory Env becomes the current one; with false the current Env stays and a
  // temporary folder on disk is the root. Tests build names with At(), so one body serves both.
  void SetUp() override {
    if (GetParam()) {
      use_ = std::make_unique<platform::ScopedEnv>(&memory_);
      root_ = "root";
      ASSERT_TRUE(memory_.MakeDirectory(root_));
    } else {
      root_ = dir_.path();
    }
  }
  std::string At(const std::string& name) const { return root_ + "/" + name; }

  TempDir dir_;
  MemoryEnv memory_;
  // Declared after memory_, so it is destroyed first: the Env it was given is still alive when the
  // scope ends.
  std::unique_ptr<platform::ScopedEnv> use_;
  std::string root_;
};

TEST_P(EitherEnv, OpenModesKeepOrRefuseWhatIsThere) {
  platform::Env& env = platform::CurrentEnv();
  EXPECT_EQ(nullptr, env.Open(At("none"), OpenMode::kReadOnly));
  // errno is checked straight after the failed call, before another call can change it.
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(nullptr, env.Open(At("none"), OpenMode::kReadWrite));
  EXPECT_EQ(nullptr, env.Open(At("no/such/folder"), OpenMode::kCreateTruncate));
  EXPECT_EQ(ENOENT, errno);

  ASSERT_TRUE(WriteAll(At("a"), "hello"));
  EXPECT_EQ(nullptr, env.Open(At("a"), OpenMode::kCreateNew));
  EXPECT_EQ(EEXIST, errno);
  EXPECT_EQ("hello", ReadAll(At("a"))) << "a refused create leaves the file";
  {
    auto f = env.Open(At("a"), OpenMode::kReadWriteCreate);
    ASSERT_NE(nullptr, f);
    // "hello" ends at offset 5, so a write at 7 leaves a gap of two bytes and makes the file 9
    // bytes long. The expected string below needs its explicit length, as a plain literal would
    // end at the first zero.
    EXPECT_EQ(2, f->WriteAt(7, "!!", 2));
    EXPECT_TRUE(f->Close());
  }
  EXPECT_EQ(std::string("hello\0\0!!", 9), ReadAll(At("a"))) << "a write past the end fills with zeros";
  // Replacing 9 bytes with 1 also shows that nothing of the old tail survives.
  ASSERT_TRUE(WriteAll(At("a"), "x"));
  EXPECT_EQ("x", ReadAll(At("a")));
  ASSERT_TRUE(WriteAll(At("a"), "yz", FileWriter::How::kAppend));
  EXPECT_EQ("xyz", ReadAll(At("a")));

  // POSIX open() accepts a folder for reading, so the real Env must refuse it by a check of its
  // own.
  EXPECT_EQ(nullptr, env.Open(root_, OpenMode::kReadOnly));
  EXPECT_EQ(EISDIR, errno);
  auto f = env.Open(At("a"), OpenMode::kReadOnly);
  ASSERT_NE(nullptr, f);
  char buf[8];
  EXPECT_EQ(3, f->ReadAt(0, buf, sizeof buf)) << "short at the end";
  EXPECT_EQ(0, f->ReadAt(10, buf, sizeof buf));
  EXPECT_EQ(-1, f->WriteAt(0, "q", 1)) << "a file opened for reading takes no write";
}

TEST_P(EitherEnv, NamesAreListedStatedRenamedAndRemoved) {
  platform::Env& env = platform::CurrentEnv();
  ASSERT_TRUE(WriteAll(At("one"), "1"));
  ASSERT_TRUE(WriteAll(At("two"), "22"));
  ASSERT_TRUE(env.MakeDirectory(At("sub")));
  EXPECT_FALSE(env.MakeDirectory(At("sub")));
  EXPECT_EQ(EEXIST, errno);
  std::vector<std::string> names;
  ASSERT_TRUE(env.ListDirectory(root_, names));
  // Sorted first, since the test relies on no order from ListDirectory.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"one", "sub", "two"}), names);
  EXPECT_FALSE(env.ListDirectory(At("one"), names));
  EXPECT_EQ(ENOTDIR, errno);

  // a is taken from "two" before the rename and b from "one" after it. Equal inodes show that the
  // moved file took the name, and not that its bytes were copied into the old one.
  PathInfo a, b, d;
  ASSERT_TRUE(env.Stat(At("two"), a));
  EXPECT_EQ(PathInfo::Type::kRegular, a.type);
  EXPECT_EQ(2, a.size);
  ASSERT_TRUE(env.Stat(At("sub"), d));
  EXPECT_EQ(PathInfo::Type::kDirectory, d.type);

  // A rename replaces in one step and keeps the file's identity.
  ASSERT_TRUE(env.Rename(At("two"), At("one")));
  ASSERT_TRUE(env.Stat(At("one"), b));
  EXPECT_EQ(a.inode, b.inode);
  EXPECT_EQ("22", ReadAll(At("one")));
  EXPECT_FALSE(env.Stat(At("two"), b));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_TRUE(env.Remove(At("one")));
  EXPECT_FALSE(env.Remove(At("one")));
  EXPECT_EQ(ENOENT, errno);
}

// Both files are open in one process, so the lock must belong to the open file. A classic POSIX
// record lock belongs to the process and would let the second one in. Closing is all that releases
// it here.
TEST_P(EitherEnv, ALockKeepsOutEveryOtherOpenFileUntilItCloses) {
  ASSERT_TRUE(WriteAll(At("MASTER"), "m"));
  platform::Env& env = platform::CurrentEnv();
  auto first = env.Open(At("MASTER"), OpenMode::kReadWrite);
  auto second = env.Open(At("MASTER"), OpenMode::kReadWrite);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->TryLockExclusive());
  EXPECT_FALSE(second->TryLockExclusive());
  EXPECT_EQ(EAGAIN, errno);
  EXPECT_TRUE(first->Close());
  EXPECT_TRUE(second->TryLockExclusive());
}

INSTANTIATE_TEST_SUITE_P(Envs, EitherEnv, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Memory" : "Real"); });

// Opening a FIFO for reading normally blocks until a writer comes, and none does here. An Env that
// simply opened it would hang the test instead of failing it.
TEST(RealEnv, AFifoIsNeverReadAndNeverHangs) {
  TempDir dir;
  std::string fifo = dir.File("QRV.HLP");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(nullptr, platform::RealEnv().Open(fifo, OpenMode::kReadOnly));
  EXPECT_EQ(EINVAL, errno);
  FileReader r;
  EXPECT_FALSE(r.Open(fifo));
}

// "Lexically" means that ".", ".." and doubled slashes are folded in the text of the name:
// data/x/../sub is found though nothing was ever put under data/x.
TEST(MemoryEnv, PathsAreTakenLexicallyAndTheClockIsItsOwn) {
  MemoryEnv env;
  env.Put("data/./sub//F1.DAT", "abc");
  std::string bytes;
  EXPECT_TRUE(env.Contents("data/sub/F1.DAT", bytes));
  EXPECT_EQ("abc", bytes);
  EXPECT_TRUE(env.Contents("data/x/../sub/F1.DAT", bytes));
  // The cast comes first because the product, about 1.77e18, fits 64 bits but not an int. The
  // added 250000000 ns are the 25 hundredths checked below.
  env.SetNowNs(int64_t(1766966400) * 1000000000 + 250000000);  // 2025-12-29 00:00:00.25 UTC
  platform::ScopedEnv use(&env);
  // The time set is midnight UTC, so a local zone west of it would make the day 28.
  setenv("TZ", "UTC", 1);
  tzset();
  dos::DateTime now = dos::Now();
  EXPECT_EQ(2025, now.year);
  EXPECT_EQ(12, now.month);
  EXPECT_EQ(29, now.day);
  EXPECT_EQ(25, now.hundredths);
  // The DOS lookups see the same files.
  EXPECT_EQ(dos::FindFiles("data/sub/*.DAT"), std::vector<std::string>{"F1.DAT"});
  // The answer carries the stored spelling, not the one asked for.
  EXPECT_EQ("data/sub/F1.DAT", dos::FindExisting("data/sub", "f1.dat"));
}

TEST(FaultInjectingEnv, TheCountdownFailsTheNthOperationAndThoseAfterIt) {
  MemoryEnv memory;
  FaultInjectingEnv faults(&memory);
  platform::ScopedEnv use(&faults);
  memory.Put("f", "0123456789");
  auto f = faults.Open("f", OpenMode::kReadWrite);  // operation 1 (before the countdown)
  ASSERT_NE(nullptr, f);
  faults.FailFrom(2, ENOSPC, FaultInjectingEnv::kWrite);
  EXPECT_EQ(1, f->WriteAt(0, "a", 1));
  char c;
  EXPECT_EQ(1, f->ReadAt(0, &c, 1)) << "reads are not of the kinds counted";
  EXPECT_EQ(-1, f->WriteAt(1, "b", 1));
  EXPECT_EQ(ENOSPC, errno);
  EXPECT_EQ(-1, f->WriteAt(2, "c", 1)) << "a countdown sticks";
  // The three writes count and the read does not; the second and third writes failed.
  EXPECT_EQ(3, faults.Count());
  EXPECT_EQ(2, faults.Failed());
  std::string bytes;
  memory.Contents("f", bytes);
  EXPECT_EQ("a123456789", bytes) << "a failed write changes nothing";

  faults.FailFrom(1, EIO, FaultInjectingEnv::kAllOperations, /*sticky=*/false);
  EXPECT_EQ(-1, f->ReadAt(0, &c, 1));
  EXPECT_EQ(1, f->ReadAt(0, &c, 1)) << "one operation only";
  // Zero ends the countdown.
  faults.FailFrom(0);
  EXPECT_EQ(1, f->WriteAt(1, "b", 1));
}

TEST(FaultInjectingEnv, RefusalsStandInForPermissions) {
  MemoryEnv memory;
  FaultInjectingEnv faults(&memory);
  platform::ScopedEnv use(&faults);
  memory.Put("data/MASTER", "m");
  memory.Put("qrv.cnf", "x");
  // The two kinds together refuse only opens that could write: kReadWrite and kCreateNew fail
  // below, while kReadOnly passes.
  faults.Refuse(FaultInjectingEnv::kOpen | FaultInjectingEnv::kOpenForWriting, "data/", EACCES);
  EXPECT_EQ(nullptr, faults.Open("data/MASTER", OpenMode::kReadWrite));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(nullptr, faults.Open("data/F1.DAT", OpenMode::kCreateNew));
  EXPECT_NE(nullptr, faults.Open("data/MASTER", OpenMode::kReadOnly)) << "reading is still allowed";
  EXPECT_NE(nullptr, faults.Open("qrv.cnf", OpenMode::kReadWrite)) << "other names are not refused";
  faults.Refuse(FaultInjectingEnv::kRename, "qrv.cnf", EROFS);
  // "qrv.tmp" was never made, yet the error is EROFS and not ENOENT: the refusal matches the
  // target name and comes before the memory Env looks for the source.
  EXPECT_FALSE(faults.Rename("qrv.tmp", "qrv.cnf"));
  EXPECT_EQ(EROFS, errno);
  faults.Clear();
  EXPECT_NE(nullptr, faults.Open("data/MASTER", OpenMode::kReadWrite));
}

TEST(FileWriter, AFailureIsKeptAndCloseReportsIt) {
  MemoryEnv memory;
  FaultInjectingEnv faults(&memory);
  platform::ScopedEnv use(&faults);
  FileWriter w;
  ASSERT_TRUE(w.Open("out", FileWriter::How::kReplace));
  faults.FailFrom(1, ENOSPC, FaultInjectingEnv::kWrite);
  EXPECT_TRUE(w.Write("buffered")) << "nothing reaches the file before a flush";
  EXPECT_FALSE(w.Flush());
  // With the fault switched off, the failures below can come only from what the writer remembers.
  // The error stays the first one, ENOSPC.
  faults.FailFrom(0);
  EXPECT_FALSE(w.Write("more")) << "after a failure every call fails";
  EXPECT_FALSE(w.Close());
  EXPECT_EQ(ENOSPC, w.error());

  // A failed close is a failed write too (the system reports late errors there).
  ASSERT_TRUE(w.Open("out", FileWriter::How::kReplace));
  // Succeeds because opening again cleared the kept failure.
  ASSERT_TRUE(w.Write("x"));
  faults.FailFrom(1, EIO, FaultInjectingEnv::kClose);
  EXPECT_FALSE(w.Close());
}

TEST(FileReader, AReadErrorIsNotTheEndOfTheFile) {
  MemoryEnv memory;
  FaultInjectingEnv faults(&memory);
  platform::ScopedEnv use(&faults);
  // Larger than the reader's 65536-byte buffer, so the text takes two reads. The second one fails,
  // and the last 4464 bytes are never delivered.
  memory.Put("in", std::string(70000, 'q'));
  FileReader r;
  ASSERT_TRUE(r.Open("in"));
  EXPECT_EQ(70000, r.Size());
  int64_t n = 0;
  faults.FailFrom(2, EIO, FaultInjectingEnv::kRead);
  while (r.Get() >= 0) ++n;
  EXPECT_EQ(65536, n) << "the first buffer, then the failure";
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(EIO, r.error());
}

// GetUntil gives what Get byte by byte gives: the bytes before the first
// of its two stops, then the stop, wherever the buffer's refills fall.
TEST(FileReader, GetUntilStopsAtEitherByteAcrossRefills) {
  struct Row {
    const char* what;
    std::string text;
  };
  // 65533 bytes, three short of a full buffer. With "ab\n" the stop is byte 65536, the buffer's
  // last; with "abcdef\n" the refill falls between c and d.
  const std::string longLine(65536 - 3, 'x');
  // In the fourth row the literal is split after \x1A because c and d are hex digits and would be
  // read as part of the escape. The 200000 bytes of the fifth row span four buffers.
  for (const Row& row : {Row{"short lines", "a,1\nb,2\r\n\nc"},
                         Row{"a stop at the buffer's last byte", longLine + "ab\n" + "next\n"},
                         Row{"a line across the refill", longLine + "abcdef\nnext"},
                         Row{"the other stop first", "ab\x1A" "cd\nef"},
                         Row{"a line longer than the buffer", std::string(200000, 'y') + "\x1Atail"},
                         Row{"nothing", ""}}) {
    SCOPED_TRACE(row.what);
    MemoryEnv memory;
    platform::ScopedEnv use(&memory);
    memory.Put("in", row.text);
    // Pairs of a piece and the stop that ended it. The last pair holds the negative end code, so
    // text after the final stop is compared too, and an empty file gives one empty piece.
    std::vector<std::pair<std::string, int>> want, got;
    {
      FileReader r;
      ASSERT_TRUE(r.Open("in"));
      std::string piece;
      for (;;) {
        const int c = r.Get();
        if (c == '\n' || c == 0x1A || c < 0) {
          want.emplace_back(piece, c);
          piece.clear();
          if (c < 0) break;
        } else {
          piece.push_back(char(c));
        }
      }
    }
    FileReader r;
    ASSERT_TRUE(r.Open("in"));
    for (;;) {
      // GetUntil must append, not overwrite. The prefix is checked before substr(5), which would
      // throw on a shorter string.
      std::string piece = "kept:";
      const int c = r.GetUntil(piece, '\n', char(0x1A));
      ASSERT_EQ(0u, piece.rfind("kept:", 0)) << "what the string held is kept";
      got.emplace_back(piece.substr(5), c);
      if (c < 0) break;
    }
    EXPECT_EQ(want, got);
  }
}

}  // namespace
