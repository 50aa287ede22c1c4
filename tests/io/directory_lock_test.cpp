// One updater at a time: an open MetaStock directory holds an advisory
// record lock on its MASTER. A directory someone else holds is reported
// busy after the wait (the others still open), a lock of a killed process
// goes with it, and two updaters started together write one after the
// other.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "io/data_directory.h"
#include "io/format_driver.h"
#include "io/metastock.h"
#include "io_test_support.h"
#include "platform/dos.h"

namespace io {
namespace {

using namespace iotest;

// A lock another program would take: a process-associated fcntl write lock
// on the whole file.
bool LockWhole(int fd, int cmd) {
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  return ::fcntl(fd, cmd, &l) == 0;
}

class DirectoryLock : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectFormat(0);
    for (TempDir* t : {&a, &b}) {
      t->Write("MASTER", MasterFile(1, 1, {{1, 5, -1, "IBM", "IBM"}}));
      t->Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
    }
    dos::SetFakeTicks(0);
    metastock::SetLockWaitTicks(55);
  }
  void TearDown() override { dos::SetFakeTicks(-1); }
  TempDir a, b;
};

TEST_F(DirectoryLock, ADirectoryHeldElsewhereIsBusyAfterTheWaitAndTheOthersOpen) {
  // Held through a file of its own, as a second run of the program would.
  int fd = ::open(a.File("MASTER").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);

  const uint32_t start = dos::ClockTicks();
  OpenStatus status = OpenStatus::kOpened;
  EXPECT_EQ(OpenDataDirectory(a.path().c_str(), status), nullptr);
  EXPECT_EQ(status, OpenStatus::kBusy);
  EXPECT_GE(dos::ClockTicks() - start, 55u);  // it waited before giving up
  EXPECT_EQ(gDriver.OpenDirectory(a.path().c_str()), nullptr);

  DirectoryHandle other = OpenDataDirectory(b.path().c_str(), status);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(status, OpenStatus::kOpened);
  gDriver.CloseDirectory(other);

  // Not there at all is another thing.
  TempDir empty;
  EXPECT_EQ(OpenDataDirectory(empty.path().c_str(), status), nullptr);
  EXPECT_EQ(status, OpenStatus::kCannotOpen);

  ::close(fd);
  DirectoryHandle d = OpenDataDirectory(a.path().c_str(), status);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(status, OpenStatus::kOpened);
  // While it is open, nobody else can take the lock; a second opening in
  // this program shares the handle and its lock.
  fd = ::open(a.File("MASTER").c_str(), O_RDWR);
  EXPECT_FALSE(LockWhole(fd, F_OFD_SETLK));
  DirectoryHandle again = gDriver.OpenDirectory(a.path().c_str());
  EXPECT_EQ(again, d);
  gDriver.CloseDirectory(again);
  EXPECT_FALSE(LockWhole(fd, F_OFD_SETLK));
  gDriver.CloseDirectory(d);
  EXPECT_TRUE(LockWhole(fd, F_OFD_SETLK));
  ::close(fd);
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
  EXPECT_EQ(OpenDataDirectory(a.path().c_str(), status), nullptr);
  EXPECT_EQ(status, OpenStatus::kBusy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  DirectoryHandle d = OpenDataDirectory(a.path().c_str(), status);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(status, OpenStatus::kOpened);
  gDriver.CloseDirectory(d);
}

// Two processes append a day each to the same security at the same time:
// the second waits for the first, so the file ends with both days, in the
// order they were written, and MASTER with the second one's date.
TEST_F(DirectoryLock, TwoUpdatersStartedTogetherWriteOneAfterTheOther) {
  dos::SetFakeTicks(-1);  // the children wait on the real clock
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
      DirectoryHandle d = OpenDataDirectory(a.path().c_str(), status);
      if (!d) _exit(3);
      SecurityHandle s = gDriver.OpenSecurity(d, "IBM", 0);
      if (!s || gDriver.SeekRecord(s, 0, kSeekEnd) != 0) _exit(4);
      if (k == 0) ::usleep(400 * 1000);  // a slow update
      if (gDriver.WriteRecord(s, Quote(k == 0 ? 921130.0f : 921201.0f, 2, 2, 2, 2)) != 20) _exit(5);
      if (gDriver.CloseSecurity(s) != 0) _exit(6);
      gDriver.CloseDirectory(d);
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
