// Crash safety of the update, by countdown: file operation N and every one
// after it fail (as if the program had died at that point, or the disk had
// gone), for N = 1, 2, ... until a run completes, in four kinds of run: a
// daily run (days appended, an earlier day inserted so that the days after
// it move, an earlier day replaced), a full verification (-v: every file
// read from its first record, and rewritten where a day changes), a first
// run (no symbol index yet: every file verified whole) and an earlier day
// inserted into every file (each directory's rewrites committed as one
// batch: written beside, one sync, then renamed), and a week appended to
// every file (the days held back and written to the file in one write).
// After each stop:
// - every data file holds exactly its bytes before the run or after an
//   uninterrupted run, or, for a MetaStock day appended, the new bytes
//   with the old record count (the day beyond the count, which the next
//   run writes over);
// - MASTER and the symbol index hold each record as it was before or as
//   the uninterrupted run leaves it (an index record just added may still
//   hold no statistics), and no count says more than the file holds;
// - every security still reads back whole, in date order, each day one of
//   its history or of the run's quotes;
// - the run never claims success for a security it could not write, nor
//   shows the figures of one whose file kept its old days without saying
//   that it was not updated;
// - running the same update again gives the data directories an
//   uninterrupted run gives, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "io/symbol_index_layout.h"
#include "platform/fault_env.h"
#include "platform/memory_env.h"
#include "update/update_support.h"

namespace {

using namespace updatetest;
namespace fs = std::filesystem;

enum class Kind { kDaily, kVerify, kFirstRun, kInsertEverywhere, kAppendWeek };
using Files = std::map<std::string, std::string>;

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

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The piece [at, at + n) of a file's bytes ("" past its end).
std::string Piece(const std::string& bytes, size_t at, size_t n) {
  return at >= bytes.size() ? std::string() : bytes.substr(at, n);
}

// A file of fixed records after a header, each record as it was or as it
// ends up (or, through `fresh`, another state the writer passes through).
std::string RecordsBetween(const std::string& name, const std::string& now, const std::string& old,
                           const std::string& fin, size_t header, size_t record,
                           bool (*fresh)(const std::string& record, const std::string& fin) = nullptr) {
  if (now.size() > std::max(old.size(), fin.size())) return name + " grew past both ";
  if (header > 0 && Piece(now, 0, header) != Piece(old, 0, header) && Piece(now, 0, header) != Piece(fin, 0, header))
    return name + " header ";
  for (size_t at = header; at < now.size(); at += record) {
    const std::string r = Piece(now, at, record);
    if (r == Piece(old, at, record) || r == Piece(fin, at, record)) continue;
    if (fresh && fresh(r, Piece(fin, at, record))) continue;
    return name + " record at " + std::to_string(at) + " ";
  }
  return std::string();
}

// An index record that was added and not yet given its statistics.
bool FreshSymbolRecord(const std::string& r, const std::string& fin) {
  if (r.size() != size_t(io::symindex::kRecordSize) || fin.size() != r.size()) return false;
  const io::SymbolRecord rec = io::symindex::DecodeSymbolRecord(reinterpret_cast<const uint8_t*>(r.data()));
  return rec.recordsAtUpdate == 0 && rec.highestHigh == 0 && r.compare(0, 9, fin, 0, 9) == 0;
}

// Which files are not in a state that a stop may leave ("" when all are).
std::string Untolerated(int family, const Files& now, const Files& old, const Files& fin) {
  std::string out;
  Files names = old;
  names.insert(fin.begin(), fin.end());
  for (const auto& [name, unused] : names) {
    (void)unused;
    auto get = [&name](const Files& f) {
      auto it = f.find(name);
      return it == f.end() ? std::string() : it->second;
    };
    const std::string c = get(now), o = get(old), n = get(fin);
    if (c == o || c == n) continue;
    if (EndsWith(name, "MASTER")) {
      out += RecordsBetween(name, c, o, n, 0, 53);
    } else if (EndsWith(name, ".IX")) {
      // Entries are added one by one, each before the count that takes it
      // in: the count lies between the old and the final one, and never
      // names an entry that is not there.
      const size_t h = io::symindex::kIndexHeaderSize;
      auto count = [](const std::string& b) { return b.size() < 2 ? 0 : uint8_t(b[0]) | (uint8_t(b[1]) << 8); };
      const int cc = count(c), oc = count(o), nc = count(n);
      if (cc < std::min(oc, nc) || cc > std::max(oc, nc) || h + size_t(cc) * io::symindex::kEntrySize > c.size())
        out += name + " counts " + std::to_string(cc) + " entries ";
      if (c.size() >= h && Piece(c, 2, h - 2) != Piece(o, 2, h - 2) && Piece(c, 2, h - 2) != Piece(n, 2, h - 2))
        out += name + " header ";
      std::string cs = c, os = o, ns = n;
      for (std::string* b : {&cs, &os, &ns}) *b = b->size() > h ? b->substr(h) : std::string();
      out += RecordsBetween(name, cs, os, ns, 0, io::symindex::kEntrySize);
    } else if (EndsWith(name, ".DB")) {
      out += RecordsBetween(name, c, o, n, 0, io::symindex::kRecordSize, FreshSymbolRecord);
    } else if (family == 0 && EndsWith(name, ".DAT") && c.size() == n.size() && n.size() > o.size() &&
               Piece(c, 2, 2) == Piece(o, 2, 2) && c.compare(4, std::string::npos, n, 4, std::string::npos) == 0 &&
               n.compare(4, o.size() - 4, o, 4, o.size() - 4) == 0 && Piece(c, 0, 2) == Piece(n, 0, 2)) {
      continue;  // days appended, the count not yet
    } else {
      out += name + (c.empty() ? " (missing) " : " (neither its old nor its new bytes) ");
    }
  }
  return out;
}

class CountdownFaults : public UpdateTest, public ::testing::WithParamInterface<int> {
 protected:
  int Family() const { return GetParam(); }
  Kind RunKind() const { return kind_; }

  void TearDown() override {
    faults_.Clear();
    UpdateTest::TearDown();
  }

  // Two directories of two securities each. The quotes append a day to
  // AAA and CCC, insert an earlier day into BBB (a Saturday, so that the
  // ten days after it move) and replace an earlier day of DDD. Unless the
  // run is a first run, the symbol index is there as the day before left
  // it (a reports-only run builds it and writes no data file).
  void MakeCase(const std::string& root) {
    const int family = Family();
    fs::create_directories(root);
    std::vector<io::QuoteRecord> a = History(30, 10, 0.25f, 1000), b = History(30, 20, -0.125f, 2000);
    MakeDirectory(root + "/one", family, {{"AAA", "ALPHA", 7, 'D', a}, {"BBB", "BRAVO", 5, 'D', b}});
    MakeDirectory(root + "/two", family, {{"CCC", "CHARLIE", 5, 'D', a}, {"DDD", "DELTA", 7, 'D', b}});
    quotes_ = Line3("AAA", 1261221, 17, 18, 16, 17.5f, 1500) + Line3("BBB", 1261212, 16, 17, 15, 16.5f, 2500) +
              Line3("CCC", 1261221, 17, 18, 16, 17.25f, 1200) + Line3("DDD", int(b[20].date), 9, 9.5f, 8.5f, 9.25f, 99);
    if (RunKind() == Kind::kInsertEverywhere) {
      quotes_.clear();
      for (const char* symbol : {"AAA", "BBB", "CCC", "DDD"}) quotes_ += Line3(symbol, 1261212, 16, 17, 15, 16.5f, 2500);
    }
    if (RunKind() == Kind::kAppendWeek) {
      quotes_.clear();
      for (const char* symbol : {"AAA", "BBB", "CCC", "DDD"})
        for (int day = 1261221; day <= 1261225; ++day) quotes_ += Line3(symbol, day, 17, 18, 16, 17.5f, 1500);
    }
    before_[root] = {{"AAA", a}, {"BBB", b}, {"CCC", a}, {"DDD", b}};
    if (RunKind() != Kind::kFirstRun) {
      ASSERT_EQ(0, Update(root, {"-r"})) << "the index of the day before: " << lastOut_;
    }
  }

  int16_t Update(const std::string& root, std::vector<std::string> args) {
    std::string cwd = fs::current_path().string();
    fs::current_path(root);
    std::ofstream(root + "/QRVASC.PRN", std::ios::binary) << quotes_;
    UseDirectories(Family(), {"one", "two"});
    std::string out;
    int16_t r = Run(args, &out);
    lastOut_ = out;
    fs::current_path(cwd);
    return r;
  }
  int16_t Update(const std::string& root) {
    std::vector<std::string> args = {"-f", "3", "-s"};
    if (RunKind() == Kind::kVerify) args.push_back("-v");
    return Update(root, args);
  }

  Files DataFiles(const std::string& root) {
    Files all;
    for (const char* d : {"one", "two"})
      for (auto& [name, bytes] : Snapshot(root + "/" + d)) all[std::string(d) + "/" + name] = bytes;
    return all;
  }
  // The data directories and the symbol index.
  Files AllFiles(const std::string& root) {
    Files all = DataFiles(root);
    for (const char* name : {io::symindex::kIndexFileName, io::symindex::kRecordFileName})
      if (fs::exists(root + "/" + name)) all[name] = testsupport::TempDir::ReadFile(root + "/" + name);
    return all;
  }

  // Every record a security holds is one of its days before the run or
  // one of the run's quotes, in date order.
  struct Where {
    const char* dir;
    const char* symbol;
    const char* name;
  };
  static constexpr Where kAll[] = {
      {"one", "AAA", "ALPHA"}, {"one", "BBB", "BRAVO"}, {"two", "CCC", "CHARLIE"}, {"two", "DDD", "DELTA"}};

  void ExpectWhole(const std::string& root) {
    io::SelectFormat(int16_t(Family()));
    for (const Where& w : kAll) {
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
        known = known || got[i].date == 1261221 || got[i].date == 1261212 || got[i].volume == 99 ||
                (RunKind() == Kind::kAppendWeek && got[i].date > 1261221 && got[i].date <= 1261225);
        EXPECT_TRUE(known) << "record " << i << " dated " << got[i].date;
      }
    }
  }

  // A security shown with its figures holds the run's quote, or the run
  // said that it was not updated (a close that failed after the line).
  void ExpectHonestLines(const std::string& root) {
    if (RunKind() != Kind::kInsertEverywhere) return;
    io::SelectFormat(int16_t(Family()));
    for (const Where& w : kAll) {
      bool inserted = false;
      for (const io::QuoteRecord& r : ReadSecurity(root + "/" + w.dir, w.symbol)) inserted = inserted || r.date == 1261212;
      const bool shown = lastOut_.find(std::string("\n") + w.name + " ") != std::string::npos ||
                         lastOut_.compare(0, std::strlen(w.name) + 1, std::string(w.name) + " ") == 0;
      const bool saidNot = lastOut_.find(std::string(w.symbol) + " was NOT updated") != std::string::npos;
      if (shown && !inserted && !saidNot)
        ADD_FAILURE() << w.symbol << " was shown as updated and keeps its old days:\n" << lastOut_;
    }
  }

  platform::FaultInjectingEnv faults_{&platform::RealEnv()};
  Kind kind_ = Kind::kFirstRun;
  std::string quotes_;
  std::string lastOut_;
  std::map<std::string, std::map<std::string, std::vector<io::QuoteRecord>>> before_;
};

TEST_P(CountdownFaults, EveryStopLeavesOldOrNewFilesAndARerunRepairsThem) {
  // A sticky countdown of every operation is a crash or a dead disk. The
  // last row fails one sync or one rename alone (of a batch's commit, or
  // of the master files and the index), and the run goes on past it: what
  // it says and writes afterwards must still agree with the files.
  using Faults = platform::FaultInjectingEnv;
  struct Row {
    Kind kind;
    const char* what;
    const char* folder;
    unsigned kinds;
    bool sticky;
  };
  for (const Row& row :
       {Row{Kind::kDaily, "daily run", "daily", Faults::kAllOperations, true},
        Row{Kind::kVerify, "full verification", "verify", Faults::kAllOperations, true},
        Row{Kind::kFirstRun, "first run", "first", Faults::kAllOperations, true},
        Row{Kind::kInsertEverywhere, "an earlier day inserted into every file", "insert", Faults::kAllOperations, true},
        Row{Kind::kInsertEverywhere, "the same, one sync or rename failing", "insert-once",
            Faults::kSync | Faults::kRename, false},
        Row{Kind::kAppendWeek, "a week appended to every file", "week", Faults::kAllOperations, true},
        Row{Kind::kAppendWeek, "the same, one write failing", "week-once", Faults::kWrite, false}}) {
    kind_ = row.kind;
    SCOPED_TRACE(row.what);
    const std::string top = dir_.File(row.folder);
    const std::string ref = top + "/reference";
    MakeCase(ref);
    const Files start = AllFiles(ref);
    ASSERT_EQ(0, Update(ref)) << lastOut_;
    const Files expected = DataFiles(ref), finished = AllFiles(ref);
    ASSERT_NE(start, finished);

    int completedAt = 0;
    // Runs in which a file's week, written in one write, did not reach it
    // while the run went on: the security must be said to be not updated.
    int weekLost = 0;
    for (int n = 1; n < 600 && !completedAt; ++n) {
      SCOPED_TRACE("file operations fail from number " + std::to_string(n));
      const std::string root = top + "/run" + std::to_string(n);
      MakeCase(root);
      ASSERT_EQ(AllFiles(root), start) << "the cases differ";
      int16_t result;
      int attempted;
      {
        platform::ScopedEnv use(&faults_);
        faults_.FailFrom(n, EIO, row.kinds, row.sticky);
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
      if (row.kind == Kind::kAppendWeek && !row.sticky) {
        const Files now = AllFiles(root);
        for (const auto& [name, bytes] : now) {
          if (EndsWith(name, "MASTER") || name.find('/') == std::string::npos) continue;
          if (bytes != start.at(name) || finished.at(name) == start.at(name)) continue;
          ++weekLost;
          EXPECT_EQ(104, result) << name << " kept its old days:\n" << lastOut_;
          EXPECT_NE(std::string::npos, lastOut_.find("was NOT updated")) << name << " kept its old days:\n"
                                                                         << lastOut_;
        }
      }
      const std::string wrong = Untolerated(Family(), AllFiles(root), start, finished);
      EXPECT_EQ(wrong, "") << "a state no stop may leave";
      ExpectWhole(root);
      ExpectHonestLines(root);
      ASSERT_EQ(0, Update(root)) << "rerun: " << lastOut_;
      auto rerun = DataFiles(root);
      if (rerun != expected)
        ADD_FAILURE() << "the rerun differs from an uninterrupted run: " << Differing(expected, rerun);
      fs::remove_all(root);
    }
    EXPECT_GT(completedAt, 1) << "the countdown reached a run that completed";
    if (row.kind == Kind::kAppendWeek && !row.sticky) {
      EXPECT_GT(weekLost, 0) << "no write of a week failed alone";
    }
  }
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
