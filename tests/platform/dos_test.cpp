#include "platform/dos.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/heap.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

TEST(DosPaths, SplitAndDefaults) {
  // withFmt is the path after adding .FMT where there is no extension. A dot counts as the start
  // of an extension when it is in the last path part and not its first character, so
  // dir.v2/MYLAYOUT and .hidden both get .FMT, while a.b.c keeps its c.
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
    const char* withFmt;
  } cases[] = {
      {"quotes/921127.CIS", "quotes/", "921127", "CIS", "quotes/921127.CIS"},
      {"/home/a/q/*.CAP", "/home/a/q/", "*", "CAP", "/home/a/q/*.CAP"},
      {"MYLAYOUT", "", "MYLAYOUT", "", "MYLAYOUT.FMT"},
      {"dir.v2/MYLAYOUT", "dir.v2/", "MYLAYOUT", "", "dir.v2/MYLAYOUT.FMT"},
      {"a.b.c", "", "a.b", "c", "a.b.c"},
      {".hidden", "", ".hidden", "", ".hidden.FMT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dir, dos::DirectoryPart(c.path)) << c.path;
    EXPECT_EQ(c.base, dos::BaseName(c.path)) << c.path;
    EXPECT_EQ(c.ext, dos::Extension(c.path)) << c.path;
    EXPECT_EQ(c.withFmt, dos::DefaultExtension(c.path, ".FMT")) << c.path;
  }
  EXPECT_EQ("d/x", dos::JoinPath("d", "x"));
  EXPECT_EQ("d/x", dos::JoinPath("d/", "x"));
  EXPECT_EQ("x", dos::JoinPath("", "x"));
}

// A lone * also takes names with a dot, and *. takes names without one. A ? at the end of a part
// may match nothing, so *.TT? takes IBM.TT, but it does not stretch: F?.DAT refuses F12.DAT.
TEST(DosWildcards, DosMeaningCaseBlind) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "ANYTHING", true},       {"*.*", "a.b", true},
      {"*", "a.b", true},              {"*.", "NOEXT", true},
      {"*.", "HAS.EXT", false},        {"*.PRO", "ibm.pro", true},
      {"*.PRO", "IBM.PROX", false},    {"*.TT?", "IBM.TTD", true},
      {"*.TT?", "IBM.TT", true},       {"*.TT?", "IBM.TTDD", false},
      {"F?.DAT", "F1.DAT", true},      {"F?.DAT", "F12.DAT", false},
      {"921127.CIS", "921127.cis", true}, {"master", "MASTER", true},
      {"F*", "F12.DAT", true},         {"ABC", "ABC.TXT", false},
      {"*.CAP", "day.cap", true},      {"?????.GEN", "AB.GEN", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.match, dos::WildcardMatch(c.pattern, c.name)) << c.pattern << " ~ " << c.name;
}

TEST(DosFind, SortedCaseBlindRegularFilesOnly) {
  TempDir d;
  d.Write("b.cap", "x");
  d.Write("A.CAP", "x");
  d.Write("c.txt", "x");
  d.Write("Master", "x");
  // The folder's name fits *.CAP, so its absence from the result shows that directories are
  // skipped.
  std::filesystem::create_directory(d.File("sub.cap"));
  std::vector<std::string> want = {"A.CAP", "b.cap"};
  EXPECT_EQ(want, dos::FindFiles(d.path() + "/*.CAP"));
  EXPECT_EQ(std::vector<std::string>{"Master"}, dos::FindFiles(d.path() + "/MASTER"));
  EXPECT_TRUE(dos::FindFiles(d.path() + "/none.*").empty());
  EXPECT_TRUE(dos::FindFiles(d.path() + "/nodir/*.*").empty());
  // FindFiles returns bare names, but FindExisting returns the whole path, in the spelling found
  // on disk. A slash at the end of the folder is not doubled, and no match gives an empty string.
  EXPECT_EQ(d.path() + "/Master", dos::FindExisting(d.path(), "MASTER"));
  EXPECT_EQ(d.path() + "/c.txt", dos::FindExisting(d.path() + "/", "c.txt"));
  EXPECT_EQ("", dos::FindExisting(d.path(), "EMASTER"));
}

TEST(DosClock, FakeClockAndTicks) {
  dos::DateTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 22;
  dos::SetFakeClock(&t);
  EXPECT_EQ(2026, dos::Now().year);
  dos::SetFakeClock(nullptr);
  EXPECT_GE(dos::Now().year, 2026);

  dos::SetFakeTicks(100);
  // The timer takes its start from the ticks when it is built, so the fake value must be set
  // first. From 100 to 190 is 90 elapsed, and reaching the limit exactly counts as expired.
  dos::TickTimer timer;
  EXPECT_FALSE(timer.Expired(90));
  dos::AdvanceFakeTicks(90);
  EXPECT_TRUE(timer.Expired(90));
  EXPECT_EQ(90u, timer.Elapsed());
  dos::SetFakeTicks(-1);
}

TEST(DosLimits, OpenFileLimitReaches49) {
  EXPECT_TRUE(dos::RaiseOpenFileLimit(49));
  struct rlimit rl;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &rl));
  EXPECT_GE(rl.rlim_cur, 49u);
}

// Sets the limits, raises to 256, and ends the child with 0 when the call
// returned `expectOk` and left the soft limit at `expectSoft`.
[[noreturn]] void RaiseFrom(rlim_t soft, rlim_t hard, bool expectOk, rlim_t expectSoft) {
  struct rlimit rl;
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = soft;
  // A hard limit of 0 means keep the present one. Lowering it cannot be undone without privilege,
  // which is why this runs in a child.
  if (hard != 0) rl.rlim_max = hard;
  setrlimit(RLIMIT_NOFILE, &rl);
  bool ok = dos::RaiseOpenFileLimit(256);
  getrlimit(RLIMIT_NOFILE, &rl);
  std::exit(ok == expectOk && rl.rlim_cur == expectSoft ? 0 : 1);
}

// A run holds 50 master files and more: the soft limit goes up to what the
// run asks for, as far as the hard limit allows when that is lower, and is
// never lowered. Each case in a child, so the test's own limits stay.
TEST(DosLimitsDeathTest, OpenFileLimitIsRaisedToWhatARunHolds) {
  struct rlimit rl;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &rl));
  const rlim_t hard = rl.rlim_max;
  const bool room = hard == RLIM_INFINITY || hard >= 256;
  EXPECT_EXIT(RaiseFrom(40, 0, room, room ? 256 : hard), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RaiseFrom(40, 100, false, 100), ::testing::ExitedWithCode(0), "");
  if (hard == RLIM_INFINITY || hard >= 290) {
    EXPECT_EXIT(RaiseFrom(290, 0, true, 290), ::testing::ExitedWithCode(0), "");
  }
}

TEST(Heap, WalkCheckAndReuse) {
  size_t freeBefore = heap::FreeBytes();
  void* a = heap::Alloc(1000);
  void* b = heap::Alloc(16368);
  void* c = heap::Alloc(10);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(heap::Check());
  EXPECT_GE(heap::UsedBytes(), 1000u + 16368u + 10u);
  EXPECT_LT(heap::FreeBytes(), freeBefore);
  int inUse = 0;
  for (const heap::BlockInfo& info : heap::Walk()) inUse += info.inUse;
  // Exactly three blocks in use means that nothing else may hold memory from this heap while the
  // test runs.
  EXPECT_EQ(3, inUse);

  heap::Free(b);
  void* again = heap::Alloc(16000);  // the freed block is used again
  // 16000 bytes fit in the 16368 just freed, so the same address must come back.
  EXPECT_EQ(b, again);
  heap::Free(again);

  // Writing past a block's end is seen by the check.
  static_cast<char*>(a)[1000 + 15] = 0x55;  // into the padding: harmless
  EXPECT_TRUE(heap::Check());
  // 1000 rounded up to a multiple of 16 is 1008, so the guard begins at this offset. Putting 0xFD
  // back makes the check pass again: it looks at the bytes on each call and does not remember
  // earlier damage.
  static_cast<char*>(a)[1008] = 0;  // the guard after the rounded block
  EXPECT_FALSE(heap::Check());
  static_cast<char*>(a)[1008] = static_cast<char>(0xFD);
  EXPECT_TRUE(heap::Check());

  heap::Free(a);
  heap::Free(c);
  heap::Free(nullptr);
  EXPECT_TRUE(heap::Check());
  // The free count must return to its starting value exactly, so block overhead has to be given
  // back as well.
  EXPECT_EQ(freeBefore, heap::FreeBytes());
}

// A zeroed block is zeros wherever it comes from: over blocks written and
// freed before (their data, guards and headers), and past them, where the
// arena was never written.
TEST(Heap, ZeroedBlocksAreZerosOverWhatEarlierBlocksWrote) {
  std::vector<void*> dirty;
  for (size_t bytes : {100u, 5000u, 70000u}) {
    void* p = heap::Alloc(bytes);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xA5, bytes);
    dirty.push_back(p);
  }
  for (void* p : dirty) heap::Free(p);
  for (size_t bytes : {64u, 200000u, 3000u}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(heap::AllocZeroed(bytes));
    ASSERT_NE(p, nullptr);
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; ++i) nonZero += p[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    std::memset(p, 0x5A, bytes);
    dirty.push_back(p);
  }
  for (size_t i = 3; i < dirty.size(); ++i) heap::Free(dirty[i]);
  EXPECT_TRUE(heap::Check());
}

}  // namespace
