// One updater at a time: a MetaStock directory opened for updating holds an
// advisory record lock on its MASTER. A directory someone else holds is
// waited for (said once), then reported busy (the others still open); a
// reader takes no lock and never waits; a lock of a killed process goes
// with it, and two updaters started together write one after the other.
// The waits run on a clock of the test's own, so minutes pass at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "io/data_directory.h"
#include "io/format_driver.h"
#include "io/metastock.h"
#include "io_test_support.h"
#include "platform/env.h"
#include "platform/memory_env.h"

namespace io {
namespace {

using namespace iotest;

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kMinute = 60 * kSecond;

// A lock another program would take: a process-associated fcntl write lock
// on the whole file.
bool LockWhole(int fd, int cmd) {
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  return ::fcntl(fd, cmd, &l) == 0;
}

// The real files under a clock that moves only when the program sleeps;
// `onSleep` lets a test act at a moment of the wait.
class FakeClock : public platform::EnvWrapper {
 public:
  FakeClock() : EnvWrapper(&platform::RealEnv()) {}
  int64_t NowNs() override { return now; }
  void SleepNs(int64_t ns) override {
    now += ns;
    ++sleeps;
    if (onSleep) onSleep(sleeps);
  }
  int64_t now = 1700000000 * kSecond;
  int sleeps = 0;
  std::function<void(int)> onSleep;
};

// Counts what the wait said.
struct Told {
  std::vector<std::string> paths;
  LockWait Wait(int64_t limitNs = LockWait::kDefaultLimitNs) {
    LockWait w;
    w.limitNs = limitNs;
    w.onWaiting = [this](const char* path) { paths.push_back(path); };
    return w;
  }
};

class DirectoryLock : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectFormat(0);
    for (TempDir* t : {&a, &b}) {
      t->Write("MASTER", MasterFile(1, 1, {{1, 5, -1, "IBM", "IBM"}}));
      t->Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
    }
  }
  // Held through a file of its own, as a second run of the program would.
  int HoldElsewhere(const TempDir& t) {
    int fd = ::open(t.File("MASTER").c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = F_WRLCK;
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);
    return fd;
  }
  TempDir a, b;
};

TEST_F(DirectoryLock, ADirectoryHeldElsewhereIsWaitedForThenBusyAndTheOthersOpen) {
  int fd = HoldElsewhere(a);
  FakeClock clock;
  platform::ScopedEnv use(&clock);
  Told told;
  const int64_t start = clock.now;
  OpenStatus status = OpenStatus::kOpened;
  EXPECT_EQ(SelectedFamily().OpenDataDirectory(a.path().c_str(), status, told.Wait()), nullptr);
  EXPECT_EQ(status, OpenStatus::kBusy);
  // The whole ten minutes, said once, before giving up.
  EXPECT_GE(clock.now - start, 10 * kMinute);
  EXPECT_LT(clock.now - start, 10 * kMinute + LockWait().stepNs * 2);
  EXPECT_EQ(told.paths, std::vector<std::string>{a.path()});
  // The family's own open waits as long.
  const int64_t again = clock.now;
  EXPECT_EQ(SelectedFamily().OpenDirectory(a.path().c_str()), nullptr);
  EXPECT_GE(clock.now - again, 10 * kMinute);

  const int sleeps = clock.sleeps;
  DirectoryHandle other = SelectedFamily().OpenDataDirectory(b.path().c_str(), status, told.Wait());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(status, OpenStatus::kOpened);
  EXPECT_EQ(clock.sleeps, sleeps) << "a free directory is not waited for";
  EXPECT_EQ(told.paths.size(), 1u);
  SelectedFamily().CloseDirectory(other);

  // Not there at all is another thing, and not waited for.
  TempDir empty;
  EXPECT_EQ(SelectedFamily().OpenDataDirectory(empty.path().c_str(), status, told.Wait()), nullptr);
  EXPECT_EQ(status, OpenStatus::kCannotOpen);
  EXPECT_EQ(clock.sleeps, sleeps);

  ::close(fd);
  DirectoryHandle d = SelectedFamily().OpenDataDirectory(a.path().c_str(), status, told.Wait());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(status, OpenStatus::kOpened);
  // While it is open, nobody else can take the lock; a second opening in
  // this program shares the handle and its lock.
  fd = ::open(a.File("MASTER").c_str(), O_RDWR);
  EXPECT_FALSE(LockWhole(fd, F_OFD_SETLK));
  DirectoryHandle second = SelectedFamily().OpenDirectory(a.path().c_str());
  EXPECT_EQ(second, d);
  SelectedFamily().CloseDirectory(second);
  EXPECT_FALSE(LockWhole(fd, F_OFD_SETLK));
  SelectedFamily().CloseDirectory(d);
  EXPECT_TRUE(LockWhole(fd, F_OFD_SETLK));
  ::close(fd);
}

// How a wait ends: the lock comes free (opened), the caller stops it (Esc
// or Ctrl-C: busy at once), no time to wait (busy, nothing said), the
// clock set back meanwhile (the wait is not made longer by it).
TEST_F(DirectoryLock, AWaitEndsWhenTheLockComesFreeOrTheCallerStopsIt) {
  struct Case {
    const char* what;
    int64_t limitNs;
    int freeAfter;   // sleeps after which the other program lets go; 0: never
    int stopAfter;   // sleeps after which keepWaiting says no; 0: never
    int setBackAt;   // the sleep after which the clock goes back an hour; 0: never
    OpenStatus status;
    size_t said;
    int sleepsAtLeast, sleepsAtMost;
  };
  const int64_t step = LockWait().stepNs;
  const int whole = int(LockWait::kDefaultLimitNs / step);
  const Case cases[] = {
      {"freed during the wait", LockWait::kDefaultLimitNs, 30, 0, 0, OpenStatus::kOpened, 1, 30, 30},
      {"stopped by the caller", LockWait::kDefaultLimitNs, 0, 5, 0, OpenStatus::kBusy, 1, 5, 5},
      {"no time to wait", 0, 0, 0, 0, OpenStatus::kBusy, 0, 0, 0},
      {"clock set back", LockWait::kDefaultLimitNs, 0, 0, 100, OpenStatus::kBusy, 1, whole, whole + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = HoldElsewhere(a);
    FakeClock clock;
    clock.onSleep = [&](int n) {
      if (n == c.freeAfter && fd >= 0) {
        ::close(fd);
        fd = -1;
      }
      if (n == c.setBackAt) clock.now -= 60 * kMinute;
    };
    platform::ScopedEnv use(&clock);
    Told told;
    LockWait wait = told.Wait(c.limitNs);
    int asked = 0;
    wait.keepWaiting = [&] { return c.stopAfter == 0 || ++asked <= c.stopAfter; };
    OpenStatus status = OpenStatus::kCannotOpen;
    DirectoryHandle d = SelectedFamily().OpenDataDirectory(a.path().c_str(), status, wait);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(d != nullptr, c.status == OpenStatus::kOpened);
    EXPECT_EQ(told.paths.size(), c.said);
    EXPECT_GE(clock.sleeps, c.sleepsAtLeast);
    EXPECT_LE(clock.sleeps, c.sleepsAtMost);
    if (d) {
      // It holds the lock now.
      int probe = ::open(a.File("MASTER").c_str(), O_RDWR);
      EXPECT_FALSE(LockWhole(probe, F_OFD_SETLK));
      ::close(probe);
      SelectedFamily().CloseDirectory(d);
    }
    if (fd >= 0) ::close(fd);
  }
}

// A reader (the directory summary, a download's ticker list) opens a
// directory an updater holds at once and lists it; the same directory
// opened for updating in this program meanwhile still waits for the lock,
// and takes it once it is free.
TEST_F(DirectoryLock, AReaderNeverWaitsAndAnUpdaterBesideItStillTakesTheLock) {
  int fd = HoldElsewhere(a);
  FakeClock clock;
  platform::ScopedEnv use(&clock);
  DirectoryHandle reader = SelectedFamily().OpenDataDirectoryToRead(a.path().c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(clock.sleeps, 0);
  SecurityEntry e;
  ASSERT_EQ(SelectedFamily().NextSecurity(reader, e), 1);
  EXPECT_STREQ(e.symbol, "IBM");

  Told told;
  OpenStatus status = OpenStatus::kOpened;
  EXPECT_EQ(SelectedFamily().OpenDataDirectory(a.path().c_str(), status, told.Wait(kMinute)), nullptr);
  EXPECT_EQ(status, OpenStatus::kBusy);
  EXPECT_EQ(told.paths.size(), 1u);

  ::close(fd);
  DirectoryHandle updater = SelectedFamily().OpenDataDirectory(a.path().c_str(), status, told.Wait(kMinute));
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater, reader) << "one MASTER, one handle";
  fd = ::open(a.File("MASTER").c_str(), O_RDWR);
  EXPECT_FALSE(LockWhole(fd, F_OFD_SETLK));
  SelectedFamily().CloseDirectory(reader);
  SelectedFamily().CloseDirectory(updater);
  EXPECT_TRUE(LockWhole(fd, F_OFD_SETLK));
  ::close(fd);
}

// In memory the lock is held by another open file, and the wait passes on
// the Env's own clock.
TEST_F(DirectoryLock, InMemoryTheWaitPassesOnTheEnvsClock) {
  platform::MemoryEnv env;
  env.Put("d/MASTER", MasterFile(1, 1, {{1, 5, -1, "IBM", "IBM"}}));
  env.Put("d/F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
  env.SetNowNs(1700000000 * kSecond);
  platform::ScopedEnv use(&env);
  std::unique_ptr<platform::OpenFile> holder = env.Open("d/MASTER", platform::OpenMode::kReadWrite);
  ASSERT_TRUE(holder && holder->TryLockExclusive());
  Told told;
  OpenStatus status = OpenStatus::kOpened;
  EXPECT_EQ(SelectedFamily().OpenDataDirectory("d", status, told.Wait()), nullptr);
  EXPECT_EQ(status, OpenStatus::kBusy);
  EXPECT_GE(env.NowNs() - 1700000000 * kSecond, 10 * kMinute);
  EXPECT_EQ(told.paths, std::vector<std::string>{"d"});
  holder->Close();
  DirectoryHandle d = SelectedFamily().OpenDataDirectory("d", status, told.Wait());
  ASSERT_NE(d, nullptr);
  SelectedFamily().CloseDirectory(d);
}

TEST_F(DirectoryLock, TheLockOfAKilledProcessGoesWithIt) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(a.File("MASTER").c_str(), O_RDWR);
    char ok = LockWhole(fd, F_SETLK) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) _exit(1);
    for (;;) ::pause();
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  OpenStatus status;
  {
    FakeClock clock;
    platform::ScopedEnv use(&clock);
    EXPECT_EQ(SelectedFamily().OpenDataDirectory(a.path().c_str(), status), nullptr);
    EXPECT_EQ(status, OpenStatus::kBusy);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  DirectoryHandle d = SelectedFamily().OpenDataDirectory(a.path().c_str(), status);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(status, OpenStatus::kOpened);
  SelectedFamily().CloseDirectory(d);
}

// Two processes append a day each to the same security at the same time:
// the second waits for the first, so the file ends with both days, in the
// order they were written, and MASTER with the second one's date.
TEST_F(DirectoryLock, TwoUpdatersStartedTogetherWriteOneAfterTheOther) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    children[k] = ::fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) {
      char c;
      if (::read(go[0], &c, 1) != 1) _exit(2);
      // The second starts a moment later, while the first holds the lock.
      if (k == 1) ::usleep(100 * 1000);
      OpenStatus status;
      DirectoryHandle d = SelectedFamily().OpenDataDirectory(a.path().c_str(), status);
      if (!d) _exit(3);
      SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
      if (!s || SelectedFamily().SeekRecord(s, 0, kSeekEnd) != 0) _exit(4);
      if (k == 0) ::usleep(400 * 1000);  // a slow update
      if (SelectedFamily().WriteRecord(s, Quote(k == 0 ? 921130.0f : 921201.0f, 2, 2, 2, 2)) != 20) _exit(5);
      if (SelectedFamily().CloseSecurity(s) != 0) _exit(6);
      SelectedFamily().CloseDirectory(d);
      _exit(0);
    }
  }
  const char start[2] = {'g', 'g'};
  ASSERT_EQ(::write(go[1], start, 2), 2);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ::close(go[0]);
  ::close(go[1]);
  EXPECT_EQ(Hex(a.Read("F1.DAT")),
            Hex(DataFile(5, {{921127, 1, 1, 1, 1}, {921130, 2, 2, 2, 2}, {921201, 2, 2, 2, 2}})));
  EXPECT_EQ(Hex(a.Read("MASTER").substr(53 + 29, 4)), Hex(Mbf(921201.0f)));
}

}  // namespace
}  // namespace io
