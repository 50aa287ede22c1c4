// Rewrites of a data file's tail, in every family: a write over a record
// the file holds makes a new file beside the old one that takes the old
// one's name in one step. Until then the old file is untouched; a rewrite
// that fails at any operation leaves it (and MASTER) byte for byte as it
// was; what a stopped rewrite leaves beside the file is removed, and no
// other name ever is; the new file keeps the old one's name as the
// directory holds it and its permissions. A day appended stays in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "io/format_driver.h"
#include "io/metastock.h"
#include "io_test_support.h"
#include "platform/fault_env.h"

namespace io {
namespace {

using namespace iotest;
namespace fs = std::filesystem;

struct Family {
  int type;
  const char* name;
  const char* file;  // the data file of the first security created
  int header;        // bytes before record 0
  int record;        // bytes a record
  bool keepsLater;   // records after the last one written stay in the file
};
// A MetaStock file ends at its count after a rewrite: whole records left
// beyond the count would be taken in again at the next opening.
const Family kFamilies[] = {
    {0, "MetaStock", "F1.DAT", 20, 20, false},
    {1, "CP", "IBM.PRO", 0, 26, true},
    {2, "TT", "IBM.TTD", 16, 16, false},
};

QuoteRecord Day(int i, float close) { return Quote(float(921201 + i), close + 1, close - 1, close, 100 + i, close, 0); }

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = TempDir::ReadFile(e.path().string());
  return out;
}

std::string Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  std::string out;
  for (const std::string& n : names) out += n + " ";
  return out;
}

uint64_t InodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

// The name a rewrite of `path` gives its new file, written out here by hand.
std::string NewFileName(const std::string& path) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(InodeOf(path)));
  return path + "." + hex + ".NEW";
}

class TailRewrite : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override { SelectFormat(int16_t(GetParam().type)); }
  void TearDown() override { SelectFormat(0); }

  // A security of `days` days made through the driver (appends only).
  void Make(const TempDir& in, const std::vector<QuoteRecord>& days) {
    if (GetParam().type == 0) in.Write("MASTER", MasterFile(0, 0, {}));
    DirectoryHandle d = SelectedFamily().OpenDirectory(in.path().c_str());
    ASSERT_NE(d, nullptr);
    SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("IBM", "IBM", 5, days.front().date));
    ASSERT_NE(s, nullptr);
    for (const QuoteRecord& q : days) ASSERT_GT(SelectedFamily().WriteRecord(s, q), 0);
    ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
    SelectedFamily().CloseDirectory(d);
  }
  void Open() {
    d = SelectedFamily().OpenDirectory(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    s = SelectedFamily().OpenSecurity(d, "IBM", 0);
    ASSERT_NE(s, nullptr);
  }
  void Close(int expected) {
    EXPECT_EQ(SelectedFamily().CloseSecurity(s), expected);
    s = nullptr;
    SelectedFamily().CloseDirectory(d);
    d = nullptr;
  }
  std::string Master() { return GetParam().type == 0 ? dir.Read("MASTER") : std::string(); }
  std::string Data() { return dir.Read(GetParam().file); }

  // Five days; the rewrite puts two other days at records 2 and 3.
  std::vector<QuoteRecord> old_ = {Day(0, 10), Day(1, 11), Day(2, 12), Day(3, 13), Day(4, 14)};
  std::vector<QuoteRecord> new_ = {Day(0, 10), Day(1, 11), Day(2, 22), Day(3, 23)};
  void WriteTail() {
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 2, kSeekSet), 0);
    ASSERT_GT(SelectedFamily().WriteRecord(s, new_[2]), 0);
    ASSERT_GT(SelectedFamily().WriteRecord(s, new_[3]), 0);
  }
  // The bytes the rewrite must give: those of a file of the new days made
  // by appends, and, where the family keeps later records, the old fifth.
  std::string Expected() {
    TempDir other;
    Make(other, new_);
    std::string bytes = other.Read(GetParam().file);
    if (GetParam().keepsLater) bytes += Data0.substr(size_t(GetParam().header + 4 * GetParam().record));
    return bytes;
  }

  TempDir dir;
  DirectoryHandle d = nullptr;
  SecurityHandle s = nullptr;
  std::string Data0;
};

TEST_P(TailRewrite, TheOldFileStaysUntilTheNewOneTakesItsNameWhole) {
  Make(dir, old_);
  Data0 = Data();
  const std::string expected = Expected();
  const std::string path = dir.File(GetParam().file);
  const uint64_t inode = InodeOf(path);
  const std::string listed = Listing(dir.path());
  Open();
  // A reader that has the file open now keeps reading the old history.
  std::FILE* reader = std::fopen(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  WriteTail();
  EXPECT_EQ(Hex(Data()), Hex(Data0)) << "written over before the commit";
  EXPECT_EQ(Listing(dir.path()), listed);
  ASSERT_EQ(SelectedFamily().CommitRecords(s), 0);
  EXPECT_EQ(Hex(Data()), Hex(expected));
  EXPECT_NE(InodeOf(path), inode) << "not renamed into place";
  EXPECT_EQ(Listing(dir.path()), listed) << "something left beside the file";
  std::string seen(Data0.size(), '\0');
  EXPECT_EQ(std::fread(&seen[0], 1, seen.size(), reader), seen.size());
  EXPECT_EQ(Hex(seen), Hex(Data0));
  std::fclose(reader);
  // The records read back from the new file while the security is open.
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 1, kSeekSet), 0);
  for (int i : {1, 2}) {
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_EQ(q.date, new_[i].date);
    EXPECT_EQ(q.close, new_[i].close);
  }
  Close(0);
  EXPECT_EQ(Hex(Data()), Hex(expected));
  // The master record follows: the new last date, the new count (in CP
  // the old fifth day still counts after the days written).
  Open();
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  const bool cp = GetParam().type == 1;
  EXPECT_EQ(e.lastDate, cp ? old_[4].date : new_[3].date);
  EXPECT_EQ(e.lastRecord, cp ? 6 : 5);
  Close(0);
}

// Every operation of a rewrite failing in turn, once or from then on (a
// crash or a disk gone): the file and MASTER stay as they were, the close
// says so, and nothing stays beside the file once it is rewritten again.
TEST_P(TailRewrite, ARewriteThatFailsAnywhereLeavesTheFilesAsTheyWere) {
  using Faults = platform::FaultInjectingEnv;
  for (bool sticky : {false, true}) {
    bool completed = false;
    for (int n = 1; n < 40 && !completed; ++n) {
      SCOPED_TRACE((sticky ? "from operation " : "operation ") + std::to_string(n));
      for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
      Make(dir, old_);
      Data0 = Data();
      const std::string master = Master(), expected = Expected(), listed = Listing(dir.path());
      Open();
      int closed;
      bool wrote = false, committed = false;
      {
        Faults faults(&platform::RealEnv());
        platform::ScopedEnv use(&faults);
        faults.FailFrom(n, EIO, Faults::kAllOperations, sticky);
        ASSERT_EQ(SelectedFamily().SeekRecord(s, 2, kSeekSet), 0);
        wrote = SelectedFamily().WriteRecord(s, new_[2]) > 0;
        wrote = wrote && SelectedFamily().WriteRecord(s, new_[3]) > 0;
        committed = wrote && SelectedFamily().CommitRecords(s) == 0;
        EXPECT_EQ(Hex(Data()), Hex(committed ? expected : Data0));
        closed = SelectedFamily().CloseSecurity(s);
        s = nullptr;
        completed = faults.Failed() == 0;
        SelectedFamily().CloseDirectory(d);
        d = nullptr;
      }
      if (committed) {
        // Only the master record may lag now (a failed write-back says so).
        EXPECT_EQ(Hex(Data()), Hex(expected));
        continue;
      }
      // A write that went wrong said so itself; otherwise the close does.
      if (wrote) {
        EXPECT_NE(closed, 0);
      }
      EXPECT_EQ(Hex(Data()), Hex(Data0));
      EXPECT_EQ(Hex(Master()), Hex(master));
      Open();
      WriteTail();
      Close(0);
      EXPECT_EQ(Listing(dir.path()), listed);
      EXPECT_EQ(Hex(Data()), Hex(expected));
    }
    EXPECT_TRUE(completed);
  }
}

// A rewrite staged for a batch commit: the new file waits beside the old
// one (which keeps its name and bytes) and is the one read; then the
// batch's sync and rename put it in place, or a failed sync or rename
// leaves the old file, nothing beside it, and a close that writes nothing
// and says so; a close before the batch commits the file alone.
TEST_P(TailRewrite, AStagedRewriteWaitsBesideTheOldFileUntilItsBatchIsCommitted) {
  using Faults = platform::FaultInjectingEnv;
  struct Row {
    const char* what;
    unsigned refused;  // operations refused on the new file (none: 0)
    bool closeFirst;   // closed before the batch is committed
  } rows[] = {
      {"committed", 0, false}, {"the sync fails", Faults::kSync, false},
      {"the rename fails", Faults::kRename, false}, {"closed before its batch", 0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    Make(dir, old_);
    Data0 = Data();
    const std::string master = Master(), expected = Expected(), listed = Listing(dir.path());
    const std::string path = dir.File(GetParam().file);
    const bool fails = row.refused != 0;
    // The whole update goes through the failing seam: the new file the
    // sync goes through is opened while it is staged.
    Faults faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    if (fails) faults.Refuse(row.refused, ".NEW", EIO);
    Open();
    WriteTail();
    ASSERT_EQ(SelectedFamily().StageRecords(s), 1);
    EXPECT_EQ(Hex(Data()), Hex(Data0)) << "the old file changed before the commit";
    EXPECT_TRUE(fs::exists(NewFileName(path)));
    QuoteRecord q;
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 2, kSeekSet), 0);
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_EQ(q.close, new_[2].close) << "the staged records are not the ones read";
    if (row.closeFirst) {
      Close(0);
    } else {
      std::vector<int> results;
      SelectedFamily().CommitStaged({s}, results);
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0], fails ? -1 : 0);
      Close(fails ? -1 : 0);
    }
    EXPECT_EQ(Listing(dir.path()), listed) << "something left beside the file";
    EXPECT_EQ(Hex(Data()), Hex(fails ? Data0 : expected));
    if (fails) {
      EXPECT_EQ(Hex(Master()), Hex(master));
    }
  }
}

TEST_P(TailRewrite, OnlyWhatAStoppedRewriteLeftIsRemoved) {
  Make(dir, old_);
  Data0 = Data();
  const std::string expected = Expected();
  const std::string path = dir.File(GetParam().file);
  const std::string ours = NewFileName(path);
  const std::string theirs[] = {path + ".NEW", path + ".0.NEW", dir.File("IBM.NEW")};
  for (const std::string& p : {ours, theirs[0], theirs[1], theirs[2]}) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("someone's bytes", f);
    std::fclose(f);
  }
  {
    // Never taken for a security of its own.
    DirectoryHandle listing = SelectedFamily().OpenDirectory(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    SecurityEntry e;
    ASSERT_EQ(SelectedFamily().NextSecurity(listing, e), 1);
    EXPECT_STREQ(e.symbol, "IBM");
    EXPECT_EQ(SelectedFamily().NextSecurity(listing, e), 0);
    SelectedFamily().CloseDirectory(listing);
  }
  // Never read: the file's own records come back.
  Open();
  QuoteRecord q;
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 4, kSeekSet), 0);
  ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
  EXPECT_EQ(q.close, old_[4].close);
  // The next rewrite of the file finds it in its way and removes it.
  WriteTail();
  EXPECT_EQ(SelectedFamily().CommitRecords(s), 0);
  Close(0);
  EXPECT_EQ(Hex(Data()), Hex(expected));
  EXPECT_FALSE(fs::exists(ours));
  for (const std::string& p : theirs) EXPECT_EQ(TempDir::ReadFile(p), "someone's bytes") << p;
  // A folder of that name is not ours to remove: the rewrite fails and
  // leaves the file as it was.
  const std::string before = Data();
  const std::string folder = NewFileName(path);
  fs::create_directory(folder);
  fs::create_directory(folder + "/inside");
  Open();
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
  ASSERT_GT(SelectedFamily().WriteRecord(s, old_[0]), 0);
  EXPECT_NE(SelectedFamily().CommitRecords(s), 0);
  EXPECT_EQ(SelectedFamily().WriteRecord(s, old_[1]), 0) << "a failed rewrite takes no more writes";
  Close(-1);
  EXPECT_EQ(Hex(Data()), Hex(before));
  EXPECT_TRUE(fs::is_directory(folder + "/inside"));
}

TEST_P(TailRewrite, TheNewFileKeepsTheNameAsTheDirectoryHoldsItAndItsPermissions) {
  Make(dir, old_);
  Data0 = Data();
  const std::string expected = Expected();
  std::string lower = GetParam().file;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  fs::rename(dir.File(GetParam().file), dir.File(lower));
  ASSERT_EQ(::chmod(dir.File(lower).c_str(), 0640), 0);
  // A privileged run (an update started by root over a user's directory)
  // gives the file back to its owner; any other run owns what it makes.
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 1234 : ::geteuid();
  const gid_t group = root ? 1234 : ::getegid();
  if (root) {
    ASSERT_EQ(::chown(dir.File(lower).c_str(), owner, group), 0);
  }
  const std::string listed = Listing(dir.path());
  Open();
  WriteTail();
  Close(0);
  EXPECT_EQ(Listing(dir.path()), listed);
  EXPECT_EQ(Hex(dir.Read(lower)), Hex(expected));
  struct stat st;
  ASSERT_EQ(::stat(dir.File(lower).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
}

TEST_P(TailRewrite, ADayAppendedIsWrittenInPlace) {
  Make(dir, old_);
  const std::string path = dir.File(GetParam().file);
  const uint64_t inode = InodeOf(path);
  Open();
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_GT(SelectedFamily().WriteRecord(s, Day(5, 15)), 0);
  // Appended records may be held back to be written together, but the
  // commit puts them in the file itself, before the close.
  EXPECT_EQ(SelectedFamily().CommitRecords(s), 0);
  EXPECT_EQ(Data().size(), size_t(GetParam().header + 6 * GetParam().record));
  Close(0);
  EXPECT_EQ(InodeOf(path), inode);
}

// An XMASTER security's F<n>.MWD is rewritten the same way, and XMASTER
// takes its dates after the rename; a rewrite that cannot be committed
// leaves the .MWD file, MASTER, EMASTER and XMASTER as they were.
TEST(TailRewriteXmaster, AnMwdFileIsReplacedWholeAndXmasterFollows) {
  SelectFormat(0);
  TempDir tmp;
  const std::string copy = tmp.path() + "/italy2010";
  CopyDirectory(std::string(kMetaStockFixtures) + "/italy2010", copy);
  const std::string mwd = copy + "/F256.MWD";
  auto rewrite = [&](bool failCommit) {
    DirectoryHandle d = SelectedFamily().OpenDirectory(copy.c_str());
    ASSERT_NE(d, nullptr);
    SecurityHandle s = SelectedFamily().OpenSecurity(d, "RCF", 0);
    ASSERT_NE(s, nullptr);
    std::vector<QuoteRecord> days;
    QuoteRecord q;
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
    while (SelectedFamily().ReadRecord(s, q) == 1) days.push_back(q);
    ASSERT_GT(days.size(), 2u);
    days.back().close += 1;  // the last day corrected, the history written again from record 0
    days.back().date = 1100712.0f;
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekSet), 0);
    for (const QuoteRecord& r : days) ASSERT_GT(SelectedFamily().WriteRecord(s, r), 0);
    platform::FaultInjectingEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    if (failCommit) faults.FailFrom(1);
    EXPECT_EQ(SelectedFamily().CommitRecords(s) == 0, !failCommit);
    EXPECT_EQ(SelectedFamily().CloseSecurity(s) == 0, !failCommit);
    faults.FailFrom(0);
    SelectedFamily().CloseDirectory(d);
  };
  const auto before = Snapshot(copy);
  const uint64_t inode = InodeOf(mwd);
  rewrite(true);
  EXPECT_TRUE(Snapshot(copy) == before) << "a failed rewrite changed a file";
  rewrite(false);
  const auto after = Snapshot(copy);
  EXPECT_NE(InodeOf(mwd), inode);
  EXPECT_EQ(after.size(), before.size()) << "something left beside the files";
  const std::string& xm = after.at("Xmaster");
  EXPECT_EQ(uint8_t(xm[150 + 116]) | (uint8_t(xm[150 + 117]) << 8) | (uint8_t(xm[150 + 118]) << 16) |
                (uint8_t(xm[150 + 119]) << 24),
            20100712);
  EXPECT_EQ(after.at("F256.MWD").size(), before.at("F256.MWD").size());
  EXPECT_NE(after.at("F256.MWD"), before.at("F256.MWD"));
}

INSTANTIATE_TEST_SUITE_P(Families, TailRewrite, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace io
