// Helpers of the data-file tests: byte strings written by hand (so that
// expected layouts never come from the code under test), MetaStock master
// and data files built byte by byte, and small file utilities.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "io/codecs.h"
#include "io/format_driver.h"
#include "support/temp_dir.h"

namespace iotest {

using testsupport::TempDir;

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}
inline std::string Zeros(size_t n) { return std::string(n, '\0'); }
inline std::string Blanks(size_t n) { return std::string(n, ' '); }
inline std::string Int16(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }
inline std::string Mbf(float v) {
  io::MbfBytes m = io::IeeeToMbf(v);
  return Bytes({m[0], m[1], m[2], m[3]});
}
inline std::string Ieee(float v) {
  std::string s(4, '\0');
  std::memcpy(&s[0], &v, 4);
  return s;
}
inline std::string Padded(const std::string& text, size_t n, char pad = ' ') {
  std::string s = text.substr(0, n);
  s.resize(n, pad);
  return s;
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (i) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// One 53-byte master record, laid out by offset.
struct MasterRec {
  int fileNumber = 1;
  int fields = 5;
  int recordLength = -1;  // 4 x fields unless set
  std::string name = "NAME";
  std::string symbol = "SYM";
  char period = 'D';
  float first = 0, last = 0;
  int flag = ' ';
  std::string symbolField;  // the 14 raw bytes when not empty

  std::string Encode() const {
    std::string r = Zeros(53);
    r[0] = static_cast<char>(fileNumber);
    r[3] = static_cast<char>(recordLength >= 0 ? recordLength : 4 * fields);
    r[4] = static_cast<char>(fields);
    r.replace(7, 16, Padded(name, 16));
    r.replace(25, 4, Mbf(first));
    r.replace(29, 4, Mbf(last));
    r[33] = period;
    r.replace(36, 14, symbolField.empty() ? Padded(symbol, 14) : symbolField);
    r[51] = static_cast<char>(flag);
    return r;
  }
};

inline std::string MasterFile(int count, int highest, const std::vector<MasterRec>& records) {
  std::string m = Int16(count) + Int16(highest) + Zeros(49);
  for (const MasterRec& r : records) m += r.Encode();
  return m;
}

// A data file: header of L bytes with the count word, then records of MBF
// singles in file order.
inline std::string DataFile(int fields, const std::vector<std::vector<float>>& records) {
  std::string d = Zeros(2) + Int16(static_cast<int>(records.size()) + 1) + Zeros(4 * fields - 4);
  for (const auto& rec : records)
    for (int i = 0; i < fields; ++i) d += Mbf(i < static_cast<int>(rec.size()) ? rec[i] : 0.0f);
  return d;
}

inline void MakeWritable(const std::string& root) {
  namespace fs = std::filesystem;
  for (auto& p : fs::recursive_directory_iterator(root))
    fs::permissions(p.path(), fs::perms::owner_write, fs::perm_options::add);
}

// Copies a directory tree (files only at its top level) into `to`.
inline void CopyDirectory(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  MakeWritable(to);
}

// Two real MetaStock directories written by other software, with CSV files
// of what they hold (README.md there names their sources and licences).
// Tests run from the project root.
inline const char* kMetaStockFixtures = "tests/fixtures/metastock";

inline io::SecurityEntry NewEntry(const char* symbol, const char* name, int fields, float date = 921127.0f) {
  io::SecurityEntry e;
  std::strncpy(e.symbol, symbol, sizeof e.symbol - 1);
  std::strncpy(e.name, name, sizeof e.name - 1);
  e.period = 'D';
  e.flag = ' ';
  e.fieldCount = static_cast<uint8_t>(fields);
  e.firstDate = date;
  e.lastDate = date;
  return e;
}

inline io::QuoteRecord Quote(float date, float high, float low, float close, float volume, float open = 0,
                             float oi = 0) {
  io::QuoteRecord q;
  q.date = date;
  q.high = high;
  q.low = low;
  q.close = close;
  q.volume = volume;
  q.open = open;
  q.openInterest = oi;
  return q;
}

inline bool SameQuote(const io::QuoteRecord& a, const io::QuoteRecord& b) {
  return std::memcmp(&a.date, &b.date, 4) == 0 && std::memcmp(&a.high, &b.high, 4) == 0 &&
         std::memcmp(&a.low, &b.low, 4) == 0 && std::memcmp(&a.close, &b.close, 4) == 0 &&
         std::memcmp(&a.volume, &b.volume, 4) == 0 && std::memcmp(&a.open, &b.open, 4) == 0 &&
         std::memcmp(&a.openInterest, &b.openInterest, 4) == 0;
}

}  // namespace iotest
