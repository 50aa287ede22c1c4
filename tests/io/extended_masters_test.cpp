// MetaStock directories that keep EMASTER and XMASTER beside MASTER, worked
// through the data-file layer: the codecs on the fixtures' own files, the
// XMASTER securities listed, opened and updated in F<n>.MWD, the EMASTER
// and XMASTER dates that follow an update, the files left alone and why,
// and where a new security goes. Bytes are checked by a small reader of
// this file (its own little-endian, IEEE and MBF decoding), never by the
// project's decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/messages.h"
#include "io/data_directory.h"
#include "io/extended_masters_layout.h"
#include "io/format_driver.h"
#include "io/metastock.h"
#include "io/symbol_index.h"
#include "io_test_support.h"

namespace io {
namespace {

using namespace iotest;
namespace fs = std::filesystem;

// The originals are never written: the codec test reads them in place, and the tests that update
// or add securities work on the copy FixtureCopy makes.
const char* kFixtures = kMetaStockFixtures;

// --- the small reader -------------------------------------------------------

int U8(const std::string& b, size_t at) { return static_cast<unsigned char>(b.at(at)); }
// Low byte first: CF 01 gives 0xCF + 0x100 = 463. U8 goes through at(), so an offset past the end
// throws and fails the test instead of reading stray memory.
int U16(const std::string& b, size_t at) { return U8(b, at) | (U8(b, at + 1) << 8); }
int32_t I32(const std::string& b, size_t at) {
  // The halves are joined as unsigned, so shifting the upper one cannot overflow a signed int. The
  // cast then restores the sign.
  return static_cast<int32_t>(static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16));
}
float F32(const std::string& b, size_t at) {
  uint32_t u = static_cast<uint32_t>(I32(b, at));
  float f;
  // Copies the bit pattern. A cast would convert the integer's value instead.
  std::memcpy(&f, &u, 4);
  return f;
}
// MBF: b3 the exponent (0 is zero), b2 the sign and the top mantissa bits.
double MbfAt(const std::string& b, size_t at) {
  const int e = U8(b, at + 3);
  if (e == 0) return 0.0;
  // The top mantissa bit is not stored, since its place holds the sign, so it is put back here.
  const uint32_t m = 0x800000u | (static_cast<uint32_t>(U8(b, at + 2) & 0x7F) << 16) |
                     (static_cast<uint32_t>(U8(b, at + 1)) << 8) | static_cast<uint32_t>(U8(b, at));
  // The mantissa is a 24-bit integer read as a fraction, and the exponent is biased by 128. Bytes
  // 00 00 20 84 give m = 0xA00000 = 10485760 and e = 132, so 10485760 * 2^-20 = 10.
  const double v = std::ldexp(static_cast<double>(m), e - 128 - 24);
  return (U8(b, at + 2) & 0x80) ? -v : v;
}
std::string CText(const std::string& b, size_t at, size_t n) {
  std::string s = b.substr(at, n);
  // Without a zero byte find() returns npos and the whole field of n bytes is the text, as with a
  // symbol of 14 characters.
  return s.substr(0, s.find('\0'));
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  // Keys keep the spelling on disk, so italy2010 is looked up as "Master" and "Xmaster", bbfinance
  // as "EMASTER".
  for (auto& p : fs::directory_iterator(root)) files[p.path().filename().string()] = TempDir::ReadFile(p.path().string());
  return files;
}

// The files whose bytes differ, and the offsets of the bytes that do.
std::map<std::string, std::vector<size_t>> Changes(const std::map<std::string, std::string>& before,
                                                   const std::map<std::string, std::string>& after) {
  std::map<std::string, std::vector<size_t>> out;
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    // A file that was not there before counts as grown from nothing, so all its bytes are listed
    // as changed.
    const std::string old = it == before.end() ? std::string() : it->second;
    if (old == bytes) continue;
    std::vector<size_t>& diff = out[name];
    // Runs to the longer of the two lengths, so appended or cut bytes count as differences too.
    for (size_t i = 0; i < std::max(old.size(), bytes.size()); ++i)
      if (i >= old.size() || i >= bytes.size() || old[i] != bytes[i]) diff.push_back(i);
  }
  return out;
}

std::vector<size_t> Span(size_t from, size_t n) {
  std::vector<size_t> v;
  for (size_t i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

// The bytes of `span` that differ between two 4-byte fields.
std::vector<size_t> Differing(const std::string& a, const std::string& b, size_t at, size_t n) {
  // Rewriting a field can leave some of its bytes as they were. The expected offsets are therefore
  // taken from the two versions, while the value itself is checked separately by the small reader.
  std::vector<size_t> v;
  for (size_t i = at; i < at + n; ++i)
    if (a.at(i) != b.at(i)) v.push_back(i);
  return v;
}

class MessagesLoaded : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectFormat(0);
    // The notes and console lines compared below are message texts, so the message file has to be
    // loaded before a directory is opened.
    ASSERT_TRUE(core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP"));
  }
  void TearDown() override { core::LoadMessageFile(""); }
};

class FixtureCopy : public MessagesLoaded {
 protected:
  void Copy(const char* name) {
    ASSERT_TRUE(std::filesystem::is_directory(kFixtures)) << kFixtures << " is missing";
    copy = tmp.path() + "/" + name;
    // The copy sits in a subdirectory of the temporary one and is what the tests open and change.
    CopyDirectory(std::string(kFixtures) + "/" + name, copy);
  }
  TempDir tmp;
  std::string copy;
};

// --- codecs on the fixtures' files --------------------------------------------

TEST(ExtendedMasterCodecs, EveryFixtureRecordDecodesAndEncodesBackToItsBytes) {
  ASSERT_TRUE(std::filesystem::is_directory(kFixtures)) << kFixtures << " is missing";
  struct File {
    const char* path;
    // Also tells the two formats apart below: 192 bytes means EMASTER, 150 means XMASTER.
    int recordSize;
  } const files[] = {{"italy2010/Emaster", 192}, {"bbfinance/EMASTER", 192}, {"italy2010/Xmaster", 150}};
  for (const File& f : files) {
    SCOPED_TRACE(f.path);
    const std::string bytes = TempDir::ReadFile(std::string(kFixtures) + "/" + f.path);
    ASSERT_EQ(bytes.size() % f.recordSize, 0u);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // EMASTER keeps its count in the single byte 0, which ends at 255. XMASTER has a 16-bit word
    // at offset 10.
    const int count = f.recordSize == 192 ? U8(bytes, 0) : U16(bytes, 10);
    // The header fills the place of record 0, hence count + 1. It is also why k starts at 1 and
    // record k lies at k * recordSize.
    ASSERT_LE((count + 1) * f.recordSize, static_cast<int>(bytes.size()));
    for (int k = 1; k <= count; ++k) {
      const size_t at = static_cast<size_t>(k) * f.recordSize;
      std::string back;
      if (f.recordSize == 192) {
        metastock::EmasterRecord r = metastock::DecodeEmasterRecord(p + at);
        // Fields are compared with the small reader as well, because a decoder and encoder that
        // share a wrong offset would still give the same bytes back.
        EXPECT_EQ(r.fileNumber, U8(bytes, at + 2));
        EXPECT_EQ(r.symbol, CText(bytes, at + 11, 14));
        EXPECT_EQ(F32(bytes, at + 72), r.lastDate);
        metastock::EmasterBytes e = metastock::EncodeEmasterRecord(r);
        back.assign(e.begin(), e.end());
      } else {
        metastock::XmasterRecord r = metastock::DecodeXmasterRecord(p + at);
        EXPECT_EQ(r.fileNumber, U16(bytes, at + 65));
        EXPECT_EQ(r.symbol, CText(bytes, at + 1, 14));
        EXPECT_EQ(r.name, CText(bytes, at + 16, 45));
        EXPECT_EQ(r.lastDate, I32(bytes, at + 116));
        metastock::XmasterBytes x = metastock::EncodeXmasterRecord(r);
        back.assign(x.begin(), x.end());
      }
      // Compares the whole record, so bytes the codec has no field for must survive the round trip
      // too.
      ASSERT_EQ(Hex(back), Hex(bytes.substr(at, f.recordSize))) << "record " << k;
    }
  }

  const std::string x = TempDir::ReadFile(std::string(kFixtures) + "/italy2010/Xmaster");
  const auto* xp = reinterpret_cast<const uint8_t*>(x.data());
  metastock::XmasterHeader h = metastock::DecodeXmasterHeader(xp);
  EXPECT_TRUE(h.marker);
  EXPECT_EQ(h.count, 207);
  EXPECT_EQ(h.countAgain, 207);
  // The next file number: XMASTER starts at 256 and holds 207 securities, so 256 + 207 = 463.
  EXPECT_EQ(h.next, 463);
  metastock::XmasterRecord first = metastock::DecodeXmasterRecord(xp + 150);
  EXPECT_EQ(first.kind, 1);
  EXPECT_EQ(first.symbol, "RCF");
  EXPECT_EQ(first.name, "RCF GROUP");
  EXPECT_EQ(first.period, 'D');
  EXPECT_EQ(first.fileNumber, 256);
  EXPECT_EQ(first.bitset, 127);
  EXPECT_EQ(first.firstDate, 20100105);

  const std::string e = TempDir::ReadFile(std::string(kFixtures) + "/italy2010/Emaster");
  const auto* ep = reinterpret_cast<const uint8_t*>(e.data());
  metastock::EmasterHeader eh = metastock::DecodeEmasterHeader(ep);
  EXPECT_EQ(eh.count, 255);
  EXPECT_EQ(eh.highest, 255);
  metastock::EmasterRecord asr = metastock::DecodeEmasterRecord(ep + 192);
  EXPECT_EQ(std::string(asr.bytes.begin(), asr.bytes.begin() + 2), "66");
  EXPECT_EQ(asr.fileNumber, 1);
  EXPECT_EQ(asr.fieldCount, 7);
  // One bit for each field from the lowest up: 7 fields give 2^7 - 1 = 127, and the five-field
  // records further down have 31.
  EXPECT_EQ(asr.bitset, 127);
  EXPECT_EQ(asr.symbol, "ASR");
  EXPECT_EQ(asr.name, "A.S. ROMA");
  EXPECT_EQ(asr.period, 'D');
  EXPECT_EQ(asr.firstDate, 1100104.0f);
  // The same day in the other notation: 20100104 - 19000000 = 1100104, the float above.
  EXPECT_EQ(asr.firstDateFull, 20100104);
}

// Text after a name's zero byte is another writer's, and stays; a field
// written in full keeps no terminator it never had.
TEST(ExtendedMasterCodecs, LeftoversAfterTheZeroByteSurviveAChangedName) {
  std::string rec(150, '\0');
  // The length is given because the literal has a zero byte inside, where a plain C string would
  // end. Twelve characters are taken, so the final X is left out.
  rec.replace(16, 12, std::string("AB\0OLD NAME X", 12));
  rec.replace(1, 14, "FOURTEENCHARSX");  // no zero byte inside the field
  metastock::XmasterRecord r = metastock::DecodeXmasterRecord(reinterpret_cast<const uint8_t*>(rec.data()));
  EXPECT_EQ(r.name, "AB");
  EXPECT_EQ(r.symbol, "FOURTEENCHARSX");
  metastock::XmasterBytes same = metastock::EncodeXmasterRecord(r);
  EXPECT_EQ(Hex(std::string(same.begin(), same.end())), Hex(rec));
  r.name = "ABCD";
  metastock::XmasterBytes changed = metastock::EncodeXmasterRecord(r);
  // The new name and its terminator cover five bytes, A B C D and zero. From the sixth on the old
  // "D NAME " is still there.
  EXPECT_EQ(Hex(std::string(changed.begin() + 16, changed.begin() + 28)), Hex(std::string("ABCD\0D NAME ", 12)));
}

// --- italy2010: 255 in MASTER, 207 in XMASTER ------------------------------------

TEST_F(FixtureCopy, ItalyListsBothMasterFilesAndOpensEveryXmasterSecurity) {
  Copy("italy2010");
  const std::string x = TempDir::ReadFile(copy + "/Xmaster");
  OpenStatus status;
  DirectoryHandle d = SelectedFamily().OpenDataDirectory(copy.c_str(), status);
  ASSERT_EQ(status, OpenStatus::kOpened);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(SelectedFamily().DirectoryNotes(d).empty());
  DirectoryRoom room = SelectedFamily().RoomIn(d);
  EXPECT_EQ(room.securities, 462);
  EXPECT_TRUE(room.canTakeOneMore);

  std::vector<SecurityEntry> listed;
  SecurityEntry e;
  while (SelectedFamily().NextSecurity(d, e) == 1) listed.push_back(e);
  ASSERT_EQ(listed.size(), 462u);
  for (int k = 1; k <= 207; ++k) {
    const size_t at = 150u * k;
    const SecurityEntry& got = listed[254 + k];
    SCOPED_TRACE(CText(x, at + 1, 14));
    EXPECT_EQ(got.symbol, CText(x, at + 1, 14));
    EXPECT_EQ(got.name, CText(x, at + 16, 45).substr(0, 16));
    EXPECT_EQ(got.fileNumber, U16(x, at + 65));
    EXPECT_EQ(got.period, x[at + 62]);
    EXPECT_EQ(got.fieldCount, 7);
    EXPECT_EQ(got.firstDate, static_cast<float>(I32(x, at + 108) - 19000000));
    EXPECT_EQ(got.lastDate, static_cast<float>(I32(x, at + 116) - 19000000));
    EXPECT_EQ(DataFileNameOf(got), "F" + std::to_string(U16(x, at + 65)) + ".MWD");

    // Its F<n>.MWD as the small reader sees it: 28-byte records, the
    // header's count word, the dates of the first and last record.
    const std::string mwd = TempDir::ReadFile(copy + "/" + DataFileNameOf(got));
    const int records = U16(mwd, 2) - 1;
    ASSERT_EQ(mwd.size(), 28u * (records + 1));
    SecurityHandle s = SelectedFamily().OpenSecurity(d, got.symbol, got.locator);
    ASSERT_NE(s, nullptr);
    SecurityEntry described;
    SelectedFamily().DescribeSecurity(s, described);
    EXPECT_EQ(described.lastRecord, records + 1);
    EXPECT_EQ(described.locator, got.locator);
    QuoteRecord q;
    for (int r = 0; r < records; ++r) {
      ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
      EXPECT_EQ(q.date, MbfAt(mwd, 28u * (r + 1)));
      EXPECT_EQ(q.close, MbfAt(mwd, 28u * (r + 1) + 16));
    }
    EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);
    SelectedFamily().CloseSecurity(s);
  }
  EXPECT_EQ(DataFileNameOf(listed[0]), "F1.DAT");
  SelectedFamily().CloseDirectory(d);
}

// A new day for a security of each master file, as the update writes it:
// the data files grow by the day, and the last dates of MASTER, EMASTER
// and XMASTER move for exactly those two securities. The same day again
// changes nothing.
TEST_F(FixtureCopy, ItalyUpdateMovesTheLastDatesOfExactlyTheQuotedSecurities) {
  Copy("italy2010");
  const auto before = Snapshot(copy);
  const float day = 1100712.0f;  // the Monday after the fixture's last day
  struct Quoted {
    const char* symbol;
    std::string file;
    int32_t locator;
  } quoted[] = {{"ASR", "", 0}, {"RCF", "", 0}};

  auto applyDay = [&](bool expectNew) {
    DirectoryHandle d = SelectedFamily().OpenDirectory(copy.c_str());
    ASSERT_NE(d, nullptr);
    for (Quoted& qd : quoted) {
      SecurityHandle s = SelectedFamily().OpenSecurity(d, qd.symbol, qd.locator);
      ASSERT_NE(s, nullptr) << qd.symbol;
      SecurityEntry e;
      SelectedFamily().DescribeSecurity(s, e);
      qd.file = DataFileNameOf(e);
      qd.locator = e.locator;
      // The update's insertion point: after the last record older than the day.
      ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
      QuoteRecord last;
      ASSERT_EQ(SelectedFamily().ReadRecord(s, last), 1);
      EXPECT_EQ(last.date == day, !expectNew);
      ASSERT_EQ(SelectedFamily().SeekRecord(s, last.date == day ? -1 : 0, kSeekEnd), 0);
      ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(day, 10.5f, 9.75f, 10.25f, 12345, 10, 0)), 28);
      ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
    }
    SelectedFamily().CloseDirectory(d);
  };
  applyDay(true);
  const auto after = Snapshot(copy);
  EXPECT_EQ(quoted[0].file, "F1.DAT");
  EXPECT_EQ(quoted[1].file, "F256.MWD");

  std::map<std::string, std::vector<size_t>> want;
  for (const Quoted& qd : quoted) {
    const std::string& old = before.at(qd.file);
    const std::string& now = after.at(qd.file);
    ASSERT_EQ(now.size(), old.size() + 28) << qd.file;
    EXPECT_EQ(U16(now, 2), U16(old, 2) + 1);
    const size_t at = old.size();
    EXPECT_EQ(MbfAt(now, at), day);
    EXPECT_EQ(MbfAt(now, at + 4), 10.0);
    EXPECT_EQ(MbfAt(now, at + 16), 10.25);
    EXPECT_EQ(MbfAt(now, at + 20), 12345.0);
    std::vector<size_t> changed = Differing(old, now, 2, 2);
    for (size_t i : Span(at, 28)) changed.push_back(i);
    want[qd.file] = changed;
  }
  // ASR is MASTER's first record and EMASTER's first record.
  const std::string& m = after.at("Master");
  EXPECT_EQ(MbfAt(m, 53 + 29), day);
  EXPECT_EQ(MbfAt(m, 53 + 25), MbfAt(before.at("Master"), 53 + 25));
  want["Master"] = Differing(before.at("Master"), m, 53 + 29, 4);
  const std::string& em = after.at("Emaster");
  EXPECT_EQ(U8(em, 192 + 2), 1);
  EXPECT_EQ(F32(em, 192 + 72), day);
  want["Emaster"] = Differing(before.at("Emaster"), em, 192 + 72, 4);
  // RCF is XMASTER's first record.
  const std::string& xm = after.at("Xmaster");
  EXPECT_EQ(I32(xm, 150 + 116), 20100712);
  want["Xmaster"] = Differing(before.at("Xmaster"), xm, 150 + 116, 4);
  EXPECT_EQ(Changes(before, after), want);

  applyDay(false);
  EXPECT_TRUE(Snapshot(copy) == after) << "a rerun of the day changed a file";
}

// A full MASTER: the next security goes into XMASTER under its next file
// number, as F463.MWD (no .DOP file), and nothing else changes.
TEST_F(FixtureCopy, ItalyTakesANewSecurityIntoXmasterAsF463) {
  Copy("italy2010");
  const auto before = Snapshot(copy);
  DirectoryHandle d = SelectedFamily().OpenDirectory(copy.c_str());
  ASSERT_NE(d, nullptr);
  SecurityEntry entry = NewEntry("NEWONE", "NEW ONE SPA", 7, 1261222.0f);
  SecurityHandle s = SelectedFamily().CreateSecurity(d, entry);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.fileNumber, 463);
  EXPECT_EQ(e.lastRecord, 1);
  EXPECT_EQ(e.locator, metastock::kXmasterLocator + 208 * 150);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1261222.0f, 2, 1, 1.5f, 100, 1.25f, 0)), 28);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  EXPECT_TRUE(SelectedFamily().RoomIn(d).canTakeOneMore);
  SelectedFamily().CloseDirectory(d);

  const auto after = Snapshot(copy);
  auto changes = Changes(before, after);
  EXPECT_EQ(changes.size(), 2u);  // XMASTER and the new F463.MWD
  EXPECT_TRUE(changes.count("Xmaster"));
  EXPECT_FALSE(fs::exists(copy + "/F463.DOP"));
  const std::string& x = after.at("Xmaster");
  ASSERT_EQ(x.size(), 150u * 209);
  EXPECT_EQ(x.substr(150, 150 * 207), before.at("Xmaster").substr(150, 150 * 207));
  EXPECT_EQ(U16(x, 10), 208);
  EXPECT_EQ(U16(x, 14), 208);
  EXPECT_EQ(U16(x, 18), 464);
  std::string header = before.at("Xmaster").substr(0, 150);
  header.replace(10, 2, Int16(208));
  header.replace(14, 2, Int16(208));
  header.replace(18, 2, Int16(464));
  EXPECT_EQ(Hex(x.substr(0, 150)), Hex(header));

  const size_t at = 150u * 208;
  std::string rec = Zeros(150);
  rec[0] = 1;
  rec.replace(1, 6, "NEWONE");
  rec.replace(16, 11, "NEW ONE SPA");
  rec[62] = 'D';
  rec.replace(65, 2, Int16(463));
  rec[70] = 127;
  rec.replace(104, 4, Int16(20261222 & 0xFFFF) + Int16(20261222 >> 16));
  rec.replace(108, 4, Int16(20261222 & 0xFFFF) + Int16(20261222 >> 16));
  rec.replace(116, 4, Int16(20261222 & 0xFFFF) + Int16(20261222 >> 16));
  EXPECT_EQ(Hex(x.substr(at, 150)), Hex(rec));

  const std::string& mwd = after.at("F463.MWD");
  ASSERT_EQ(mwd.size(), 56u);
  EXPECT_EQ(U16(mwd, 2), 2);
  EXPECT_EQ(MbfAt(mwd, 28), 1261222.0);
  EXPECT_EQ(MbfAt(mwd, 28 + 4), 1.25);

  // Listed and found again as the 463rd security.
  d = SelectedFamily().OpenDirectory(copy.c_str());
  EXPECT_EQ(SelectedFamily().RoomIn(d).securities, 463);
  s = SelectedFamily().OpenSecurity(d, "NEWONE", 0);
  ASSERT_NE(s, nullptr);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.fileNumber, 463);
  EXPECT_EQ(e.lastRecord, 2);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
}

// --- bbfinance: an older EMASTER and a broken XMASTER ---------------------------

TEST_F(FixtureCopy, BbfinanceLeavesItsEmasterAndXmasterAloneAndSaysWhy) {
  Copy("bbfinance");
  const auto before = Snapshot(copy);
  OpenStatus status;
  DirectoryHandle d = SelectedFamily().OpenDataDirectory(copy.c_str(), status);
  ASSERT_NE(d, nullptr);
  std::vector<DirectoryNote> notes = SelectedFamily().DirectoryNotes(d);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].file, "EMASTER");
  EXPECT_EQ(notes[0].text, "EMASTER of " + copy + " left alone: no record of F28.DAT (MONC)\n");
  EXPECT_EQ(notes[1].file, "XMASTER");
  EXPECT_EQ(notes[1].text, "XMASTER of " + copy + " left alone: too short for its header (12 bytes)\n");
  EXPECT_EQ(SelectedFamily().RoomIn(d).securities, 40);

  // An update of a security in both files (A2A) and a new one.
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "AEMI", 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1140630.0f, 1, 1, 1, 1, 1, 0)), 28);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  s = SelectedFamily().CreateSecurity(d, NewEntry("ENEL", "ENEL SPA", 7, 1261222.0f));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  SelectedFamily().CloseDirectory(d);
  const auto after = Snapshot(copy);
  EXPECT_TRUE(after.at("EMASTER") == before.at("EMASTER"));
  EXPECT_TRUE(after.at("XMASTER") == before.at("XMASTER"));
}

// --- small directories for the states and rules -----------------------------------

std::string EmRecord(int number, const std::string& symbol, const std::string& version = "66") {
  // A record that agrees with what MasterFile and DataFile set up here: five fields, so bits 31,
  // and the one day 921127 as first and last date. The full date at 126 is filled in, so an update
  // that moves the first date has to move it as well.
  std::string r = Zeros(192);
  r.replace(0, 2, version);
  r[2] = static_cast<char>(number);
  r[6] = 5;
  r[7] = 31;
  r[9] = ' ';
  r.replace(11, symbol.size(), symbol);
  r.replace(32, 4, "NAME");
  r[60] = 'D';
  r.replace(64, 4, Ieee(921127.0f));
  r.replace(72, 4, Ieee(921127.0f));
  r.replace(126, 4, Int16(19921127 & 0xFFFF) + Int16(19921127 >> 16));
  return r;
}
// Count and highest number are separate from the records, so a test can build a header that
// contradicts what follows it.
std::string EmFile(int count, int highest, const std::vector<std::string>& records) {
  std::string h = Zeros(192);
  h[0] = static_cast<char>(count);
  h[2] = static_cast<char>(highest);
  for (const std::string& r : records) h += r;
  return h;
}
std::string XmRecord(int number, const std::string& symbol) {
  std::string r = Zeros(150);
  r[0] = 1;
  r.replace(1, symbol.size(), symbol);
  r.replace(16, 5, "XNAME");
  r[62] = 'D';
  r.replace(65, 2, Int16(number));
  r[70] = 31;
  r.replace(108, 4, Int16(19921127 & 0xFFFF) + Int16(19921127 >> 16));
  r.replace(116, 4, Int16(19921127 & 0xFFFF) + Int16(19921127 >> 16));
  return r;
}
// Both counts and the next number are arguments of their own, which lets a test make the counts
// differ or promise more records than there are.
std::string XmFile(int count, int countAgain, int next, const std::vector<std::string>& records) {
  // Four marker bytes and 146 zeros make the 150-byte header.
  std::string h = Bytes({0x5D, 0xFE, 0x58, 0x4D}) + Zeros(146);
  h.replace(10, 2, Int16(count));
  h.replace(14, 2, Int16(countAgain));
  h.replace(18, 2, Int16(next));
  for (const std::string& r : records) h += r;
  return h;
}

class SmallDirectory : public MessagesLoaded {
 protected:
  // MASTER with IBM (F1) and KO (F2), five fields, one day each.
  void TwoSecurities() {
    dir.Write("MASTER", MasterFile(2, 2, {{1, 5, -1, "IBM", "IBM"}, {2, 5, -1, "KO", "KO"}}));
    dir.Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
    dir.Write("F2.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
  }
  // A day appended to IBM through the driver.
  void UpdateIbm(DirectoryHandle d) {
    SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
    ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 2, 2, 2, 2)), 20);
    ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  }
  TempDir dir;
};

// Each state in which EMASTER or XMASTER is never written, with the note
// that says why; an update and a new security leave the file as it was,
// and a damaged XMASTER's securities are not listed.
TEST_F(SmallDirectory, FilesThatDoNotAgreeAreNeverWrittenAndAreNamed) {
  struct Case {
    const char* id;
    const char* file;
    std::string bytes;
    std::string reason;
  } const cases[] = {
      {"EMASTER counting another number", "EMASTER", EmFile(3, 3, {EmRecord(1, "IBM"), EmRecord(2, "KO")}),
       "it counts 3 securities, MASTER 2"},
      {"EMASTER shorter than its count", "EMASTER", EmFile(2, 2, {EmRecord(1, "IBM")}),
       "shorter than the 2 records it counts"},
      {"EMASTER lacking a security", "EMASTER", EmFile(2, 3, {EmRecord(1, "IBM"), EmRecord(3, "GE")}),
       "no record of F2.DAT (KO)"},
      {"EMASTER naming a number twice", "EMASTER", EmFile(2, 2, {EmRecord(1, "IBM"), EmRecord(1, "IBM")}),
       "it lists F1.DAT twice"},
      {"EMASTER with another symbol", "EMASTER", EmFile(2, 2, {EmRecord(1, "IBM"), EmRecord(2, "PEP")}),
       "F2 is PEP, MASTER's KO"},
      {"EMASTER of 10 bytes", "EMASTER", "0123456789", "too short for its header (10 bytes)"},
      {"XMASTER without its marker", "XMASTER", "x" + XmFile(1, 1, 257, {XmRecord(256, "XA")}).substr(1),
       "it lacks the XMASTER marker"},
      {"XMASTER with two counts", "XMASTER", XmFile(1, 2, 257, {XmRecord(256, "XA")}),
       "its two counts differ (1, 2)"},
      {"XMASTER shorter than its count", "XMASTER", XmFile(2, 2, 258, {XmRecord(256, "XA")}),
       "shorter than the 2 records it counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir t;
    t.Write("MASTER", MasterFile(2, 2, {{1, 5, -1, "IBM", "IBM"}, {2, 5, -1, "KO", "KO"}}));
    t.Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
    t.Write("F2.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
    t.Write("F256.MWD", DataFile(5, {{921127, 1, 1, 1, 1}}));
    t.Write(c.file, c.bytes);
    OpenStatus status;
    DirectoryHandle d = SelectedFamily().OpenDataDirectory(t.path().c_str(), status);
    ASSERT_NE(d, nullptr);
    std::vector<DirectoryNote> notes = SelectedFamily().DirectoryNotes(d);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].file, c.file);
    EXPECT_EQ(notes[0].text, std::string(c.file) + " of " + t.path() + " left alone: " + c.reason + "\n");
    SecurityEntry e;
    int listed = 0;
    while (SelectedFamily().NextSecurity(d, e) == 1) ++listed;
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(SelectedFamily().OpenSecurity(d, "XA", 0), nullptr);
    UpdateIbm(d);
    SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 5));
    ASSERT_NE(s, nullptr);
    SelectedFamily().CloseSecurity(s);
    SelectedFamily().CloseDirectory(d);
    EXPECT_EQ(Hex(t.Read(c.file)), Hex(c.bytes));
  }
}

// An EMASTER that agrees with MASTER follows it: dates of an update, and a
// record for a new security with the directory's version bytes.
TEST_F(SmallDirectory, AnEmasterInStepGetsTheDatesAndTheNewSecurity) {
  TwoSecurities();
  const std::string em = EmFile(2, 2, {EmRecord(1, "IBM"), EmRecord(2, "KO")});
  dir.Write("EMASTER", em);
  DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(SelectedFamily().DirectoryNotes(d).empty());
  UpdateIbm(d);
  std::string want = em;
  want.replace(192 + 72, 4, Ieee(921130.0f));
  EXPECT_EQ(Hex(dir.Read("EMASTER")), Hex(want));

  // A write at the first record moves the first dates too; the int32 one
  // only where it was set.
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "KO", 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921126, 3, 3, 3, 3)), 20);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  want.replace(2 * 192 + 64, 4, Ieee(921126.0f));
  want.replace(2 * 192 + 72, 4, Ieee(921126.0f));
  want.replace(2 * 192 + 126, 4, Int16(19921126 & 0xFFFF) + Int16(19921126 >> 16));
  EXPECT_EQ(Hex(dir.Read("EMASTER")), Hex(want));

  s = SelectedFamily().CreateSecurity(d, NewEntry("MSFT", "MICROSOFT", 7, 1261222.0f));
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
  const std::string after = dir.Read("EMASTER");
  ASSERT_EQ(after.size(), 4u * 192);
  EXPECT_EQ(U8(after, 0), 3);
  EXPECT_EQ(U8(after, 2), 3);
  EXPECT_EQ(after.substr(3, 189), want.substr(3, 189));
  EXPECT_EQ(after.substr(192, 2 * 192), want.substr(192, 2 * 192));
  std::string rec = Zeros(192);
  rec.replace(0, 2, "66");
  rec[2] = 3;
  rec[6] = 7;
  rec[7] = 127;
  rec[9] = ' ';
  rec.replace(11, 4, "MSFT");
  rec.replace(32, 9, "MICROSOFT");
  rec[60] = 'D';
  rec.replace(64, 4, Ieee(1261222.0f));
  rec.replace(72, 4, Ieee(1261222.0f));
  rec.replace(126, 4, Int16(20261222 & 0xFFFF) + Int16(20261222 >> 16));
  EXPECT_EQ(Hex(after.substr(3 * 192)), Hex(rec));
  EXPECT_TRUE(fs::exists(dir.File("F3.DOP")));
}

// MASTER full and no XMASTER: XMASTER is made, with one console line, and
// holds the new security as F256.MWD.
TEST_F(SmallDirectory, AFullMasterWithoutXmasterGetsOne) {
  std::vector<MasterRec> full;
  for (int n = 1; n <= 255; ++n) full.push_back({n, 5, -1, "S", "S" + std::to_string(n)});
  dir.Write("MASTER", MasterFile(255, 255, full));
  const std::string master = dir.Read("MASTER");
  DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(SelectedFamily().RoomIn(d).canTakeOneMore);
  ::testing::internal::CaptureStdout();
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 5, 1261222.0f));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(out, "XMASTER created in " + dir.path() + " for the securities past the first 255\n");
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
  EXPECT_EQ(dir.Read("MASTER"), master);
  const std::string x = dir.Read("XMASTER");
  ASSERT_EQ(x.size(), 300u);
  EXPECT_EQ(Hex(x.substr(0, 150)), Hex(XmFile(1, 1, 257, {}).substr(0, 150)));
  EXPECT_EQ(U16(x, 150 + 65), 256);
  EXPECT_EQ(U8(x, 150 + 70), 31);
  EXPECT_EQ(Hex(dir.Read("F256.MWD")), Hex(Zeros(2) + Int16(1) + Zeros(16)));
  EXPECT_FALSE(fs::exists(dir.File("F256.DOP")));
}

// Highest number 255 with room left (real directories reach it): the
// lowest number no record uses and whose F<n>.DAT does not exist.
TEST_F(SmallDirectory, HighestNumber255TakesTheLowestFreeNumber) {
  std::vector<MasterRec> recs;
  for (int n = 41; n <= 255; ++n) recs.push_back({n, 5, -1, "S", "S" + std::to_string(n)});
  ASSERT_EQ(recs.size(), 215u);
  dir.Write("MASTER", MasterFile(215, 255, recs));
  dir.Write("F1.DAT", "a stray file of someone's");
  const std::string before = dir.Read("MASTER");
  DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
  EXPECT_TRUE(SelectedFamily().RoomIn(d).canTakeOneMore);
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 5));
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.fileNumber, 2);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
  const std::string m = dir.Read("MASTER");
  EXPECT_EQ(U16(m, 0), 216);
  EXPECT_EQ(U16(m, 2), 255);
  EXPECT_EQ(U8(m, 216 * 53), 2);
  EXPECT_EQ(U16(m, 216 * 53 + 1), 101);
  EXPECT_EQ(m[216 * 53 + 50], ' ');
  EXPECT_EQ(m.substr(53, 215 * 53), before.substr(53, 215 * 53));
  EXPECT_EQ(dir.Read("F1.DAT"), "a stray file of someone's");
  EXPECT_EQ(dir.Read("F2.DAT").size(), 20u);
}

// --- the symbol index past 255 securities -------------------------------------------

TEST_F(FixtureCopy, TheSymbolIndexHoldsXmasterSecuritiesAndFindsThemAgain) {
  Copy("italy2010");
  DirectoryHandle d = SelectedFamily().OpenDirectory(copy.c_str());
  ASSERT_NE(d, nullptr);
  TempDir here;
  SymbolIndex index;
  ASSERT_EQ(index.Open(here.path()), 0);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(index.Build(&d, 1), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(index.Count(), 462);

  struct Case {
    const char* symbol;
    int fileNumber;
    bool xmaster;
  } const cases[] = {{"ASR", 1, false}, {"RCF", 256, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    SymbolRecord r;
    ASSERT_EQ(index.Find(c.symbol, r), 1);
    EXPECT_EQ(r.locator >= metastock::kXmasterLocator, c.xmaster);
    SecurityHandle s = SelectedFamily().OpenSecurity(d, c.symbol, r.locator);
    ASSERT_NE(s, nullptr);
    SecurityEntry e;
    SelectedFamily().DescribeSecurity(s, e);
    EXPECT_EQ(e.fileNumber, c.fileNumber);
    EXPECT_EQ(e.locator, r.locator);
    SelectedFamily().CloseSecurity(s);
  }
  // A hint of the other file's kind is only a hint.
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "RCF", 53);
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  s = SelectedFamily().OpenSecurity(d, "ASR", metastock::kXmasterLocator + 150);
  ASSERT_NE(s, nullptr);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
}

// --- a header count beyond the file -------------------------------------------------

// Count 32767, two records: both are read, the next day goes right after
// them, and the file is said once.
TEST_F(SmallDirectory, ACountBeyondTheFileIsTakenAtItsWholeRecords) {
  dir.Write("MASTER", MasterFile(1, 1, {{1, 5, -1, "CUT", "CUT"}}));
  std::string dat = DataFile(5, {{921201, 1, 1, 1, 1}, {921202, 2, 2, 2, 2}});
  dat.replace(2, 2, Int16(32767));
  dat += "cut";  // and a record cut short after them
  dir.Write("F1.DAT", dat);
  DirectoryHandle d = SelectedFamily().OpenDirectory(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  ::testing::internal::CaptureStdout();
  for (int pass = 0; pass < 2; ++pass) {
    SecurityHandle s = SelectedFamily().OpenSecurity(d, "CUT", 0);
    ASSERT_NE(s, nullptr);
    SecurityEntry e;
    SelectedFamily().DescribeSecurity(s, e);
    EXPECT_EQ(e.lastRecord, 3);
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
    EXPECT_EQ(SelectedFamily().TellRecord(s), 2);
    ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
    QuoteRecord q;
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_EQ(q.date, 921202.0f);
    EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);
    SelectedFamily().CloseSecurity(s);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, dir.File("F1.DAT") + " counts 32766 records but holds 2;\nnew days go after the last of them.\n");

  SecurityHandle s = SelectedFamily().OpenSecurity(d, "CUT", 0);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921203, 3, 3, 3, 3)), 20);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  SelectedFamily().CloseDirectory(d);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::string after = dir.Read("F1.DAT");
  ASSERT_EQ(after.size(), 4u * 20);
  EXPECT_EQ(U16(after, 2), 4);
  EXPECT_EQ(after.substr(20, 40), dat.substr(20, 40));
  EXPECT_EQ(MbfAt(after, 60), 921203.0);
  EXPECT_EQ(MbfAt(dir.Read("MASTER"), 53 + 29), 921203.0);
}

}  // namespace
}  // namespace io

namespace io {
namespace {

// --- a header count below the whole records the file holds -----------------

// Days 921201 + k for k in `days`, five fields, the header counting
// `countWord` (records + 1) whatever the file holds.
std::string CountedFile(int countWord, const std::vector<int>& days) {
  std::vector<std::vector<float>> recs;
  for (int k : days) recs.push_back({921200.0f + k, 1.0f * k, 1.0f * k, 1.0f * k, 10.0f * k});
  std::string f = DataFile(5, recs);
  f.replace(2, 2, Int16(countWord));
  return f;
}

// Each damaged count, in a MASTER security (F1.DAT) and in an XMASTER one
// (F256.MWD): records after the count that follow on in date are taken in
// (said once, and the day appended goes after the last of them, with the
// count and the master record's dates mended as an uninterrupted run would
// leave them); ones that do not follow on are never written over, and the
// security is refused with the reason. The other security of the
// directory is updated all the same.
TEST_F(MessagesLoaded, AHeaderCountBelowTheFileIsTakenInOrRefusedNeverWrittenOver) {
  struct Case {
    const char* id;
    int countWord;
    std::vector<int> days;
    bool takenIn;
    int counted, held;  // as said
  } const cases[] = {
      {"count 0 (word 1)", 1, {1, 2, 3, 4, 5}, true, 0, 5},
      {"count word 0", 0, {1, 2, 3}, true, -1, 3},
      {"negative count word -3", -3, {1, 2, 3, 4}, true, -4, 4},
      {"too small, a stopped append after it", 4, {1, 2, 3, 4}, true, 3, 4},
      {"too small, ten records hidden", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true, 2, 12},
      {"too small, the rest earlier", 4, {5, 6, 7, 1, 2}, false, 3, 5},
      {"too small, a day twice", 3, {1, 2, 2, 3}, false, 2, 4},
      {"count 0 over a record of zeros", 1, {-921200, 1}, false, 0, 2},
  };
  for (bool inXmaster : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.id) + (inXmaster ? " (XMASTER)" : " (MASTER)"));
      TempDir t;
      const std::string file = inXmaster ? "F256.MWD" : "F1.DAT";
      const char* symbol = inXmaster ? "XA" : "IBM";
      MasterRec ibm{1, 5, -1, "IBM", "IBM"};
      ibm.first = ibm.last = 921201;
      t.Write("MASTER", MasterFile(2, 2, {ibm, {2, 5, -1, "KO", "KO"}}));
      t.Write("F1.DAT", inXmaster ? DataFile(5, {{921127, 1, 1, 1, 1}}) : CountedFile(c.countWord, c.days));
      t.Write("F2.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
      t.Write("XMASTER", XmFile(1, 1, 257, {XmRecord(256, "XA")}));
      t.Write("F256.MWD", inXmaster ? CountedFile(c.countWord, c.days) : DataFile(5, {{921127, 1, 1, 1, 1}}));
      const std::string before = t.Read(file), master = t.Read("MASTER"), xmaster = t.Read("XMASTER");
      const std::string path = t.File(file);
      DirectoryHandle d = SelectedFamily().OpenDirectory(t.path().c_str());
      ASSERT_NE(d, nullptr);
      ::testing::internal::CaptureStdout();
      errno = 0;
      SecurityHandle s = SelectedFamily().OpenSecurity(d, symbol, 0);
      const int err = errno;
      if (c.takenIn) {
        ASSERT_NE(s, nullptr);
        SecurityEntry e;
        SelectedFamily().DescribeSecurity(s, e);
        EXPECT_EQ(e.lastRecord, int(c.days.size()) + 1);
        EXPECT_EQ(e.lastDate, 921200.0f + c.days.back());
        ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
        ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921230, 3, 3, 3, 3)), 20);
        ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
        std::vector<int> all = c.days;
        all.push_back(30);
        std::string want = CountedFile(int(all.size()) + 1, all);
        want.replace(20 + 20 * c.days.size(), 20, Mbf(921230) + Mbf(3) + Mbf(3) + Mbf(3) + Mbf(3));
        EXPECT_EQ(Hex(t.Read(file)), Hex(want));
        if (!inXmaster) {
          EXPECT_EQ(MbfAt(t.Read("MASTER"), 53 + 25), 921200.0 + c.days.front());
          EXPECT_EQ(MbfAt(t.Read("MASTER"), 53 + 29), 921230.0);
        } else {
          EXPECT_EQ(I32(t.Read("XMASTER"), 150 + 116), 19921230);
        }
        // A second opening says nothing more.
        s = SelectedFamily().OpenSecurity(d, symbol, 0);
        ASSERT_NE(s, nullptr);
        SelectedFamily().CloseSecurity(s);
      } else {
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(err, EUCLEAN);
        EXPECT_EQ(SelectedFamily().RefusalIn(d), path + " counts " + std::to_string(c.counted) + " of " + std::to_string(c.held) +
                                    " records, the rest not in date order");
        EXPECT_EQ(Hex(t.Read(file)), Hex(before));
        EXPECT_EQ(Hex(t.Read("MASTER")), Hex(master));
        EXPECT_EQ(Hex(t.Read("XMASTER")), Hex(xmaster));
      }
      // The directory's other security takes its day.
      s = SelectedFamily().OpenSecurity(d, "KO", 0);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(SelectedFamily().RefusalIn(d), "");
      ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
      ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921230, 2, 2, 2, 2)), 20);
      ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
      SelectedFamily().CloseDirectory(d);
      EXPECT_EQ(U16(t.Read("F2.DAT"), 2), 3);
      const std::string said = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(said, c.takenIn ? path + " counts " + std::to_string(c.counted) + " records but holds " +
                                      std::to_string(c.held) + " in date order;\nall of them are taken in.\n"
                                : std::string());
    }
  }
}

// Counts the times a data file is asked for its size (Info): the opening
// learns it from the tail it reads where that read ends inside the file.
class InfoCountingEnv : public platform::EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  int infos = 0;
  std::unique_ptr<platform::OpenFile> Open(const std::string& path, platform::OpenMode mode) override {
    std::unique_ptr<platform::OpenFile> f = target()->Open(path, mode);
    if (!f || path.find(".DAT") == std::string::npos) return f;
    return std::make_unique<Counted>(std::move(f), this);
  }

 private:
  class Counted : public platform::OpenFile {
   public:
    Counted(std::unique_ptr<platform::OpenFile> f, InfoCountingEnv* env) : f_(std::move(f)), env_(env) {}
    int64_t ReadAt(int64_t offset, void* buffer, size_t bytes) override { return f_->ReadAt(offset, buffer, bytes); }
    int64_t WriteAt(int64_t offset, const void* buffer, size_t bytes) override {
      return f_->WriteAt(offset, buffer, bytes);
    }
    bool Info(platform::PathInfo& info) override {
      ++env_->infos;
      return f_->Info(info);
    }
    bool Truncate(int64_t size) override { return f_->Truncate(size); }
    bool Sync() override { return f_->Sync(); }
    bool SyncFileSystem() override { return f_->SyncFileSystem(); }
    bool TryLockExclusive() override { return f_->TryLockExclusive(); }
    bool SetAccess(const platform::PathInfo& like) override { return f_->SetAccess(like); }
    bool Close() override { return f_->Close(); }

   private:
    std::unique_ptr<platform::OpenFile> f_;
    InfoCountingEnv* env_;
  };
};

// Every state of a data file's length against its count, short files and
// files of hundreds of records, with the end inside the tail the opening
// reads and far from it: the opening takes the records it always took
// (said as before), the day appended goes right after them, and the file
// is asked for its size only where the tail's read cannot show its end.
TEST_F(MessagesLoaded, ADataFilesLengthIsFoundWhereverItEnds) {
  enum Said { kNothing, kBeyond, kTakenIn, kHeaderCut };
  struct Case {
    const char* id;
    int countWord;
    int records;      // whole records in date order after the header
    int zeroRecords;  // whole records of zero bytes after them
    int extraBytes;   // a record cut short at the end
    int held;         // records the opening takes
    Said said;
    bool asksSize;
  } const cases[] = {
      {"ends at its count", 4, 3, 0, 0, 3, kNothing, false},
      {"ends at its count, 300 records", 301, 300, 0, 0, 300, kNothing, false},
      {"the header alone", 1, 0, 0, 0, 0, kNothing, false},
      {"a header cut short", 4, 0, 0, -13, 0, kHeaderCut, false},
      {"a record cut short after the count", 4, 3, 0, 7, 3, kNothing, false},
      {"300 records and a record cut short", 301, 300, 0, 11, 300, kNothing, false},
      {"counts a few more than it holds", 10, 3, 0, 0, 3, kBeyond, false},
      {"counts far more than it holds", 32767, 3, 0, 5, 3, kBeyond, true},
      {"counts 300, holds 100", 301, 100, 0, 0, 100, kBeyond, true},
      {"counts 300, holds 260", 301, 260, 0, 0, 260, kBeyond, false},
      {"days past the count, near it", 4, 9, 0, 0, 9, kTakenIn, false},
      {"days past the count, far past it", 4, 200, 0, 0, 200, kTakenIn, true},
      {"zero room after the count", 4, 3, 2, 0, 3, kNothing, false},
      {"zero room after the count, far past it", 4, 3, 100, 0, 3, kNothing, true},
      {"zero room after 300 records", 301, 300, 40, 3, 300, kNothing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir t;
    MasterRec ibm{1, 5, -1, "IBM", "IBM"};
    ibm.first = 921201;
    ibm.last = 921201;
    t.Write("MASTER", MasterFile(1, 1, {ibm}));
    std::vector<int> days;
    for (int k = 1; k <= c.records; ++k) days.push_back(k);
    std::string dat = CountedFile(c.countWord, days) + std::string(size_t(20 * c.zeroRecords), '\0');
    if (c.extraBytes >= 0) dat += std::string(size_t(c.extraBytes), '\x41');
    else dat.resize(size_t(20 + c.extraBytes));
    t.Write("F1.DAT", dat);
    const std::string path = t.File("F1.DAT");
    InfoCountingEnv env(&platform::CurrentEnv());
    platform::ScopedEnv scoped(&env);
    DirectoryHandle d = SelectedFamily().OpenDirectory(t.path().c_str());
    ASSERT_NE(d, nullptr);
    ::testing::internal::CaptureStdout();
    SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
    const std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(env.infos > 0, c.asksSize);
    SecurityEntry e;
    SelectedFamily().DescribeSecurity(s, e);
    EXPECT_EQ(e.lastRecord, c.held + 1);
    switch (c.said) {
      case kNothing: EXPECT_EQ(said, ""); break;
      case kBeyond:
        EXPECT_EQ(said, path + " counts " + std::to_string(c.countWord - 1) + " records but holds " +
                            std::to_string(c.held) + ";\nnew days go after the last of them.\n");
        break;
      case kTakenIn:
        EXPECT_EQ(said, path + " counts " + std::to_string(c.countWord - 1) + " records but holds " +
                            std::to_string(c.held) + " in date order;\nall of them are taken in.\n");
        break;
      case kHeaderCut:
        EXPECT_EQ(said, path + " holds " + std::to_string(dat.size()) +
                            " bytes, less than its 20-byte header;\nit is taken as holding no day.\n");
        break;
    }
    // The day appended lands right after the records taken, and the
    // averaging window before it reads them.
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
    ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(991230, 3, 3, 3, 30)), 20);
    const int from = std::max(0, c.held - 51);
    ASSERT_EQ(SelectedFamily().SeekRecord(s, int16_t(from), kSeekSet), 0);
    for (int i = from; i <= c.held; ++i) {
      float volume = -1;
      ASSERT_EQ(SelectedFamily().ReadVolume(s, volume), 1) << "record " << i;
      EXPECT_EQ(volume, i < c.held ? 10.0f * float(i + 1) : 30.0f) << "record " << i;
    }
    float volume = -1;
    EXPECT_EQ(SelectedFamily().ReadVolume(s, volume), 0);
    ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
    SelectedFamily().CloseDirectory(d);
    const std::string after = t.Read("F1.DAT");
    ASSERT_GE(after.size(), size_t(20 * (c.held + 2)));
    EXPECT_EQ(U16(after, 2), c.held + 2);
    EXPECT_EQ(MbfAt(after, 20 * (c.held + 1)), 991230.0);
    if (c.held > 0) {
      EXPECT_EQ(MbfAt(after, 20 * c.held), 921200.0 + c.held);
    }
    EXPECT_EQ(MbfAt(t.Read("MASTER"), 53 + 29), 991230.0);
  }
}

// Room a writer left after the counted records (whole records of zero
// bytes) holds no day: the security opens as its count says, in silence,
// and the day appended goes over the first of them, as it always did.
TEST_F(MessagesLoaded, ZeroRecordsAfterTheCountAreRoomNotDays) {
  TempDir t;
  MasterRec ibm{1, 5, -1, "IBM", "IBM"};
  ibm.first = 921201;
  ibm.last = 921203;
  t.Write("MASTER", MasterFile(1, 1, {ibm}));
  const std::string counted = CountedFile(4, {1, 2, 3});
  t.Write("F1.DAT", counted + std::string(40, '\0'));
  DirectoryHandle d = SelectedFamily().OpenDirectory(t.path().c_str());
  ASSERT_NE(d, nullptr);
  ::testing::internal::CaptureStdout();
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, 4);
  ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921204, 3, 3, 3, 3)), 20);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  SelectedFamily().CloseDirectory(d);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  std::string want = CountedFile(5, {1, 2, 3, 4});
  want.replace(80, 20, Mbf(921204) + Mbf(3) + Mbf(3) + Mbf(3) + Mbf(3));
  EXPECT_EQ(Hex(t.Read("F1.DAT")), Hex(want + std::string(20, '\0')));
}

// A stopped append mended on opening: without any write the close puts the
// count and the master record's last date on disk, unless the directory
// was opened for reading alone (a reports-only run), which writes nothing.
TEST_F(MessagesLoaded, AMendedCountReachesTheDiskAtTheCloseOnlyInAnUpdate) {
  for (bool forUpdate : {true, false}) {
    SCOPED_TRACE(forUpdate ? "update" : "reports only");
    TempDir t;
    MasterRec r{1, 5, -1, "IBM", "IBM"};
    r.first = 921201;
    r.last = 921202;
    t.Write("MASTER", MasterFile(1, 1, {r}));
    const std::string stopped = CountedFile(3, {1, 2, 3});
    t.Write("F1.DAT", stopped);
    const std::string master = t.Read("MASTER");
    OpenStatus status;
    DirectoryHandle d = SelectedFamily().OpenDataDirectory(t.path().c_str(), status, LockWait(), forUpdate);
    ASSERT_NE(d, nullptr);
    ::testing::internal::CaptureStdout();
    SecurityHandle s = SelectedFamily().OpenSecurity(d, "IBM", 0);
    ASSERT_NE(s, nullptr);
    QuoteRecord q;
    ASSERT_EQ(SelectedFamily().SeekRecord(s, -1, kSeekEnd), 0);
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_EQ(q.date, 921203.0f);
    ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
    SelectedFamily().CloseDirectory(d);
    ::testing::internal::GetCapturedStdout();
    if (forUpdate) {
      EXPECT_EQ(Hex(t.Read("F1.DAT")), Hex(CountedFile(4, {1, 2, 3})));
      EXPECT_EQ(MbfAt(t.Read("MASTER"), 53 + 29), 921203.0);
      EXPECT_EQ(MbfAt(t.Read("MASTER"), 53 + 25), 921201.0);
    } else {
      EXPECT_EQ(Hex(t.Read("F1.DAT")), Hex(stopped));
      EXPECT_EQ(Hex(t.Read("MASTER")), Hex(master));
    }
  }
}

// --- a data file that two security records name ---------------------------

// A2A given ASR's file number, in MASTER and in XMASTER: both records are
// noted (one line each, naming the other), neither is opened (the reason
// names the file and the other security), the file is left as it was,
// and the directory's other securities are updated.
TEST_F(MessagesLoaded, ADataFileTwoRecordsNameIsWrittenForNeither) {
  for (bool inXmaster : {false, true}) {
    SCOPED_TRACE(inXmaster ? "XMASTER" : "MASTER");
    TempDir t;
    const std::string file = inXmaster ? "F256.MWD" : "F1.DAT";
    if (inXmaster) {
      t.Write("MASTER", MasterFile(1, 1, {{1, 5, -1, "KO", "KO"}}));
      t.Write("XMASTER", XmFile(3, 3, 259, {XmRecord(256, "ASR"), XmRecord(256, "A2A"), XmRecord(258, "XC")}));
      t.Write("F258.MWD", DataFile(5, {{921127, 1, 1, 1, 1}}));
    } else {
      t.Write("MASTER", MasterFile(3, 3, {{1, 5, -1, "ASR", "ASR"}, {1, 5, -1, "A2A", "A2A"}, {1, 5, -1, "KO", "KO"}}));
      std::string m = t.Read("MASTER");
      m[53 * 3] = 3;  // KO in F3.DAT
      t.Write("MASTER", m);
      t.Write("F3.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
    }
    t.Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
    t.Write("F256.MWD", DataFile(5, {{921127, 1, 1, 1, 1}}));
    const std::string before = t.Read(file);
    const char* masterFile = inXmaster ? "XMASTER" : "MASTER";
    DirectoryHandle d = SelectedFamily().OpenDirectory(t.path().c_str());
    ASSERT_NE(d, nullptr);
    std::vector<DirectoryNote> notes = SelectedFamily().DirectoryNotes(d);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].file, masterFile);
    EXPECT_EQ(notes[0].text,
              std::string(masterFile) + " of " + t.path() + ": ASR and A2A both name " + file + "; it is written for neither\n");
    EXPECT_EQ(notes[1].text,
              std::string(masterFile) + " of " + t.path() + ": A2A and ASR both name " + file + "; it is written for neither\n");
    for (const char* symbol : {"A2A", "ASR"}) {
      SCOPED_TRACE(symbol);
      errno = 0;
      EXPECT_EQ(SelectedFamily().OpenSecurity(d, symbol, 0), nullptr);
      EXPECT_EQ(errno, EUCLEAN);
      EXPECT_EQ(SelectedFamily().RefusalIn(d), t.File(file) + " is the data file of " +
                                  (std::string(symbol) == "A2A" ? "ASR" : "A2A") + " too");
    }
    // Still listed (the summary and the index show them).
    SelectedFamily().SeekDirectory(d, 0, kSeekSet);
    SecurityEntry e;
    int listed = 0;
    while (SelectedFamily().NextSecurity(d, e) == 1) ++listed;
    EXPECT_EQ(listed, inXmaster ? 4 : 3);  // KO of MASTER beside XMASTER's three
    const char* other = inXmaster ? "XC" : "KO";
    SecurityHandle s = SelectedFamily().OpenSecurity(d, other, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
    ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 2, 2, 2, 2)), 20);
    ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
    SelectedFamily().CloseDirectory(d);
    EXPECT_EQ(Hex(t.Read(file)), Hex(before));
    EXPECT_EQ(U16(t.Read(inXmaster ? "F258.MWD" : "F3.DAT"), 2), 3);
  }
}

// --- MASTER damaged ------------------------------------------------------

// MASTER cut inside its header (0 to 52 bytes), holding its header and no
// whole record (60 and 100 bytes), cut by one record, or counting 300:
// it is noted with its size or its counts, no read error is said (none
// happened), the whole records it holds and the securities of a sound
// XMASTER are listed and updated, nothing is added, and a symbol it does
// not list may be one of its lost records. A damaged XMASTER beside it
// is noted too, and its securities are not found.
TEST_F(MessagesLoaded, ADamagedMasterKeepsWhatCanBeTakenAndSaysWhatIsLost) {
  const std::string full = MasterFile(2, 2, {{1, 5, -1, "IBM", "IBM"}, {2, 5, -1, "KO", "KO"}});
  std::string count300 = full;
  count300.replace(0, 2, Int16(300));
  struct Case {
    const char* id;
    std::string master;
    std::vector<std::string> listed;  // MASTER's securities listed
    std::string note;                 // after "MASTER of DIR "
  } const cases[] = {
      {"empty", "", {}, "holds 0 bytes, less than its 53-byte header: no record is read\n"},
      {"1 byte", full.substr(0, 1), {}, "holds 1 bytes, less than its 53-byte header: no record is read\n"},
      {"52 bytes", full.substr(0, 52), {}, "holds 52 bytes, less than its 53-byte header: no record is read\n"},
      {"60 bytes", full.substr(0, 60), {}, "counts 2 securities, holds 0: none is added\n"},
      {"100 bytes", full.substr(0, 100), {}, "counts 2 securities, holds 0: none is added\n"},
      {"cut by one record", full.substr(0, 53 * 2), {"IBM"}, "counts 2 securities, holds 1: none is added\n"},
      {"count 300", count300, {"IBM", "KO"}, "counts 300 securities, holds 2: none is added\n"},
  };
  for (bool soundXmaster : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.id) + (soundXmaster ? "" : ", XMASTER damaged"));
      TempDir t;
      t.Write("MASTER", c.master);
      t.Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
      t.Write("F2.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
      const std::string xmaster = XmFile(1, soundXmaster ? 1 : 2, 257, {XmRecord(256, "XA")});
      t.Write("XMASTER", xmaster);
      t.Write("F256.MWD", DataFile(5, {{921127, 1, 1, 1, 1}}));
      ::testing::internal::CaptureStderr();
      OpenStatus status;
      DirectoryHandle d = SelectedFamily().OpenDataDirectory(t.path().c_str(), status);
      ASSERT_NE(d, nullptr);
      std::vector<DirectoryNote> notes = SelectedFamily().DirectoryNotes(d);
      ASSERT_EQ(notes.size(), soundXmaster ? 1u : 2u);
      EXPECT_EQ(notes[0].file, "MASTER");
      EXPECT_EQ(notes[0].text, "MASTER of " + t.path() + " " + c.note);
      if (!soundXmaster) {
        EXPECT_EQ(notes[1].text, "XMASTER of " + t.path() + " left alone: its two counts differ (1, 2)\n");
      }
      std::vector<std::string> got;
      SecurityEntry e;
      while (SelectedFamily().NextSecurity(d, e) == 1) got.push_back(e.symbol);
      std::vector<std::string> want = c.listed;
      if (soundXmaster) want.push_back("XA");
      EXPECT_EQ(got, want);
      EXPECT_EQ(SelectedFamily().MayHoldUnlisted(d), "MASTER of " + t.path() + " is damaged and may hold it");
      EXPECT_FALSE(SelectedFamily().RoomIn(d).canTakeOneMore);
      EXPECT_EQ(SelectedFamily().CreateSecurity(d, NewEntry("NEW", "NEW", 5)), nullptr);
      SecurityHandle s = SelectedFamily().OpenSecurity(d, "XA", 0);
      if (soundXmaster) {
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(SelectedFamily().SeekRecord(s, 0, kSeekEnd), 0);
        ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(921130, 2, 2, 2, 2)), 20);
        ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
      } else {
        EXPECT_EQ(s, nullptr);
      }
      SelectedFamily().CloseDirectory(d);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(Hex(t.Read("MASTER")), Hex(c.master));
      EXPECT_EQ(U16(t.Read("F256.MWD"), 2), soundXmaster ? 3 : 2);
      if (soundXmaster) {
        EXPECT_EQ(I32(t.Read("XMASTER"), 150 + 116), 19921130);
      } else {
        EXPECT_EQ(Hex(t.Read("XMASTER")), Hex(xmaster));
      }
    }
  }
}

// MASTER whole: an XMASTER left alone that holds records may hold a symbol
// nobody lists; one too short for a record (a few bytes of text) cannot.
TEST_F(MessagesLoaded, OnlyADamagedXmasterWithRecordsMayHoldAnUnlistedSymbol) {
  struct Case {
    const char* id;
    std::string xmaster;
    bool mayHold;
  } const cases[] = {
      {"no XMASTER", "", false},
      {"sound", XmFile(1, 1, 257, {XmRecord(256, "XA")}), false},
      {"two counts", XmFile(1, 2, 257, {XmRecord(256, "XA")}), true},
      {"no marker", "x" + XmFile(1, 1, 257, {XmRecord(256, "XA")}).substr(1), true},
      {"12 bytes of text", "Copyright (c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir t;
    t.Write("MASTER", MasterFile(1, 1, {{1, 5, -1, "IBM", "IBM"}}));
    t.Write("F1.DAT", DataFile(5, {{921127, 1, 1, 1, 1}}));
    if (!c.xmaster.empty()) t.Write("XMASTER", c.xmaster);
    DirectoryHandle d = SelectedFamily().OpenDirectory(t.path().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SelectedFamily().MayHoldUnlisted(d), c.mayHold ? "XMASTER of " + t.path() + " is damaged and may hold it" : "");
    SelectedFamily().CloseDirectory(d);
  }
}

}  // namespace
}  // namespace io
