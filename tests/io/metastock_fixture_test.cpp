// The MetaStock directories under tests/fixtures/metastock/ were written by
// other charting software; the CSV files beside them say what they hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "io/format_driver.h"
#include "io/metastock.h"
#include "io_test_support.h"

namespace io {
namespace {

using namespace iotest;
namespace fs = std::filesystem;

const char* kFixtures = kMetaStockFixtures;

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.push_back("");
    rows.push_back(cells);
  }
  return rows;
}

std::string G9(float f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return buf;
}

// A full-year YYYYMMDD date as a date value.
float DateValueOf(const std::string& yyyymmdd) { return static_cast<float>(std::stol(yyyymmdd) - 19000000L); }

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (auto& p : fs::directory_iterator(root)) files[p.path().filename().string()] = TempDir::ReadFile(p.path().string());
  return files;
}

class MetaStockFixture : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kFixtures)) << kFixtures << " is missing";
    SelectFormat(0);
    // Working on a copy: the fixtures are read-only, and a directory is
    // opened for reading and writing.
    copy = tmp.path() + "/" + GetParam();
    CopyDirectory(std::string(kFixtures) + "/" + GetParam(), copy);
  }
  TempDir tmp;
  std::string copy;
};

TEST_P(MetaStockFixture, EverySecurityAndRecordReadsAsItsCsvSays) {
  const auto securities = ReadCsv(std::string(kFixtures) + "/" + GetParam() + ".securities.csv");
  const auto records = ReadCsv(std::string(kFixtures) + "/" + GetParam() + ".records.csv");
  ASSERT_FALSE(securities.empty());
  const std::map<std::string, std::string> before = Snapshot(copy);

  DirectoryHandle d = SelectedFamily().OpenDirectory(copy.c_str());
  ASSERT_NE(d, nullptr);
  // The CSV files cover MASTER; italy2010's XMASTER lists 207 more, after
  // them (their own tests read them).
  const size_t xmaster = std::string(GetParam()) == "italy2010" ? 207 : 0;
  EXPECT_EQ(SelectedFamily().RoomIn(d).securities, static_cast<int16_t>(securities.size() + xmaster));
  std::vector<SecurityEntry> listed;
  SecurityEntry e;
  while (SelectedFamily().NextSecurity(d, e) == 1) listed.push_back(e);
  ASSERT_EQ(listed.size(), securities.size() + xmaster);

  size_t row = 0;
  for (size_t i = 0; i < securities.size(); ++i) {
    const auto& want = securities[i];
    const SecurityEntry& got = listed[i];
    SCOPED_TRACE(want[1]);
    EXPECT_EQ(got.fileNumber, std::stoi(want[0]));
    EXPECT_STREQ(got.symbol, want[1].c_str());
    EXPECT_STREQ(got.name, want[2].c_str());
    EXPECT_EQ(got.fieldCount, std::stoi(want[3]));
    EXPECT_EQ(got.firstDate, DateValueOf(want[4]));
    EXPECT_EQ(got.lastDate, DateValueOf(want[5]));
    EXPECT_EQ(got.period, want[6][0]);
    EXPECT_EQ(got.locator, static_cast<int32_t>(53 * (i + 1)));

    SecurityHandle s = SelectedFamily().OpenSecurity(d, got.symbol, got.locator);
    ASSERT_NE(s, nullptr);
    SecurityEntry described;
    SelectedFamily().DescribeSecurity(s, described);
    const int count = std::stoi(want[7]);
    EXPECT_EQ(described.lastRecord, count + 1);
    QuoteRecord q;
    for (int k = 0; k < count; ++k, ++row) {
      ASSERT_LT(row, records.size());
      const auto& r = records[row];
      ASSERT_EQ(r[0], want[0]);
      ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1) << k;
      EXPECT_EQ(q.date, DateValueOf(r[2])) << k;
      EXPECT_EQ(G9(q.open), r[3]) << k;
      EXPECT_EQ(G9(q.high), r[4]) << k;
      EXPECT_EQ(G9(q.low), r[5]) << k;
      EXPECT_EQ(G9(q.close), r[6]) << k;
      EXPECT_EQ(G9(q.volume), r[7]) << k;
      EXPECT_EQ(G9(q.openInterest), r[8]) << k;
    }
    EXPECT_EQ(SelectedFamily().ReadRecord(s, q), 0);
    EXPECT_EQ(SelectedFamily().CloseSecurity(s), 0);
  }
  EXPECT_EQ(row, records.size());
  SelectedFamily().CloseDirectory(d);
  EXPECT_TRUE(Snapshot(copy) == before) << "reading changed a file";
}

INSTANTIATE_TEST_SUITE_P(Directories, MetaStockFixture, ::testing::Values("italy2010", "bbfinance"));

// Appends a day to one security and rewrites a day in its middle as the
// update does (the rewritten day and every later one written back).
TEST(MetaStockFixtureUpdate, OnlyTheUpdatedBytesChange) {
  ASSERT_TRUE(fs::is_directory(kFixtures)) << kFixtures << " is missing";
  SelectFormat(0);
  TempDir tmp;
  const std::string copy = tmp.path() + "/italy2010";
  CopyDirectory(std::string(kFixtures) + "/italy2010", copy);
  const std::map<std::string, std::string> before = Snapshot(copy);

  DirectoryHandle d = SelectedFamily().OpenDirectory(copy.c_str());
  ASSERT_NE(d, nullptr);
  // Found by the search from the start, as without an index entry.
  SecurityHandle s = SelectedFamily().OpenSecurity(d, "AEG", 0);
  ASSERT_NE(s, nullptr);
  SecurityEntry e;
  SelectedFamily().DescribeSecurity(s, e);
  const int fileNumber = e.fileNumber;
  const int32_t locator = e.locator;
  const int count = e.lastRecord - 1;
  ASSERT_GT(count, 10);
  std::vector<QuoteRecord> history(count);
  for (QuoteRecord& q : history) ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);

  std::vector<QuoteRecord> expected = history;
  const int middle = count / 2;
  expected[middle].close += 0.25f;
  expected[middle].volume = 123456;
  QuoteRecord next = history.back();
  next.date = 1100712.0f;  // the Monday after the last day
  next.close = 1.5f;
  expected.push_back(next);

  ASSERT_EQ(SelectedFamily().SeekRecord(s, static_cast<int16_t>(middle), kSeekSet), 0);
  for (int k = middle; k < static_cast<int>(expected.size()); ++k) ASSERT_EQ(SelectedFamily().WriteRecord(s, expected[k]), 28);
  ASSERT_EQ(SelectedFamily().CloseSecurity(s), 0);
  SelectedFamily().CloseDirectory(d);

  const std::string dat = "F" + std::to_string(fileNumber) + ".DAT";
  std::map<std::string, std::string> after = Snapshot(copy);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    if (name == dat || name == "Master" || name == "Emaster") continue;
    EXPECT_TRUE(after[name] == bytes) << name;
  }
  std::string master = before.at("Master");
  master.replace(locator + 29, 4, Mbf(1100712.0f));
  EXPECT_EQ(Hex(after["Master"]), Hex(master));
  // EMASTER agrees with MASTER here, so its record of the security (found
  // by file number) takes the new last date as an IEEE single, and no
  // other byte of it changes.
  std::string emaster = before.at("Emaster");
  size_t emRecord = 0;
  for (size_t at = 192; at + 192 <= emaster.size(); at += 192)
    if (static_cast<unsigned char>(emaster[at + 2]) == fileNumber) emRecord = at;
  ASSERT_NE(emRecord, 0u);
  emaster.replace(emRecord + 72, 4, Ieee(1100712.0f));
  EXPECT_EQ(Hex(after["Emaster"]), Hex(emaster));

  std::string data = before.at(dat);
  data.replace(2, 2, Int16(count + 2));
  std::string rewritten = data.substr(28 * (middle + 1), 28);
  rewritten.replace(16, 4, Mbf(expected[middle].close));
  rewritten.replace(20, 4, Mbf(expected[middle].volume));
  data.replace(28 * (middle + 1), 28, rewritten);
  data += Mbf(next.date) + Mbf(next.open) + Mbf(next.high) + Mbf(next.low) + Mbf(next.close) + Mbf(next.volume) +
          Mbf(next.openInterest);
  EXPECT_EQ(Hex(after[dat]), Hex(data));

  // And it reads back right through a new handle.
  d = SelectedFamily().OpenDirectory(copy.c_str());
  s = SelectedFamily().OpenSecurity(d, "AEG", locator);
  ASSERT_NE(s, nullptr);
  SelectedFamily().DescribeSecurity(s, e);
  EXPECT_EQ(e.lastRecord, count + 2);
  EXPECT_EQ(e.lastDate, 1100712.0f);
  for (const QuoteRecord& want : expected) {
    QuoteRecord q;
    ASSERT_EQ(SelectedFamily().ReadRecord(s, q), 1);
    EXPECT_TRUE(SameQuote(q, want));
  }
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);
}

// A master out of file-number order with unused numbers, a stale EMASTER
// and a broken XMASTER: a new security takes the number after the highest
// and nothing but MASTER and its own files change.
TEST(MetaStockFixtureUpdate, NewSecurityInADirectoryWithGapsAndStaleCopies) {
  ASSERT_TRUE(fs::is_directory(kFixtures)) << kFixtures << " is missing";
  SelectFormat(0);
  TempDir tmp;
  const std::string copy = tmp.path() + "/bbfinance";
  CopyDirectory(std::string(kFixtures) + "/bbfinance", copy);
  const auto before = Snapshot(copy);
  DirectoryHandle d = SelectedFamily().OpenDirectory(copy.c_str());
  SecurityHandle s = SelectedFamily().CreateSecurity(d, NewEntry("ENEL", "ENEL SPA", 7, 1261222.0f));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(SelectedFamily().WriteRecord(s, Quote(1261222.0f, 6.5f, 6.25f, 6.4f, 1e6f, 6.3f, 0)), 28);
  SelectedFamily().CloseSecurity(s);
  SelectedFamily().CloseDirectory(d);

  auto after = Snapshot(copy);
  EXPECT_EQ(after.size(), before.size() + 2);
  for (const auto& [name, bytes] : before) {
    if (name != "MASTER") {
      EXPECT_TRUE(after[name] == bytes) << name;
    }
  }
  EXPECT_EQ(after["F45.DAT"].size(), 56u);
  EXPECT_EQ(after["MASTER"].substr(53), before.at("MASTER").substr(53) + after["MASTER"].substr(41 * 53));
  EXPECT_EQ(Hex(after["MASTER"].substr(0, 4)), Hex(Int16(41) + Int16(45)));
  EXPECT_EQ(after["MASTER"].substr(4, 49), before.at("MASTER").substr(4, 49));
  EXPECT_EQ(after["MASTER"][41 * 53], 45);
  // The file type and the blank that every record of the directory holds.
  EXPECT_EQ(Hex(after["MASTER"].substr(41 * 53 + 1, 2)), Hex(Int16(101)));
  EXPECT_EQ(after["MASTER"][41 * 53 + 50], ' ');
  EXPECT_EQ(Hex(before.at("MASTER").substr(53 + 1, 2)), Hex(Int16(101)));
  EXPECT_EQ(before.at("MASTER")[53 + 50], ' ');
}

}  // namespace
}  // namespace io
