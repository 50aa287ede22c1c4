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
//   bench_update_baseline [--whole | --insert] DIRECTORY... -- QUOTE_FILE
//
// --whole: the least work of a run that reads every file whole (the first
// run, a full verification): open F<n>.DAT, read it to its end, then write
// the record, the header and the master record as above.
//
// --insert: the least work of a day earlier than a file's last one, kept
// as safe as a rewrite must be (each file old or new after a crash): read
// the file whole, write the new file beside it (F<n>.DAT.NEW: the records
// before the day, the day, the records after it, the count one higher),
// then ONE sync of the file system for all of them, then rename each over
// its old file, then the master records whose dates change.
//
// A symbol it cannot find, a day the mode cannot take (not after the
// file's last one; with --insert not before it, or one the file holds
// already), or a failed call ends it with exit code 1 and a line on stderr.
#include <fcntl.h>
#include <sys/stat.h>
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

enum class Mode { kAppend, kWhole, kInsert };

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

// The file's bytes from where the descriptor stands to its end, in reads
// of the size of the file (one, unless it grows meanwhile).
bool ReadRest(int fd, std::vector<uint8_t>& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  bytes.resize(size_t(st.st_size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) return false;
    if (n == 0) break;
    have += size_t(n);
  }
  bytes.resize(have);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Directory> dirs;
  std::string quoteFile;
  Mode mode = Mode::kAppend;
  int i = 1;
  if (argc > 1 && std::strcmp(argv[1], "--whole") == 0) mode = Mode::kWhole, ++i;
  else if (argc > 1 && std::strcmp(argv[1], "--insert") == 0) mode = Mode::kInsert, ++i;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      if (i + 1 < argc) quoteFile = argv[i + 1];
      break;
    }
    dirs.push_back({argv[i], -1, {}});
  }
  if (dirs.empty() || quoteFile.empty()) {
    std::fprintf(stderr, "usage: %s [--whole | --insert] DIRECTORY... -- QUOTE_FILE\n", argv[0]);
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
  std::vector<uint8_t> whole;
  std::vector<std::string> renames;  // --insert: the files written beside their old ones
  struct MasterWrite {
    Directory* dir;
    int record;
  };
  std::vector<MasterWrite> masters;  // --insert: written after the renames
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

    if (mode == Mode::kInsert) {
      int fd = ::open(dat.c_str(), O_RDONLY);
      if (fd < 0 || !ReadRest(fd, whole)) Die("cannot read " + dat);
      ::close(fd);
      if (whole.size() < size_t(kRecordLength)) Die("no header in " + dat);
      const int records = io::DecodeInt16(whole.data() + ms::kDataCountOffset) - 1;
      if (whole.size() < size_t(kRecordLength) * size_t(records + 1)) Die("records missing in " + dat);
      // The first record not before the day, by halves: dates ascend.
      auto dateAt = [&](int k) {
        io::QuoteRecord r;
        ms::DecodeDataRecord(&whole[size_t(kRecordLength) * size_t(k + 1)], kFields, r);
        return r.date;
      };
      int at = 0;
      for (int hi = records; at < hi;) {
        const int mid = at + (hi - at) / 2;
        if (dateAt(mid) < quote.date) at = mid + 1;
        else hi = mid;
      }
      if (at == records) Die("the quote of " + symbol + " is no earlier day");
      if (dateAt(at) == quote.date) Die("the quote of " + symbol + " is a day its file holds");
      uint8_t record[kRecordLength];
      ms::EncodeDataRecord(quote, kFields, record);
      const auto split = whole.begin() + kRecordLength * (at + 1);
      whole.insert(split, record, record + kRecordLength);
      whole.resize(size_t(kRecordLength) * size_t(records + 2));  // what lay after the count is not kept
      io::EncodeInt16(whole.data() + ms::kDataCountOffset, int16_t(records + 2));
      const std::string beside = dat + ".NEW";
      int out = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::write(out, whole.data(), whole.size()) != ssize_t(whole.size()) || ::close(out) != 0)
        Die("cannot write " + beside);
      renames.push_back(dat);
      ms::MasterRecord m = ms::DecodeMasterRecord(master);
      if (quote.date < m.firstDate) {
        io::MbfBytes date = io::IeeeToMbf(quote.date);
        std::memcpy(master + ms::kFirstDateOffset, date.data(), date.size());
        masters.push_back({&dir, found->second.record});
      }
      ++applied;
      continue;
    }

    int fd = ::open(dat.c_str(), O_RDWR);
    if (fd < 0) Die("cannot open " + dat);
    // Whole: the header and the last records come from the bytes read.
    const bool haveWhole = mode == Mode::kWhole;
    if (haveWhole && !ReadRest(fd, whole)) Die("cannot read " + dat);
    if (haveWhole ? whole.size() < sizeof header
                  : ::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header))
      Die("cannot read the header of " + dat);
    if (haveWhole) std::memcpy(header, whole.data(), sizeof header);
    const int count = io::DecodeInt16(header + ms::kDataCountOffset);  // records + 1
    const int records = count - 1;
    const int first = records > kAverageDays + 1 ? records - kAverageDays - 1 : 0;
    const size_t want = size_t(kRecordLength) * size_t(records - first);
    const off_t from = kRecordLength + off_t(first) * kRecordLength;
    if (haveWhole ? whole.size() < size_t(from) + want
                  : ::pread(fd, tail.data(), want, from) != ssize_t(want))
      Die("cannot read the last records of " + dat);
    if (haveWhole) std::memcpy(tail.data(), whole.data() + from, want);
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
  if (mode == Mode::kInsert) {
    if (!dirs.empty() && ::syncfs(dirs.front().master) != 0) Die("cannot sync the file system");
    for (const std::string& dat : renames)
      if (::rename((dat + ".NEW").c_str(), dat.c_str()) != 0) Die("cannot rename over " + dat);
    for (const MasterWrite& w : masters)
      if (::pwrite(w.dir->master, &w.dir->image[size_t(w.record) * ms::kMasterRecordSize], ms::kMasterRecordSize,
                   off_t(w.record) * ms::kMasterRecordSize) != ms::kMasterRecordSize)
        Die("cannot write the MASTER of " + w.dir->path);
  }
  for (Directory& dir : dirs) ::close(dir.master);
  std::printf("%d quotes applied\n", applied);
  return 0;
}
