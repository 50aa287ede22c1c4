// The least any program must do to apply a day's converted quotes to
// MetaStock directories: what the daily run's figures are measured
// against. It reads each MASTER once and keeps it open, reads the quote
// file whole, and for each quote line (line format 3, as the generator
// and the conversion write it) does seven system calls on its security:
// open F<n>.DAT, read its header, read the last records in one read (the
// newest and the average-volume window before it), write the new record
// after them, write the header with the count one higher, write the
// master record with the new last date, close. What it writes is what
// the update writes for a new day, byte for byte.
//
//   bench_update_baseline DIRECTORY... -- QUOTE_FILE
//
// A symbol it cannot find, a day not after the file's last one, or a
// failed call ends it with exit code 1 and a line on stderr.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/codecs.h"
#include "io/coding.h"
#include "io/metastock_layout.h"

namespace ms = io::metastock;

namespace {

constexpr int kAverageDays = 50;
constexpr int kFields = 7;
constexpr int kRecordLength = 4 * kFields;

struct Directory {
  std::string path;
  int master = -1;
  std::vector<uint8_t> image;
};

struct Place {
  int directory;
  int record;  // 1 .. count in MASTER
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench_update_baseline: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Die("cannot open " + path);
  std::string text;
  char block[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) text.append(block, size_t(n));
  ::close(fd);
  if (n < 0) Die("cannot read " + path);
  return text;
}

// The fields of a line "SYMBOL,1260102,open,high,low,close,volume,oi".
bool ParseLine(const char* p, const char* end, std::string& symbol, io::QuoteRecord& r) {
  const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
  if (comma == nullptr) return false;
  symbol.assign(p, size_t(comma - p));
  std::string rest(comma + 1, end);
  char* at = rest.data();
  float v[7];
  for (int i = 0; i < 7; ++i) {
    char* next;
    v[i] = std::strtof(at, &next);
    if (next == at) return false;
    at = next;
    if (*at == ',') ++at;
  }
  r.date = v[0];
  r.open = v[1];
  r.high = v[2];
  r.low = v[3];
  r.close = v[4];
  r.volume = v[5];
  r.openInterest = v[6];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Directory> dirs;
  std::string quoteFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      if (i + 1 < argc) quoteFile = argv[i + 1];
      break;
    }
    dirs.push_back({argv[i], -1, {}});
  }
  if (dirs.empty() || quoteFile.empty()) {
    std::fprintf(stderr, "usage: %s DIRECTORY... -- QUOTE_FILE\n", argv[0]);
    return 2;
  }

  // The masters, read once and kept open, as the run keeps them.
  std::unordered_map<std::string, Place> where;
  for (size_t d = 0; d < dirs.size(); ++d) {
    Directory& dir = dirs[d];
    const std::string path = dir.path + "/" + ms::kMasterName;
    dir.master = ::open(path.c_str(), O_RDWR);
    if (dir.master < 0) Die("cannot open " + path);
    std::string bytes;
    char block[1 << 15];
    ssize_t n;
    while ((n = ::read(dir.master, block, sizeof block)) > 0) bytes.append(block, size_t(n));
    dir.image.assign(bytes.begin(), bytes.end());
    if (dir.image.size() < size_t(ms::kMasterRecordSize)) Die("no MASTER header in " + dir.path);
    const int count = ms::DecodeMasterHeader(dir.image.data()).count;
    for (int k = 1; k <= count && size_t(k + 1) * ms::kMasterRecordSize <= dir.image.size(); ++k) {
      ms::MasterRecord r = ms::DecodeMasterRecord(&dir.image[size_t(k) * ms::kMasterRecordSize]);
      where.emplace(ms::RecordSymbol(r), Place{int(d), k});
    }
  }

  const std::string text = ReadWhole(quoteFile);
  std::vector<uint8_t> tail(size_t(kRecordLength) * (kAverageDays + 1));
  uint8_t header[kRecordLength];
  std::string symbol;
  int applied = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    size_t end = eol > pos && text[eol - 1] == '\r' ? eol - 1 : eol;
    const char* line = text.data() + pos;
    pos = eol + 1;
    io::QuoteRecord quote;
    if (end == size_t(line - text.data()) || !ParseLine(line, text.data() + end, symbol, quote)) continue;
    auto found = where.find(symbol);
    if (found == where.end()) Die("no security " + symbol);
    Directory& dir = dirs[size_t(found->second.directory)];
    uint8_t* master = &dir.image[size_t(found->second.record) * ms::kMasterRecordSize];
    const std::string dat = dir.path + "/" + ms::DataFileName(master[ms::kFileNumberOffset]);

    int fd = ::open(dat.c_str(), O_RDWR);
    if (fd < 0) Die("cannot open " + dat);
    if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header)) Die("cannot read the header of " + dat);
    const int count = io::DecodeInt16(header + ms::kDataCountOffset);  // records + 1
    const int records = count - 1;
    const int first = records > kAverageDays + 1 ? records - kAverageDays - 1 : 0;
    const size_t want = size_t(kRecordLength) * size_t(records - first);
    if (::pread(fd, tail.data(), want, kRecordLength + off_t(first) * kRecordLength) != ssize_t(want))
      Die("cannot read the last records of " + dat);
    if (records > 0) {
      io::QuoteRecord last;
      ms::DecodeDataRecord(tail.data() + want - kRecordLength, kFields, last);
      if (!(quote.date > last.date)) Die("the quote of " + symbol + " is no new day");
    }

    uint8_t record[kRecordLength];
    ms::EncodeDataRecord(quote, kFields, record);
    if (::pwrite(fd, record, sizeof record, off_t(count) * kRecordLength) != ssize_t(sizeof record))
      Die("cannot write " + dat);
    io::EncodeInt16(header + ms::kDataCountOffset, int16_t(count + 1));
    if (::pwrite(fd, header, sizeof header, 0) != ssize_t(sizeof header)) Die("cannot write " + dat);
    io::MbfBytes date = io::IeeeToMbf(quote.date);
    std::memcpy(master + ms::kLastDateOffset, date.data(), date.size());
    if (::pwrite(dir.master, master, ms::kMasterRecordSize,
                 off_t(found->second.record) * ms::kMasterRecordSize) != ms::kMasterRecordSize)
      Die("cannot write the MASTER of " + dir.path);
    ::close(fd);
    ++applied;
  }
  for (Directory& dir : dirs) ::close(dir.master);
  std::printf("%d quotes applied\n", applied);
  return 0;
}
