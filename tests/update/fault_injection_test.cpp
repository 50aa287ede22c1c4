// Crash safety of the update, by countdown: file operation N and every one
// after it fail (as if the program had died at that point, or the disk had
// gone), for N = 1, 2, ... until a run completes. After each: every
// security still reads back whole (no torn record, every day one of its
// history before or after the run), the run never claims success for a
// security it could not write, and running the same update again gives
// the directories an uninterrupted run gives, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "update/update_support.h"

namespace {

using namespace updatetest;
namespace fs = std::filesystem;

std::string Differing(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end()) out += name + " (missing) ";
    else if (it->second != bytes) out += name + " (" + std::to_string(bytes.size()) + " vs " + std::to_string(it->second.size()) + " bytes) ";
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += name + " (extra) ";
  return out;
}

class CountdownFaults : public UpdateTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    faults_.Clear();
    UpdateTest::TearDown();
  }

  // Two directories of two securities each; the quotes append a day to
  // three of them and replace an earlier day of the fourth (a tail rewrite).
  void MakeCase(const std::string& root) {
    int family = GetParam();
    fs::create_directories(root);
    std::vector<io::QuoteRecord> a = History(30, 10, 0.25f, 1000), b = History(30, 20, -0.125f, 2000);
    MakeDirectory(root + "/one", family, {{"AAA", "ALPHA", 7, 'D', a}, {"BBB", "BRAVO", 5, 'D', b}});
    MakeDirectory(root + "/two", family, {{"CCC", "CHARLIE", 5, 'D', a}, {"DDD", "DELTA", 7, 'D', b}});
    quotes_ = Line3("AAA", 1261221, 17, 18, 16, 17.5f, 1500) + Line3("BBB", 1261221, 16, 17, 15, 16.5f, 2500) +
              Line3("CCC", 1261221, 17, 18, 16, 17.25f, 1200) + Line3("DDD", int(b[20].date), 9, 9.5f, 8.5f, 9.25f, 99);
    before_[root] = {{"AAA", a}, {"BBB", b}, {"CCC", a}, {"DDD", b}};
  }

  int16_t Update(const std::string& root) {
    std::string cwd = fs::current_path().string();
    fs::current_path(root);
    std::ofstream(root + "/QRVASC.PRN", std::ios::binary) << quotes_;
    UseDirectories(GetParam(), {"one", "two"});
    std::string out;
    int16_t r = Run({"-f", "3", "-s"}, &out);
    lastOut_ = out;
    fs::current_path(cwd);
    return r;
  }

  std::map<std::string, std::string> DataFiles(const std::string& root) {
    std::map<std::string, std::string> all;
    for (const char* d : {"one", "two"})
      for (auto& [name, bytes] : Snapshot(root + "/" + d)) all[std::string(d) + "/" + name] = bytes;
    return all;
  }

  // Every record a security holds is one of its days before the run or
  // one of the run's quotes, in date order.
  void ExpectWhole(const std::string& root) {
    io::SelectFormat(int16_t(GetParam()));
    struct Where {
      const char* dir;
      const char* symbol;
    } all[] = {{"one", "AAA"}, {"one", "BBB"}, {"two", "CCC"}, {"two", "DDD"}};
    for (const Where& w : all) {
      SCOPED_TRACE(w.symbol);
      std::vector<io::QuoteRecord> got = ReadSecurity(root + "/" + w.dir, w.symbol);
      const std::vector<io::QuoteRecord>& old = before_[root][w.symbol];
      ASSERT_GE(got.size(), old.size()) << "a security lost days";
      for (size_t i = 0; i < got.size(); ++i) {
        if (i > 0) {
          EXPECT_LT(got[i - 1].date, got[i].date);
        }
        bool known = false;
        for (const io::QuoteRecord& o : old) known = known || (o.date == got[i].date);
        known = known || got[i].date == 1261221 || got[i].volume == 99;
        EXPECT_TRUE(known) << "record " << i << " dated " << got[i].date;
      }
    }
  }

  platform::FaultInjectingEnv faults_{&platform::RealEnv()};
  std::string quotes_;
  std::string lastOut_;
  std::map<std::string, std::map<std::string, std::vector<io::QuoteRecord>>> before_;
};

TEST_P(CountdownFaults, EveryStopLeavesWholeFilesAndARerunRepairsThem) {
  const std::string ref = dir_.File("reference");
  MakeCase(ref);
  ASSERT_EQ(0, Update(ref)) << lastOut_;
  const auto expected = DataFiles(ref);

  int completedAt = 0;
  for (int n = 1; n < 400 && !completedAt; ++n) {
    SCOPED_TRACE("file operations fail from number " + std::to_string(n));
    const std::string root = dir_.File("run" + std::to_string(n));
    MakeCase(root);
    int16_t result;
    int attempted;
    {
      platform::ScopedEnv use(&faults_);
      faults_.FailFrom(n);
      gEndCode = -1;
      result = Update(root);
      attempted = faults_.Count();
      faults_.FailFrom(0);
    }
    if (attempted < n) completedAt = n;  // the run needed fewer operations: it was not hurt
    // A run that ends as a success applied every quote: one that lost a
    // write ends with 104, or ends the program (report or index unusable).
    if (result == 0 && gEndCode == -1 && DataFiles(root) != expected) {
      ADD_FAILURE() << "a failure reported as success: " << Differing(expected, DataFiles(root)) << "\n" << lastOut_;
    }
    ExpectWhole(root);
    ASSERT_EQ(0, Update(root)) << "rerun: " << lastOut_;
    auto rerun = DataFiles(root);
    if (rerun != expected) ADD_FAILURE() << "the rerun differs from an uninterrupted run: " << Differing(expected, rerun);
    fs::remove_all(root);
  }
  EXPECT_GT(completedAt, 1) << "the countdown reached a run that completed";
}

// Every file operation of an update goes through the platform seam: the
// same update against an in-memory copy of the case gives the bytes of
// the run on disk, and leaves the disk as it was.
TEST_P(CountdownFaults, AnUpdateInMemoryGivesTheBytesOfTheRunOnDisk) {
  const std::string ref = dir_.File("reference");
  MakeCase(ref);
  ASSERT_EQ(0, Update(ref)) << lastOut_;
  const auto expected = DataFiles(ref);

  const std::string root = dir_.File("memory");
  MakeCase(root);
  std::ofstream(root + "/QRVASC.PRN", std::ios::binary) << quotes_;
  const auto disk = Snapshot(root);
  platform::MemoryEnv memory;
  for (const auto& [name, bytes] : disk) memory.Put(name, bytes);
  std::string cwd = fs::current_path().string();
  fs::current_path(root);
  UseDirectories(GetParam(), {"one", "two"});
  std::string out;
  int16_t result;
  {
    platform::ScopedEnv use(&memory);
    result = Run({"-f", "3", "-s"}, &out);
  }
  fs::current_path(cwd);
  ASSERT_EQ(0, result) << out;
  EXPECT_EQ(disk, Snapshot(root)) << "the disk was touched";
  for (const auto& [name, bytes] : expected) {
    std::string got;
    EXPECT_TRUE(memory.Contents(name, got)) << name;
    EXPECT_EQ(bytes.size(), got.size()) << name;
    EXPECT_TRUE(bytes == got) << name << " differs from the run on disk";
  }
  std::string report;
  EXPECT_TRUE(memory.Contents("qrv.rpt", report));
  EXPECT_NE(std::string::npos, report.find("17.50      1500")) << report;
}

// A folder the user may read but not write (tests run as root, so the
// permission error comes from the seam): its securities are said to be
// not updated with the system's reason, the run ends with 104, and
// nothing in it changes; the other directory takes its quotes.
TEST_P(CountdownFaults, ADirectoryWithoutWritePermissionIsSaidAndLeftAsItWas) {
  const std::string ref = dir_.File("reference");
  MakeCase(ref);
  ASSERT_EQ(0, Update(ref)) << lastOut_;
  const auto expected = DataFiles(ref);

  const std::string root = dir_.File("readonly");
  MakeCase(root);
  const auto before = DataFiles(root);
  int16_t result;
  {
    using Faults = platform::FaultInjectingEnv;
    platform::ScopedEnv use(&faults_);
    faults_.Refuse(Faults::kOpen | Faults::kOpenForWriting | Faults::kWrite | Faults::kTruncate | Faults::kRename |
                       Faults::kRemove,
                   "two/", EACCES);
    testing::internal::CaptureStderr();
    result = Update(root);
    lastOut_ += testing::internal::GetCapturedStderr();
    faults_.Clear();
  }
  EXPECT_EQ(104, result) << lastOut_;
  EXPECT_NE(std::string::npos, lastOut_.find(dos::ErrorText(EACCES))) << lastOut_;
  const auto after = DataFiles(root);
  for (const auto& [name, bytes] : after) {
    SCOPED_TRACE(name);
    if (name.rfind("two/", 0) == 0) {
      EXPECT_TRUE(bytes == before.at(name)) << "a file of the read-only folder changed";
    } else {
      EXPECT_TRUE(bytes == expected.at(name)) << "the writable folder did not take its quotes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, CountdownFaults, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 0 ? "MetaStock" : i.param == 1 ? "CP" : "TT");
                         });

}  // namespace
