// The daily update's file work: 50 MetaStock directories of 255 securities
// each get one new day, once through the format driver in the update's
// calling order, once by a program that does only the raw file operations
// (open, read the header, read the tail, write the record, write the
// header, write the master record, close: 7 system calls per security).
// Then the symbol index: a build over all 12,750 securities and a lookup
// of each.
//
//   bench_io_update_bench [work directory] [rounds]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "io/codecs.h"
#include "io/format_driver.h"
#include "io/metastock_layout.h"
#include "io/symbol_index.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDirectories = 50;
// A file number is stored in one byte at the start of its master record, so 255 is the most a
// directory can take here.
constexpr int kSecurities = 255;
constexpr int kHistory = 250;     // days already in each file
constexpr int kAverageDays = 50;  // AVERAGE_VOLUME_DAYS
constexpr int kFields = 7;
// Each field is a four-byte MBF float, so a data record, and the header slot of the same size
// before the first one, takes 28 bytes.
constexpr int kLength = 4 * kFields;

// Low byte first: 251 is stored as FB 00. The caller's string must already reach past at + 1,
// since nothing here grows it.
void Put16(std::string& s, size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void PutMbf(std::string& s, size_t at, float v) {
  io::MbfBytes m = io::IeeeToMbf(v);
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(m[i]);
}
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Packs a day number into the date form the records store: year 125, month 1, day 2 becomes
// 1250102. Seven-digit values like this stay below 2^24, so the float holds them exactly and dates
// can be compared directly. The day number must fit 16 bits.
float DateOfDay(int day) {
  io::DateParts p = io::DayToDate(static_cast<uint16_t>(day));
  return static_cast<float>(p.year * 10000 + p.month * 100 + p.day);
}

// Directory 7, security 12 gives "S07012". The fixed widths keep symbols unique across
// directories, which the index lookups rely on.
std::string Symbol(int d, int s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "S%02d%03d", d, s);
  return buf;
}

const int kFirstDay = io::DateToDay(125, 1, 2);

// Builds one directory in memory and writes it out: MASTER with a 53-byte header slot followed by
// one 53-byte record per security, and an F<n>.DAT for each. The dates run over consecutive
// calendar days, weekends included, so they ascend without gaps.
void MakeDirectory(const std::string& dir, int d) {
  fs::create_directories(dir);
  std::string master(53 * (kSecurities + 1), '\0');
  Put16(master, 0, kSecurities);
  Put16(master, 2, kSecurities);
  for (int s = 1; s <= kSecurities; ++s) {
    size_t r = 53 * static_cast<size_t>(s);
    master[r] = static_cast<char>(s);
    master[r + 3] = kLength;
    master[r + 4] = kFields;
    std::string name = "SECURITY " + std::to_string(s);
    // Padding to exactly the 16 bytes being replaced matters: a shorter name would shift every
    // later byte of the master.
    name.resize(16, ' ');
    master.replace(r + 7, 16, name);
    PutMbf(master, r + 25, DateOfDay(kFirstDay));
    PutMbf(master, r + 29, DateOfDay(kFirstDay + kHistory - 1));
    master[r + 33] = 'D';
    std::string sym = Symbol(d, s);
    sym.resize(14, ' ');
    master.replace(r + 36, 14, sym);
    master[r + 51] = ' ';

    std::string dat(static_cast<size_t>(kLength) * (kHistory + 1), '\0');
    // The stored count includes the header slot, so 250 days are written as 251 and the file is
    // 251 * 28 = 7,028 bytes long.
    Put16(dat, 2, kHistory + 1);
    for (int k = 0; k < kHistory; ++k) {
      size_t at = static_cast<size_t>(kLength) * (k + 1);
      float v[kFields] = {DateOfDay(kFirstDay + k), 10.0f + k, 10.5f + k, 9.5f + k, 10.2f + k, 1000.0f + k, 0};
      for (int i = 0; i < kFields; ++i) PutMbf(dat, at + 4 * i, v[i]);
    }
    WriteFile(dir + "/F" + std::to_string(s) + ".DAT", dat);
  }
  WriteFile(dir + "/MASTER", master);
}

// One security to update. The directory is an index into the handles a round opens in the same
// order; the locator is kept from the listing and reused in every round, although the directories
// are reopened.
struct Target {
  int directory;
  std::string symbol;
  int32_t locator;
};

// One security as the update run touches it for one new day.
void UpdateThroughDriver(io::DirectoryHandle d, const Target& t, const io::QuoteRecord& quote) {
  io::SecurityHandle s = io::SelectedFamily().OpenSecurity(d, t.symbol.c_str(), t.locator);
  if (!s) {
    std::fprintf(stderr, "cannot open %s\n", t.symbol.c_str());
    std::exit(1);
  }
  io::SecurityEntry e;
  io::SelectedFamily().DescribeSecurity(s, e);
  // The insertion point: back from the end while the records are not earlier.
  io::QuoteRecord before;
  // Each pass steps back one record and reads it, which moves forward again. If the quote is
  // later, the position is already right behind that record; otherwise a second step back goes on
  // to the one before. With a new day after 250 records, one read settles it at 250.
  io::SelectedFamily().SeekRecord(s, 0, io::kSeekEnd);
  while (io::SelectedFamily().TellRecord(s) > 0) {
    io::SelectedFamily().SeekRecord(s, -1, io::kSeekCur);
    io::SelectedFamily().ReadRecord(s, before);
    if (quote.date > before.date) break;
    io::SelectedFamily().SeekRecord(s, -1, io::kSeekCur);
  }
  const int16_t at = io::SelectedFamily().TellRecord(s);
  io::SelectedFamily().SeekRecord(s, at, io::kSeekSet);
  io::QuoteRecord r;
  int following = 0;
  while (io::SelectedFamily().ReadRecord(s, r) == 1) ++following;
  // The loop above read on until no record was left, so the position has to be restored before the
  // write.
  io::SelectedFamily().SeekRecord(s, at, io::kSeekSet);
  io::SelectedFamily().WriteRecord(s, quote);
  io::SelectedFamily().DescribeSecurity(s, e);
  // The averaging window before the newest day.
  const int start = e.lastRecord - kAverageDays - 2, end = e.lastRecord - 1 - 1;
  // The window is always end - start = 50 reads: lastRecord 251 gives start 199 and end 249. With
  // lastRecord at 52 or less, start is not positive and the window is skipped.
  if (start > 0 && start <= end) {
    io::SelectedFamily().SeekRecord(s, static_cast<int16_t>(start), io::kSeekSet);
    for (int i = start; i < end; ++i) io::SelectedFamily().ReadRecord(s, r);
  }
  io::SelectedFamily().CloseSecurity(s);
}

// The timing spans opening and closing the directories too, so work the driver leaves until a
// close is counted.
double DriverRound(const std::string& root, const std::vector<Target>& targets, float date) {
  auto t0 = Clock::now();
  std::vector<io::DirectoryHandle> dirs;
  for (int d = 0; d < kDirectories; ++d)
    dirs.push_back(io::SelectedFamily().OpenDirectory((root + "/D" + std::to_string(d)).c_str()));
  io::QuoteRecord q;
  q.date = date;
  q.high = 12;
  q.low = 11;
  q.close = 11.5f;
  q.volume = 5000;
  q.open = 11.2f;
  for (const Target& t : targets) UpdateThroughDriver(dirs[t.directory], t, q);
  for (io::DirectoryHandle d : dirs) io::SelectedFamily().CloseDirectory(d);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The same work as bare system calls: what any program must at least do.
double RawRound(const std::string& root, float date, int round) {
  auto t0 = Clock::now();
  std::vector<char> tail(static_cast<size_t>(kLength) * (kAverageDays + 1));
  char rec[kLength], header[kLength], masterRecord[53];
  for (int d = 0; d < kDirectories; ++d) {
    const std::string dir = root + "/D" + std::to_string(d);
    int master = ::open((dir + "/MASTER").c_str(), O_RDWR);
    if (master < 0 || ::pread(master, masterRecord, 53, 0) != 53) std::exit(1);
    for (int s = 1; s <= kSecurities; ++s) {
      int fd = ::open((dir + "/F" + std::to_string(s) + ".DAT").c_str(), O_RDWR);
      if (::pread(fd, header, kLength, 0) != kLength) std::exit(1);
      // The masks undo sign extension where char is signed; without them a low byte such as FB
      // would turn the count negative.
      int count = (header[2] & 0xFF) | ((header[3] & 0xFF) << 8);
      int records = count - 1;
      // At most 51 records are read, which is what the tail buffer holds. A count of 251 means 250
      // records, so the read starts at record 199, byte 5,600, and ends at byte 7,028.
      int first = std::max(0, records - kAverageDays - 1);
      if (::pread(fd, tail.data(), static_cast<size_t>(kLength) * (records - first),
                  kLength + static_cast<off_t>(first) * kLength) < 0)
        std::exit(1);
      // Only the date is filled in; the other fields stay zero, as the number and size of the
      // writes are what this side measures.
      std::memset(rec, 0, sizeof rec);
      io::MbfBytes m = io::IeeeToMbf(date);
      std::memcpy(rec, m.data(), 4);
      // The new record lands right behind the last one, and the header then gets the count one
      // higher, so the next round appends after it.
      if (::pwrite(fd, rec, kLength, kLength + static_cast<off_t>(records) * kLength) != kLength) std::exit(1);
      header[2] = static_cast<char>((count + 1) & 0xFF);
      header[3] = static_cast<char>((count + 1) >> 8);
      if (::pwrite(fd, header, kLength, 0) != kLength) std::exit(1);
      std::memcpy(masterRecord + 29, m.data(), 4);
      masterRecord[0] = static_cast<char>(s);
      (void)round;
      if (::pwrite(master, masterRecord, 53, 53 * static_cast<off_t>(s)) != 53) std::exit(1);
      ::close(fd);
    }
    ::close(master);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Works on its own copy, so the caller's order survives. An even number of values yields the upper
// of the two middle ones; an empty vector is not allowed, which the minimum of one round
// guarantees.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = argc > 1 ? argv[1] : (fs::temp_directory_path() / "qrv-io-bench").string();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  // Deletes whatever the work directory holds, here and again at the end, so a path given on the
  // command line must be one that can be lost.
  fs::remove_all(work);
  const std::vector<std::string> places = core::MessageFileCandidates(argv[0]);
  core::LoadMessageFile(places.empty() ? std::string("data/QRV.HLP") : places.front());
  const std::string viaDriver = work + "/driver", raw = work + "/raw";
  std::printf("Generating %d directories of %d securities (%d days each) twice under %s\n", kDirectories,
              kSecurities, kHistory, work.c_str());
  for (int d = 0; d < kDirectories; ++d) {
    // The two sides get identical but separate trees, since each adds a day per round and the raw
    // side's records are not full quotes.
    MakeDirectory(viaDriver + "/D" + std::to_string(d), d);
    MakeDirectory(raw + "/D" + std::to_string(d), d);
  }

  // All driver calls go through SelectedFamily(), so the format must be chosen before the first
  // directory is opened.
  io::SelectFormat(0);
  // The locators an up-to-date symbol index would give.
  std::vector<Target> targets;
  for (int d = 0; d < kDirectories; ++d) {
    io::DirectoryHandle h = io::SelectedFamily().OpenDirectory((viaDriver + "/D" + std::to_string(d)).c_str());
    io::SecurityEntry e;
    while (io::SelectedFamily().NextSecurity(h, e) == 1) targets.push_back({d, e.symbol, e.locator});
    io::SelectedFamily().CloseDirectory(h);
  }

  std::vector<double> driverTimes, rawTimes;
  for (int r = 0; r < rounds; ++r) {
    // Generated history ends at day offset 249, so round 0 uses offset 250 and each later round
    // one more. The quote is therefore always newer than the last record, on both sides.
    const float date = DateOfDay(kFirstDay + kHistory + r);
    // Alternate the order so neither side always runs on a warmer cache.
    if (r % 2 == 0) {
      driverTimes.push_back(DriverRound(viaDriver, targets, date));
      rawTimes.push_back(RawRound(raw, date, r));
    } else {
      rawTimes.push_back(RawRound(raw, date, r));
      driverTimes.push_back(DriverRound(viaDriver, targets, date));
    }
    std::printf("round %d: driver %.1f ms, raw %.1f ms\n", r + 1, driverTimes.back() * 1e3, rawTimes.back() * 1e3);
  }
  const double dm = Median(driverTimes), rm = Median(rawTimes);
  std::printf("median: driver %.1f ms, raw %.1f ms, ratio %.2f (%d securities, %.1f us each through the driver)\n",
              dm * 1e3, rm * 1e3, dm / rm, kDirectories * kSecurities, dm * 1e6 / (kDirectories * kSecurities));

  // The symbol index over all of them.
  const std::string here = work + "/index";
  fs::create_directories(here);
  io::SymbolIndex index;
  if (index.Open(here) != 0) return 1;
  std::vector<io::DirectoryHandle> dirs;
  for (int d = 0; d < kDirectories; ++d)
    dirs.push_back(io::SelectedFamily().OpenDirectory((viaDriver + "/D" + std::to_string(d)).c_str()));
  auto t0 = Clock::now();
  // The first build starts from a newly created directory, the second repeats it over the entries
  // already there. The handles stay open for both.
  int rc = index.Build(dirs.data(), kDirectories);
  auto t1 = Clock::now();
  int rc2 = index.Build(dirs.data(), kDirectories);
  auto t2 = Clock::now();
  io::SymbolRecord rec;
  int found = 0;
  // Sums the results of Find, so the printed number found should match the number of lookups.
  for (const Target& t : targets) found += index.Find(t.symbol.c_str(), rec);
  auto t3 = Clock::now();
  std::printf(
               "symbol index: first build %.1f ms (%d entries), second build %.1f ms, %d lookups %.2f ms (%d found), "
               "rc %d/%d\n",
               std::chrono::duration<double>(t1 - t0).count() * 1e3, index.Count(),
               std::chrono::duration<double>(t2 - t1).count() * 1e3, static_cast<int>(targets.size()),
               std::chrono::duration<double>(t3 - t2).count() * 1e3, found, rc, rc2);
  for (io::DirectoryHandle d : dirs) io::SelectedFamily().CloseDirectory(d);
  index.Close();
  fs::remove_all(work);
  return 0;
}
