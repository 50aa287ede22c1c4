#include "io/symbol_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "core/messages.h"
#include "io/file.h"
#include "io/format_driver.h"
#include "io_test_support.h"
#include "platform/fault_env.h"

namespace io {
namespace {

using namespace iotest;
namespace fs = std::filesystem;

// The terminating zero is added before the padding, so the text ends there whatever follows. A
// symbol of 8 characters plus its zero fills the 9 bytes exactly.
std::string Field(const std::string& symbol) { return Padded(symbol + std::string(1, '\0'), 9); }
// An entry takes 11 bytes: the 9-byte symbol field and a 16-bit record number that counts from 1.
std::string Entry(const std::string& symbol, int record) { return Field(symbol) + Int16(record); }
// A record written by hand: symbol field, directory, locator, records at
// update, average count, then the six floats and two zero bytes.
std::string Record(const std::string& symbol, int directory, int32_t locator, int records, float high = 0,
                   float low = 9999999.0f) {
  // The locator is written as two 16-bit halves, low half first: 0x12345 becomes 0x2345, then
  // 0x0001. The whole record is 9 + 1 + 4 + 2 + 2 + 24 + 2 = 44 bytes, the size LinearSearch steps
  // by.
  return Field(symbol) + Bytes({directory}) + Int16(locator & 0xFFFF) + Int16((locator >> 16) & 0xFFFF) +
         Int16(records) + Int16(0) + Ieee(0) + Ieee(high) + Ieee(0) + Ieee(low) + Ieee(0) + Ieee(0) + Zeros(2);
}

// Ix and Db read the files from disk, so the tests check what was really written and not what the
// index holds in memory. The index is not opened here, because many tests must put their files in
// place first.
class SymbolIndexTest : public ::testing::Test {
 protected:
  std::string Ix() const { return dir.Read("QRVSYM1.IX"); }
  std::string Db() const { return dir.Read("QRVSYM1.DB"); }
  TempDir dir;
  SymbolIndex index;
};

TEST_F(SymbolIndexTest, FreshStartCreatesBothFiles) {
  ASSERT_EQ(index.Open(dir.path()), 0);
  // Opening an index that is already open returns 1 and is neither a success (0) nor a failure
  // (-1).
  EXPECT_EQ(index.Open(dir.path()), 1);
  EXPECT_EQ(Hex(Ix()), Hex(Zeros(10)));
  EXPECT_EQ(Db(), "");
  EXPECT_EQ(index.Load(), 0);
}

// A run stopped between creating the index file and writing its header
// leaves it empty: it reads as an index without entries.
TEST_F(SymbolIndexTest, EmptyIndexFileLeftByACrashOpensAsEmpty) {
  dir.Write("QRVSYM1.IX", "");
  dir.Write("QRVSYM1.DB", "");
  ASSERT_EQ(index.Open(dir.path()), 0);
  EXPECT_EQ(index.Count(), 0);
  EXPECT_EQ(index.Load(), 0);
  ASSERT_EQ(index.Add("A"), 0);
  EXPECT_EQ(Hex(Ix()), Hex(Int16(1) + Zeros(8) + Entry("A", 1)));
  EXPECT_EQ(Hex(Db()), Hex(Record("A", 0, 0, 0)));
}

TEST_F(SymbolIndexTest, AddingSymbolsWritesEntriesAndInitialisedRecords) {
  ASSERT_EQ(index.Open(dir.path()), 0);
  ASSERT_EQ(index.Add("A"), 0);
  ASSERT_EQ(index.Add("B"), 0);
  EXPECT_EQ(Hex(Ix()), Hex(Int16(2) + Zeros(8) + Entry("A", 1) + Entry("B", 2)));
  EXPECT_EQ(Hex(Db()), Hex(Record("A", 0, 0, 0) + Record("B", 0, 0, 0)));
  // Offset 30 is the lowest low: 18 bytes come before the floats and three floats of 4 bytes
  // before this one. The bytes are 9999999.0f with the low byte first.
  EXPECT_EQ(Hex(Db().substr(30, 4)), "7F 96 18 4B");

  // The record stored next is the one B reserved.
  SymbolRecord r;
  InitSymbolRecord(r, "B");
  r.directory = 3;
  // A value above 16 bits, so that both halves of the locator have to be stored.
  r.locator = 0x12345;
  r.recordsAtUpdate = 41;
  r.highestHigh = 2.5f;
  ASSERT_EQ(index.Store(r), 0);
  index.Close();  // the close writes what was stored
  EXPECT_EQ(Hex(Db()), Hex(Record("A", 0, 0, 0) + Record("B", 3, 0x12345, 41, 2.5f)));
}

TEST_F(SymbolIndexTest, InitialisedRecord) {
  SymbolRecord r;
  // Set beforehand so that the zero expected below must come from InitSymbolRecord and not from a
  // new record's own default.
  r.averageCount = 9;
  InitSymbolRecord(r, "IBM");
  EXPECT_EQ(SymbolRecordText(r), "IBM");
  EXPECT_EQ(Hex(std::string(r.symbol.begin(), r.symbol.end())), Hex(Field("IBM")));
  EXPECT_EQ(r.lowestLow, 9999999.0f);
  EXPECT_EQ(r.averageCount, 0);
  EXPECT_EQ(r.locator, 0);
}

// Each Add changes the count at the front of the file, and the eight bytes after it must come
// through both rewrites unchanged.
TEST_F(SymbolIndexTest, ReservedHeaderBytesSurviveEveryRewrite) {
  dir.Write("QRVSYM1.IX", Int16(1) + Bytes({1, 2, 3, 4, 5, 6, 7, 8}) + Entry("A", 1));
  dir.Write("QRVSYM1.DB", Record("A", 0, 53, 2));
  ASSERT_EQ(index.Open(dir.path()), 0);
  ASSERT_EQ(index.Add("B"), 0);
  ASSERT_EQ(index.Add("C"), 0);
  EXPECT_EQ(Hex(Ix().substr(0, 10)), Hex(Int16(3) + Bytes({1, 2, 3, 4, 5, 6, 7, 8})));
}

TEST_F(SymbolIndexTest, FindThenStoreRewritesTheRecordFound) {
  dir.Write("QRVSYM1.IX", Int16(2) + Zeros(8) + Entry("IBM", 1) + Entry("KO", 2));
  dir.Write("QRVSYM1.DB", Record("IBM", 0, 53, 2) + Record("KO", 1, 106, 5));
  ASSERT_EQ(index.Open(dir.path()), 0);
  SymbolRecord r;
  // Besides filling r, a successful Find makes record 2 the target of the Store below.
  ASSERT_EQ(index.Find("KO", r), 1);
  EXPECT_EQ(r.directory, 1);
  EXPECT_EQ(r.locator, 106);
  EXPECT_EQ(r.recordsAtUpdate, 5);
  r.recordsAtUpdate = 6;
  ASSERT_EQ(index.Store(r), 0);
  // Stored statistics reach the file in one write, at the flush (or the
  // close); until then a run that dies leaves the older record.
  EXPECT_EQ(Hex(Db()), Hex(Record("IBM", 0, 53, 2) + Record("KO", 1, 106, 5)));
  ASSERT_EQ(index.Flush(), 0);
  EXPECT_EQ(Hex(Db()), Hex(Record("IBM", 0, 53, 2) + Record("KO", 1, 106, 6)));

  // Exact comparison: lower case is another symbol. After a failed lookup
  // there is no record to store, and nothing is written.
  EXPECT_EQ(index.Find("ibm", r), 0);
  EXPECT_EQ(index.Store(r), 1);
  EXPECT_EQ(Hex(Db()), Hex(Record("IBM", 0, 53, 2) + Record("KO", 1, 106, 6)));
}

// The answers of the design's linear search, read from the files directly.
struct Linear {
  // found and error are both false when no entry has the symbol. error is set when an entry has it
  // but its record lies outside the file or holds another symbol.
  int found = 0;
  bool error = false;
  std::string record;
};
// The first entry with the symbol decides the answer, even when its record turns out to be bad;
// later duplicates are not tried. The index text must hold at least the two count bytes.
Linear LinearSearch(const std::string& ix, const std::string& db, const std::string& symbol) {
  Linear out;
  // The cast makes the count a signed 16-bit number, so a negative count searches nothing.
  int count = static_cast<int16_t>((ix[0] & 0xFF) | ((ix[1] & 0xFF) << 8));
  for (int k = 0; k < count; ++k) {
    size_t at = 10 + 11 * static_cast<size_t>(k);
    if (at + 11 > ix.size()) break;
    std::string text = ix.substr(at, 9);
    text = text.substr(0, text.find('\0'));
    if (text != symbol) continue;
    int recno = static_cast<int16_t>((ix[at + 9] & 0xFF) | ((ix[at + 10] & 0xFF) << 8));
    size_t off = (static_cast<size_t>(recno) - 1) * 44;
    // The test for recno < 1 is needed on its own: for 0 the unsigned offset wraps round, and off
    // + 44 comes out as 0, which the size test would accept. As a normal case, record 3 starts at
    // 2 * 44 = 88.
    if (recno < 1 || off + 44 > db.size()) {
      out.error = true;
      return out;
    }
    out.record = db.substr(off, 44);
    std::string found = out.record.substr(0, 9);
    found = found.substr(0, found.find('\0'));
    out.found = found == symbol;
    out.error = !out.found;
    return out;
  }
  return out;
}

// Covers each way a lookup can end. A has two entries and the first wins; C names record 6 of a
// file with 5; D's record holds X; E is the seventh entry while the header counts 6; the rest of
// the missing symbols have no entry.
TEST_F(SymbolIndexTest, AnswersAreTheLinearSearchs) {
  const std::string ix = Int16(6) + Zeros(8) + Entry("A", 1) + Entry("B", 2) + Entry("A", 3) + Entry("C", 6) +
                         Entry("D", 4) + Entry("G", 5) + Entry("E", 1);  // E lies beyond the count
  const std::string db = Record("A", 0, 53, 1) + Record("B", 1, 106, 2) + Record("A", 2, 159, 3) +
                         Record("X", 0, 0, 4) + Record("G", 4, 7, 9);
  dir.Write("QRVSYM1.IX", ix);
  dir.Write("QRVSYM1.DB", db);
  ASSERT_EQ(index.Open(dir.path()), 0);
  // The same symbols are looked up before and after Load, so searching the file and searching the
  // loaded table must agree, printed errors included.
  for (bool loaded : {false, true}) {
    if (loaded) {
      ASSERT_EQ(index.Load(), 6);
    }
    for (const char* sym : {"A", "B", "C", "D", "E", "G", "F", "a", "", "LONGSYMBOL"}) {
      SCOPED_TRACE(std::string(sym) + (loaded ? " loaded" : ""));
      Linear want = LinearSearch(ix, db, sym);
      SymbolRecord r;
      ::testing::internal::CaptureStdout();
      int got = index.Find(sym, r);
      std::string out = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(got, want.found);
      EXPECT_EQ(out.find("INDEX FILE ERROR - DELETE *.IX AND *.DB") != std::string::npos, want.error) << out;
      if (want.found) {
        // Encoding the record again compares all 44 bytes at once, not just the fields a test
        // would name.
        symindex::RecordBytes b = symindex::EncodeSymbolRecord(r);
        EXPECT_EQ(Hex(std::string(b.begin(), b.end())), Hex(want.record));
      }
    }
  }
}

// Find's answer and its console lines against the linear search over the
// files as they are now.
void ExpectLinearAnswers(SymbolIndex& index, const std::string& ix, const std::string& db,
                         const std::vector<std::string>& symbols) {
  for (const std::string& sym : symbols) {
    SCOPED_TRACE(sym);
    Linear want = LinearSearch(ix, db, sym);
    SymbolRecord r;
    ::testing::internal::CaptureStdout();
    const int got = index.Find(sym.c_str(), r);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(got, want.found);
    EXPECT_EQ(out.find("INDEX FILE ERROR - DELETE *.IX AND *.DB") != std::string::npos, want.error) << out;
    if (want.found) {
      symindex::RecordBytes b = symindex::EncodeSymbolRecord(r);
      EXPECT_EQ(Hex(std::string(b.begin(), b.end())), Hex(want.record));
    }
  }
}

// Many entries, drawn so that symbols repeat (the first entry answers),
// entries name records of other symbols or none, some fields can match no
// lookup (empty, 9 characters without their zero, bytes after the zero),
// and some entries lie past the count; then as many symbols added again,
// some of them already there, so the lookups outgrow their room both as
// read and as added.
TEST_F(SymbolIndexTest, AnswersStayTheLinearSearchsOverManyEntries) {
  std::mt19937 rng(19);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto randomSymbol = [&]() {
    std::string s;
    const int len = 1 + pick(8);
    for (int i = 0; i < len; ++i) s += "ABZ.9\xC4"[pick(6)];
    return s;
  };
  constexpr int kRecords = 900, kEntries = 1200, kCounted = kEntries - 7;
  std::vector<std::string> recordSymbol(kRecords);
  for (std::string& s : recordSymbol) s = randomSymbol();
  std::vector<std::string> symbols;
  std::string entries;
  for (int k = 0; k < kEntries; ++k) {
    const std::string sym = randomSymbol();
    symbols.push_back(sym);
    int recno = 1 + pick(kRecords);
    const int odd = pick(40);
    if (odd == 0) recno = 0;
    if (odd == 1) recno = -3;
    if (odd == 2) recno = kRecords + 5;
    if (recno >= 1 && recno <= kRecords && pick(10) < 7) recordSymbol[recno - 1] = sym;
    if (odd == 3)
      entries += "ABZABZABZ" + Int16(recno);
    else if (odd == 4)
      entries += Zeros(9) + Int16(recno);
    else if (odd == 5 && sym.size() < 7)
      entries += Padded(sym + std::string(1, '\0') + "X", 9) + Int16(recno);
    else
      entries += Entry(sym, recno);
  }
  std::string db;
  for (int k = 0; k < kRecords; ++k) db += Record(recordSymbol[k], k % 3, 53 * k, k);
  const std::string ix = Int16(kCounted) + Zeros(8) + entries;
  dir.Write("QRVSYM1.IX", ix);
  dir.Write("QRVSYM1.DB", db);
  for (const char* absent : {"ABZABZAB", "Q"}) symbols.push_back(absent);
  // Past the count, and only there.
  symbols.push_back("TAIL");
  dir.Write("QRVSYM1.IX", ix + Entry("TAIL", 1));

  ASSERT_EQ(index.Open(dir.path()), 0);
  ExpectLinearAnswers(index, Ix(), Db(), symbols);

  for (int k = 0; k < kEntries; ++k) {
    const std::string sym = pick(4) == 0 ? symbols[pick(kEntries)] : "N" + std::to_string(k);
    symbols.push_back(sym);
    ASSERT_EQ(index.Add(sym.c_str()), 0) << sym;
  }
  ExpectLinearAnswers(index, Ix(), Db(), symbols);
  index.Close();
  SymbolIndex again;
  ASSERT_EQ(again.Open(dir.path()), 0);
  ExpectLinearAnswers(again, Ix(), Db(), symbols);
  // The fields no lookup can match: such symbols are never indexed, and
  // asking for them finds nothing and says nothing.
  for (const char* unindexed : {"ABZABZABZ", ""}) {
    SymbolRecord r;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(again.Find(unindexed, r), 0) << unindexed;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << unindexed;
  }
}

// An index holding all the entries a count can name: every one is found,
// and there is no room for another.
TEST_F(SymbolIndexTest, AFullIndexFindsEveryEntryAndAddsNone) {
  std::string ix = Int16(32767) + Zeros(8), db;
  for (int k = 1; k <= 32767; ++k) {
    ix += Entry("S" + std::to_string(k), k);
    db += Record("S" + std::to_string(k), 0, k, 0);
  }
  dir.Write("QRVSYM1.IX", ix);
  dir.Write("QRVSYM1.DB", db);
  ASSERT_EQ(index.Open(dir.path()), 0);
  EXPECT_EQ(index.Load(), 32767);
  for (int k = 1; k <= 32767; ++k) {
    SymbolRecord r;
    ASSERT_EQ(index.Find(("S" + std::to_string(k)).c_str(), r), 1) << k;
    ASSERT_EQ(r.locator, k);
  }
  EXPECT_EQ(index.Add("NEW"), 1);
  SymbolRecord r;
  EXPECT_EQ(index.Find("NEW", r), 0);
  EXPECT_EQ(index.Store(r), 1);
  index.Close();
  EXPECT_EQ(Ix(), ix);
  EXPECT_EQ(Db(), db);
}

TEST_F(SymbolIndexTest, DisagreementPrintsBothLines) {
  dir.Write("QRVSYM1.IX", Int16(1) + Zeros(8) + Entry("IBM", 1));
  dir.Write("QRVSYM1.DB", Record("KO", 0, 0, 0));
  ASSERT_EQ(index.Open(dir.path()), 0);
  SymbolRecord r;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(index.Find("IBM", r), 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  // Without a screen the console's carriage returns are dropped.
  EXPECT_EQ(out, "\nINDEX FILE ERROR - DELETE *.IX AND *.DB\n  SYMBOL IN ERROR IS IBM - found KO\n");
}

// The record an entry names holds the symbol whole or not at all: one
// that is a part of the symbol asked, or goes on past it, is a
// disagreement, said with what it holds.
TEST_F(SymbolIndexTest, TheRecordMustHoldTheWholeSymbol) {
  struct Case {
    const char* stored;
    bool found;
  } const cases[] = {{"IBMX", false}, {"IB", false}, {"I", false}, {"IBM", true}, {"IBN", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir t;
    t.Write("QRVSYM1.IX", Int16(1) + Zeros(8) + Entry("IBM", 1));
    t.Write("QRVSYM1.DB", Record(c.stored, 0, 0, 0));
    SymbolIndex fresh;
    ASSERT_EQ(fresh.Open(t.path()), 0);
    SymbolRecord r;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fresh.Find("IBM", r), c.found ? 1 : 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.found ? std::string()
                           : "\nINDEX FILE ERROR - DELETE *.IX AND *.DB\n  SYMBOL IN ERROR IS IBM - found " +
                                 std::string(c.stored) + "\n");
  }
}

// The header counts three entries but only two are there. Load reports this and returns 0, yet
// Find still reaches B. Adding C leaves the count at 3, because C becomes the third entry.
TEST_F(SymbolIndexTest, ShortIndexLoadsNoTableButIsStillSearched) {
  dir.Write("QRVSYM1.IX", Int16(3) + Zeros(8) + Entry("A", 1) + Entry("B", 2));
  dir.Write("QRVSYM1.DB", Record("A", 0, 0, 0) + Record("B", 0, 0, 0));
  ASSERT_EQ(index.Open(dir.path()), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(index.Load(), 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\aError building symbol index..record 2\n");
  SymbolRecord r;
  EXPECT_EQ(index.Find("B", r), 1);
  // A new entry goes after the entries there are, and the count says so.
  ASSERT_EQ(index.Add("C"), 0);
  EXPECT_EQ(Hex(Ix()), Hex(Int16(3) + Zeros(8) + Entry("A", 1) + Entry("B", 2) + Entry("C", 3)));
  EXPECT_EQ(index.Find("C", r), 1);
}

TEST_F(SymbolIndexTest, ExistingFilesAreNeverReplaced) {
  dir.Write("QRVSYM1.IX", Int16(1) + Zeros(8) + Entry("A", 1));
  // A folder with the record file's name makes the open fail. The index must then stay closed,
  // with the existing entry file unchanged.
  fs::create_directory(dir.File("QRVSYM1.DB"));
  EXPECT_EQ(index.Open(dir.path()), -1);
  EXPECT_FALSE(index.IsOpen());
  EXPECT_EQ(Hex(Ix()), Hex(Int16(1) + Zeros(8) + Entry("A", 1)));
}

// A full disk (writes fail with ENOSPC): a fresh index leaves no empty file
// behind and says why; an index that was there stays as it was.
TEST_F(SymbolIndexTest, AFullDiskLeavesNoNewFileAndTheOldIndexAsItWas) {
  struct Case {
    const char* id;
    bool existing;
  } cases[] = {{"first run", false}, {"index of the day before", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir t;
    if (c.existing) {
      t.Write("QRVSYM1.IX", Int16(1) + Zeros(8) + Entry("A", 1));
      t.Write("QRVSYM1.DB", Record("A", 0, 53, 0));
    }
    platform::FaultInjectingEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.FailFrom(1, ENOSPC, platform::FaultInjectingEnv::kWrite);
    SymbolIndex index;
    if (!c.existing) {
      EXPECT_EQ(index.Open(t.path()), -1);
      EXPECT_EQ(index.Error(), ENOSPC);
      EXPECT_FALSE(fs::exists(t.File("QRVSYM1.IX")));
      EXPECT_FALSE(fs::exists(t.File("QRVSYM1.DB")));
      continue;
    }
    ASSERT_EQ(index.Open(t.path()), 0);
    EXPECT_EQ(index.Add("B"), -1);
    EXPECT_EQ(index.Error(), ENOSPC);
    // Memory holds what the files do: the entry taken back is not found.
    SymbolRecord taken;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(index.Find("B", taken), 0);
    EXPECT_EQ(index.Find("A", taken), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    index.Close();
    faults.FailFrom(0);
    EXPECT_EQ(Hex(t.Read("QRVSYM1.IX")), Hex(Int16(1) + Zeros(8) + Entry("A", 1)));
    SymbolIndex again;
    ASSERT_EQ(again.Open(t.path()), 0);
    SymbolRecord r;
    EXPECT_EQ(again.Find("A", r), 1);
  }
}

// Damaged index files far larger than any count or record number can
// name (sparse here) open with what their header counts.
TEST_F(SymbolIndexTest, HugeFilesOpenWithWhatTheirHeaderCounts) {
  dir.Write("QRVSYM1.IX", Int16(1) + Zeros(8) + Entry("A", 1));
  dir.Write("QRVSYM1.DB", Record("A", 2, 53, 4));
  // Growing a file this way fills it with zero bytes. At 5 GiB the sizes also go past what 32 bits
  // can hold, and the record file spans far more than the 32767 records a signed 16-bit number can
  // name.
  fs::resize_file(dir.File("QRVSYM1.IX"), 5ULL << 30);
  fs::resize_file(dir.File("QRVSYM1.DB"), 5ULL << 30);
  ASSERT_EQ(index.Open(dir.path()), 0);
  SymbolRecord r;
  ASSERT_EQ(index.Find("A", r), 1);
  EXPECT_EQ(r.directory, 2);
  EXPECT_EQ(index.Add("B"), 1);  // no record number is left for it
  EXPECT_EQ(index.Find("B", r), 0);
}

TEST_F(SymbolIndexTest, FilesAreFoundInAnyCase) {
  dir.Write("qrvsym1.ix", Int16(1) + Zeros(8) + Entry("A", 1));
  dir.Write("QrvSym1.db", Record("A", 0, 0, 0));
  ASSERT_EQ(index.Open(dir.path()), 0);
  SymbolRecord r;
  EXPECT_EQ(index.Find("A", r), 1);
  // On a file system that tells case apart, this shows that the lower-case file was used and no
  // second one was created beside it.
  EXPECT_FALSE(fs::exists(dir.File("QRVSYM1.IX")));
}

TEST_F(SymbolIndexTest, LongSymbolsAreNeverIndexed) {
  EXPECT_TRUE(SymbolFitsIndex("ABCDEFGH"));
  EXPECT_FALSE(SymbolFitsIndex("ABCDEFGHI"));
  EXPECT_FALSE(SymbolFitsIndex(""));
  ASSERT_EQ(index.Open(dir.path()), 0);
  // A symbol of 10 characters is refused with 1, and the Store after it has no record to go to, so
  // both files stay as a fresh open left them.
  EXPECT_EQ(index.Add("ALIVSDB.ST"), 1);
  SymbolRecord r;
  InitSymbolRecord(r, "ALIVSDB.ST");
  EXPECT_EQ(index.Store(r), 1);
  EXPECT_EQ(index.Find("ALIVSDB.ST", r), 0);
  EXPECT_EQ(Hex(Ix()), Hex(Zeros(10)));
  EXPECT_EQ(Db(), "");
}

// An interrupted run (every file operation from the Nth on fails, as after
// a crash) never leaves entries and records that disagree.
TEST_F(SymbolIndexTest, InterruptedAddLeavesAnIndexThatNeedsNoRepair) {
  // Each round starts from a new directory holding X and Y, then lets the first n - 1 operations
  // of adding NEW succeed. NEW may or may not be in the index afterwards; both are accepted as
  // long as entry and record agree.
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    TempDir t;
    platform::FaultInjectingEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    {
      SymbolIndex first;
      ASSERT_EQ(first.Open(t.path()), 0);
      ASSERT_EQ(first.Add("X"), 0);
      ASSERT_EQ(first.Add("Y"), 0);
      faults.FailFrom(n);
      SymbolRecord r;
      InitSymbolRecord(r, "NEW");
      r.recordsAtUpdate = 77;
      if (first.Add("NEW") == 0) (void)first.Store(r);
      // Failures end before first goes out of scope and before the index is opened again, so the
      // second open sees working files.
      faults.FailFrom(0);
    }
    SymbolIndex again;
    ASSERT_EQ(again.Open(t.path()), 0);
    // Read before NEXT is added, so that LinearSearch judges the files just as the reopened index
    // found them.
    const std::string ix = t.Read("QRVSYM1.IX"), db = t.Read("QRVSYM1.DB");
    ::testing::internal::CaptureStdout();
    EXPECT_NE(again.Load(), 0);
    for (const char* sym : {"X", "Y", "NEW"}) {
      SymbolRecord r;
      Linear want = LinearSearch(ix, db, sym);
      EXPECT_FALSE(want.error) << sym;
      EXPECT_EQ(again.Find(sym, r), want.found) << sym;
    }
    ASSERT_EQ(again.Add("NEXT"), 0);
    SymbolRecord r;
    EXPECT_EQ(again.Find("NEXT", r), 1);
    EXPECT_EQ(again.Find("X", r), 1);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
  }
}

// --- the build over the directories --------------------------------------

class SymbolIndexBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectFormat(0);
    msgs.Write("MSG.HLP",
               "MSG 36903 LOADED\\n\nMSG 36904 DIRS %d director%s\\n\nMSG 36905 BUILT\\n\n"
               "MSG 40049 CREATED %d\\n\nMSG 40050 ADDED %d\\n\n");
    ASSERT_TRUE(core::LoadMessageFile(msgs.File("MSG.HLP")));
    first.Write("MASTER", MasterFile(5, 5,
                                     {{1, 5, -1, "IBM", "IBM"},
                                      {2, 5, -1, "MSFT W", "MSFT", 'W'},
                                      {3, 5, -1, "KO", "KO"},
                                      {4, 5, -1, "ALIVE", "ALIVSDB.ST"},
                                      {5, 5, -1, "ALIVE 2", "ALIVSDB.XX"}}));
    second.Write("MASTER", MasterFile(2, 2, {{1, 5, -1, "IBM AGAIN", "IBM"}, {2, 5, -1, "GE", "GE"}}));
    dirs[0] = SelectedFamily().OpenDirectory(first.path().c_str());
    dirs[1] = SelectedFamily().OpenDirectory(second.path().c_str());
    ASSERT_NE(dirs[0], nullptr);
    ASSERT_NE(dirs[1], nullptr);
  }
  void TearDown() override {
    for (DirectoryHandle d : dirs)
      if (d) SelectedFamily().CloseDirectory(d);
    core::LoadMessageFile("");
  }
  TempDir msgs, first, second, here;
  DirectoryHandle dirs[2] = {};
};

TEST_F(SymbolIndexBuild, IndexesEachDailySymbolUnderTheFirstDirectoryHoldingIt) {
  SymbolIndex index;
  ASSERT_EQ(index.Open(here.path()), 0);
  // Each build says what it did: an index made, securities added, or none.
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(index.Build(dirs, 1), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DIRS 1 directory\nCREATED 2\n");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(index.Build(dirs, 2), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "LOADED\nDIRS 2 directories\nADDED 1\n");
  EXPECT_EQ(Hex(here.Read("QRVSYM1.IX")),
            Hex(Int16(3) + Zeros(8) + Entry("IBM", 1) + Entry("KO", 2) + Entry("GE", 3)));
  EXPECT_EQ(Hex(here.Read("QRVSYM1.DB")),
            Hex(Record("IBM", 0, 53, 0) + Record("KO", 0, 3 * 53, 0) + Record("GE", 1, 2 * 53, 0)));

  // A second build finds them all.
  const std::string ix = here.Read("QRVSYM1.IX");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(index.Build(dirs, 1), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "LOADED\nDIRS 1 directory\nBUILT\n");
  EXPECT_EQ(here.Read("QRVSYM1.IX"), ix);
  EXPECT_EQ(index.TableCount(), 3);
  index.FreeTable();
  EXPECT_EQ(index.TableCount(), 0);
}

// Two securities whose symbols share their first 8 characters never meet
// in the index: neither is indexed, and each is found by its full symbol
// in its directory.
// An entry that names a record of another symbol is said at the build,
// as at any lookup, and the security gets an entry of its own after it;
// the first entry still answers for the symbol, as the linear search does.
TEST_F(SymbolIndexBuild, AnEntryThatDisagreesIsSaidAndTheSecurityIndexedAgain) {
  here.Write("QRVSYM1.IX", Int16(1) + Zeros(8) + Entry("IBM", 1));
  here.Write("QRVSYM1.DB", Record("GE", 1, 7, 4));
  SymbolIndex index;
  ASSERT_EQ(index.Open(here.path()), 0);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(index.Build(dirs, 1), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "LOADED\nDIRS 1 directory\n\nINDEX FILE ERROR - DELETE *.IX AND *.DB\n"
            "  SYMBOL IN ERROR IS IBM - found GE\nADDED 2\n");
  const std::string ix = here.Read("QRVSYM1.IX"), db = here.Read("QRVSYM1.DB");
  EXPECT_EQ(Hex(ix), Hex(Int16(3) + Zeros(8) + Entry("IBM", 1) + Entry("IBM", 2) + Entry("KO", 3)));
  EXPECT_EQ(Hex(db), Hex(Record("GE", 1, 7, 4) + Record("IBM", 0, 53, 0) + Record("KO", 0, 3 * 53, 0)));
  for (const char* sym : {"IBM", "KO", "GE"}) {
    SCOPED_TRACE(sym);
    SymbolRecord r;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(index.Find(sym, r), LinearSearch(ix, db, sym).found);
    (void)::testing::internal::GetCapturedStdout();
  }
}

TEST_F(SymbolIndexBuild, SymbolsSharingTheirFirstEightCharactersStayApart) {
  SymbolIndex index;
  ASSERT_EQ(index.Open(here.path()), 0);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(index.Build(dirs, 2), 0);
  ::testing::internal::GetCapturedStdout();
  SymbolRecord r;
  for (const char* sym : {"ALIVSDB.ST", "ALIVSDB.XX", "ALIVSDB."}) EXPECT_EQ(index.Find(sym, r), 0) << sym;
  const std::string ix = here.Read("QRVSYM1.IX");
  EXPECT_EQ(ix.find("ALIVSDB"), std::string::npos);
  for (const char* sym : {"ALIVSDB.ST", "ALIVSDB.XX"}) {
    first.Write("F" + std::string(sym[8] == 'S' ? "4" : "5") + ".DAT", DataFile(5, {}));
    SecurityHandle s = SelectedFamily().OpenSecurity(dirs[0], sym, 0);
    ASSERT_NE(s, nullptr) << sym;
    SecurityEntry e;
    SelectedFamily().DescribeSecurity(s, e);
    EXPECT_STREQ(e.symbol, sym);
    EXPECT_EQ(e.fileNumber, sym[8] == 'S' ? 4 : 5);
    SelectedFamily().CloseSecurity(s);
  }
}

// A directory's new securities are written together (records, entries,
// count): a build stopped at any write leaves files that agree, with what
// the count names found and nothing else, and the next build completes
// them: every symbol where a build never stopped puts it (records written
// before a failed entry stay unnamed, as a single security's would).
TEST_F(SymbolIndexBuild, AStoppedBuildLeavesAnIndexThatAgreesAndTheNextCompletesIt) {
  std::map<std::string, std::pair<int, int32_t>> want;  // symbol -> directory, locator
  {
    TempDir t;
    SymbolIndex index;
    ASSERT_EQ(index.Open(t.path()), 0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(index.Build(dirs, 2), 0);
    ::testing::internal::GetCapturedStdout();
    for (const char* sym : {"IBM", "KO", "GE"}) {
      SymbolRecord r;
      ASSERT_EQ(index.Find(sym, r), 1) << sym;
      want[sym] = {r.directory, r.locator};
    }
  }
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    TempDir t;
    {
      platform::FaultInjectingEnv faults(&platform::RealEnv());
      platform::ScopedEnv use(&faults);
      SymbolIndex index;
      ASSERT_EQ(index.Open(t.path()), 0);
      faults.FailFrom(n, ENOSPC, platform::FaultInjectingEnv::kWrite);
      ::testing::internal::CaptureStdout();
      const int rc = index.Build(dirs, 2);
      ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(rc, faults.Failed() > 0 ? -1 : 0);
      SymbolRecord r;
      // Memory holds what the files hold.
      for (const char* sym : {"IBM", "KO", "GE"})
        EXPECT_EQ(index.Find(sym, r), LinearSearch(t.Read("QRVSYM1.IX"), t.Read("QRVSYM1.DB"), sym).found) << sym;
      faults.FailFrom(0);
    }
    const std::string ix = t.Read("QRVSYM1.IX"), db = t.Read("QRVSYM1.DB");
    for (const char* sym : {"IBM", "KO", "GE"}) EXPECT_FALSE(LinearSearch(ix, db, sym).error) << sym;
    SymbolIndex again;
    ASSERT_EQ(again.Open(t.path()), 0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(again.Build(dirs, 2), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(again.Count(), 3);
    for (const auto& [sym, place] : want) {
      SymbolRecord r;
      ASSERT_EQ(again.Find(sym.c_str(), r), 1) << sym;
      EXPECT_EQ(std::make_pair(int(r.directory), r.locator), place) << sym;
      EXPECT_FALSE(LinearSearch(t.Read("QRVSYM1.IX"), t.Read("QRVSYM1.DB"), sym).error) << sym;
    }
  }
}

TEST(ProgramWideSymbolIndex, OpensInTheCurrentDirectory) {
  TempDir t;
  // OpenSymbolIndex takes no path, so the temporary directory has to be the current one before the
  // first call.
  t.Enter();
  ASSERT_EQ(OpenSymbolIndex(), 0);
  EXPECT_EQ(OpenSymbolIndex(), 1);
  ASSERT_EQ(AddSymbol("IBM"), 0);
  SymbolRecord r;
  InitSymbolRecord(r, "IBM");
  r.locator = 53;
  ASSERT_EQ(StoreSymbolRecord(r), 0);
  // Closing writes the stored locator and lets the next open return 0 again; without it that open
  // would return 1, as above.
  CloseSymbolIndex();
  ASSERT_EQ(OpenSymbolIndex(), 0);
  ASSERT_EQ(FindSymbol("IBM", r), 1);
  EXPECT_EQ(r.locator, 53);
  EXPECT_EQ(LoadSymbolIndex(), 1);
  FreeSymbolTable();
  CloseSymbolIndex();
  EXPECT_TRUE(fs::exists(t.File("QRVSYM1.IX")));
  EXPECT_TRUE(fs::exists(t.File("QRVSYM1.DB")));
}

}  // namespace
}  // namespace io
