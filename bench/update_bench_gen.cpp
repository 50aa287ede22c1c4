// Generates the daily update's large case: MetaStock directories of
// securities with years of daily history, a qrv.cnf naming them, a
// converted quote file per new day with one quote for every security in
// ticker order, and (unless --no-index) the symbol index as the previous
// day's run left it. Every history lacks one weekday (some 100 records
// before its end, the middle one of a shorter history), and a quote file
// of that day holds it for every security: applying it inserts an earlier
// day into every file.
//
//   bench_update_bench_gen [--no-index] CASE [directories [securities [records [days]]]]
//
// Defaults: 50 directories of 255 securities with 2,500 records of seven
// fields each, and 5 new days. Written under CASE:
//   update/qrv.cnf, update/QRVSYM1.IX, update/QRVSYM1.DB
//   update/data/D01 .. D50: MASTER, F1.DAT .. F255.DAT, F1.DOP .. F255.DOP
//   quotes/DAY1.PRN .. DAY5.PRN (line format 3, as the conversion writes it)
//   quotes/EARLIER.PRN (the day every history lacks, the same lines)
// qrv runs in CASE/update, so the DATA_DIR cells are the short relative
// paths "data/D01" and so on.
//
// Symbols are four letters numbered across the directories, so the quote
// file's ticker order visits every directory in turn, as real symbols do.
// Prices are multiples of 1/8 and volumes whole numbers below 2^24, so the
// texts of the quote lines read back as exactly the values generated.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/capture.h"
#include "convert/driver.h"
#include "convert/line_formats.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/param_file.h"
#include "io/format_driver.h"
#include "io/metastock_layout.h"
#include "io/symbol_index.h"

namespace fs = std::filesystem;
namespace ms = io::metastock;

namespace {

constexpr int kFields = 7;
constexpr int kAverageDays = 50;  // AVERAGE_VOLUME_DAYS of the generated qrv.cnf

struct Day {
  int year, month, day;  // year in full
  float value() const { return float((year - 1900) * 10000 + month * 100 + day); }
};

// Trading days (Monday to Friday) from 4 January 2016 on.
std::vector<Day> TradingDays(int count) {
  std::vector<Day> days;
  std::tm tm{};
  tm.tm_year = 2016 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 4;
  tm.tm_hour = 12;
  std::time_t t = timegm(&tm);
  while (int(days.size()) < count) {
    std::tm d{};
    gmtime_r(&t, &d);
    if (d.tm_wday != 0 && d.tm_wday != 6) days.push_back({d.tm_year + 1900, d.tm_mon + 1, d.tm_mday});
    t += 86400;
  }
  return days;
}

std::string SymbolOf(int g) {
  std::string s(4, 'A');
  for (int k = 3; k >= 0; --k, g /= 26) s[size_t(k)] = char('A' + g % 26);
  return s;
}

// The quote of security g on trading day t.
io::QuoteRecord QuoteOf(int g, int t, const Day& day) {
  io::QuoteRecord r;
  r.date = day.value();
  r.close = float(10 + g % 97) + float((t * 7 + g * 3) % 64) / 8.0f;
  r.high = r.close + 0.5f;
  r.low = r.close - 0.375f;
  r.open = r.close - 0.125f;
  r.volume = float(1000 + (t * 31 + g * 17) % 50000);
  r.openInterest = 0;
  return r;
}

bool WriteWhole(const std::string& path, const void* bytes, size_t n) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes, n) == ssize_t(n);
  return ::close(fd) == 0 && ok;
}

std::string DirName(int d) {
  char name[24];
  std::snprintf(name, sizeof name, "data/D%02d", d + 1);
  return name;
}

// The trading day left out of every history: a weekday some 100 records
// before the end, so that inserting it moves a tail of 100 records.
int GapOf(int records) { return records > 200 ? records - 100 : records / 2; }

int Fail(const std::string& what) {
  std::fprintf(stderr, "bench_update_bench_gen: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool withIndex = true;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-index") == 0) withIndex = false;
    else args.push_back(argv[i]);
  }
  if (args.empty()) {
    std::fprintf(stderr, "usage: %s [--no-index] CASE [directories [securities [records [days]]]]\n", argv[0]);
    return 2;
  }
  auto number = [&](size_t i, int fallback) { return args.size() > i ? std::atoi(args[i].c_str()) : fallback; };
  const int directories = number(1, 50), securities = number(2, 255), records = number(3, 2500),
            newDays = number(4, 5);
  if (directories < 1 || directories > core::kMaxDataDirs || securities < 1 || securities > ms::kMaxSecurities ||
      records < 2 || records > 30000 || newDays < 1 || newDays > 100)
    return Fail("counts out of range (1-50 directories, 1-255 securities, 2-30000 records, 1-100 days)");

  const fs::path root = fs::absolute(args[0]);
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "update" / "data", ec);
  fs::create_directories(root / "quotes", ec);
  if (ec) return Fail("cannot create " + root.string() + ": " + ec.message());
  const std::vector<std::string> places = core::MessageFileCandidates(argv[0]);
  core::LoadMessageFile(places.empty() ? std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP" : places.front());

  // A history's records are the trading days before the new ones but the gap.
  const std::vector<Day> allDays = TradingDays(records + 1 + newDays);
  const int gap = GapOf(records);
  std::vector<Day> days;
  for (int t = 0; t < int(allDays.size()); ++t)
    if (t != gap) days.push_back(allDays[size_t(t)]);
  const int recordLength = 4 * kFields;

  // The data directories, through the layout codecs, one write per file.
  for (int d = 0; d < directories; ++d) {
    const fs::path dir = root / "update" / DirName(d);
    fs::create_directories(dir, ec);
    std::vector<uint8_t> master(size_t(ms::kMasterRecordSize) * size_t(securities + 1), 0);
    ms::EncodeMasterHeader({int16_t(securities), int16_t(securities)}, master.data());
    std::vector<uint8_t> data(size_t(recordLength) * size_t(records + 1), 0);
    const std::string dop = ms::DopText(kFields);
    for (int s = 0; s < securities; ++s) {
      const int g = s * directories + d;
      io::SecurityEntry e;
      std::snprintf(e.symbol, sizeof e.symbol, "%s", SymbolOf(g).c_str());
      std::snprintf(e.name, sizeof e.name, "SECURITY %d", g);
      e.period = 'D';
      e.flag = ' ';
      e.fieldCount = kFields;
      e.firstDate = days[0].value();
      e.lastDate = days[size_t(records - 1)].value();
      ms::MasterBytes bytes = ms::EncodeMasterRecord(ms::NewMasterRecord(e, uint8_t(s + 1)));
      std::memcpy(&master[size_t(ms::kMasterRecordSize) * size_t(s + 1)], bytes.data(), bytes.size());

      std::fill(data.begin(), data.end(), 0);
      io::EncodeInt16(data.data() + ms::kDataCountOffset, int16_t(records + 1));
      for (int t = 0; t < records; ++t)
        ms::EncodeDataRecord(QuoteOf(g, t, days[size_t(t)]), kFields, &data[size_t(recordLength) * size_t(t + 1)]);
      if (!WriteWhole((dir / ms::DataFileName(s + 1)).string(), data.data(), data.size()) ||
          !WriteWhole((dir / ms::DopFileName(s + 1)).string(), dop.data(), dop.size()))
        return Fail("cannot write the files of " + dir.string());
    }
    if (!WriteWhole((dir / ms::kMasterName).string(), master.data(), master.size()))
      return Fail("cannot write " + (dir / ms::kMasterName).string());
  }

  // The settings the daily run reads.
  fs::current_path(root / "update");
  core::ResetConfig();
  core::gConfig.dataFormat = 0;
  core::gConfig.asciiOutputFormat = 3;
  core::gConfig.saveAsciiOutput = 1;
  core::gConfig.skipMissingSymbols = 1;
  core::gConfig.averageVolumeDays = kAverageDays;
  std::snprintf(core::gConfig.asciiOutputFile, sizeof core::gConfig.asciiOutputFile, "QRVASC.PRN");
  for (int d = 0; d < directories; ++d)
    std::snprintf(core::gConfig.dataDir[d], sizeof core::gConfig.dataDir[d], "%s", DirName(d).c_str());
  core::WriteParameterFile(core::kConfigFileName, core::MainKeywordTable());
  if (!fs::exists(core::kConfigFileName)) return Fail("cannot write qrv.cnf");

  // One converted quote file per new day, in ticker order, each line as
  // the conversion writes line format 3.
  const int total = directories * securities;
  std::vector<int> order(static_cast<size_t>(total));
  for (int g = 0; g < total; ++g) order[size_t(g)] = g;
  std::sort(order.begin(), order.end(), [](int a, int b) { return SymbolOf(a) < SymbolOf(b); });
  // The quote file of one day; `tick` varies the prices from day to day.
  auto writeDay = [&](const std::string& name, const Day& day, int tick) {
    std::string text;
    text.reserve(size_t(total) * 64);
    for (int g : order) {
      const io::QuoteRecord r = QuoteOf(g, tick, day);
      convert::CapturedQuote q;
      std::snprintf(q.symbol, sizeof q.symbol, "%s", SymbolOf(g).c_str());
      q.date = convert::MakeDateCode(day.year - 1900, day.month, day.day);
      q.high = r.high;
      q.low = r.low;
      q.close = r.close;
      q.open = r.open;
      q.volume = r.volume;
      std::string line = convert::FormatQuoteLine(3, convert::WrittenSymbol(q), q);
      line.insert(line.size() - 1, "\r");  // DOS line ends, as every text file the program writes
      text += line;
    }
    const fs::path file = root / "quotes" / name;
    return WriteWhole(file.string(), text.data(), text.size()) ? std::string() : "cannot write " + file.string();
  };
  for (int k = 0; k < newDays; ++k) {
    const std::string failed = writeDay("DAY" + std::to_string(k + 1) + ".PRN", days[size_t(records + k)], records + k);
    if (!failed.empty()) return Fail(failed);
  }
  const std::string failed = writeDay("EARLIER.PRN", allDays[size_t(gap)], records + newDays);
  if (!failed.empty()) return Fail(failed);

  // The symbol index as the previous day's run left it: every security
  // indexed under its slot and locator, its record count at that update
  // and its statistics, so the next run appends without a full reading.
  if (withIndex) {
    io::SelectFormat(0);
    std::vector<io::DirectoryHandle> handles;
    for (int d = 0; d < directories; ++d) {
      io::DirectoryHandle h = io::SelectedFamily().OpenDirectory(DirName(d).c_str());
      if (h == nullptr) return Fail("cannot open " + DirName(d));
      handles.push_back(h);
    }
    if (io::OpenSymbolIndex() < 0) return Fail("cannot create the symbol index");
    if (io::BuildSymbolIndex(handles.data(), directories) != 0) return Fail("the symbol index build failed");
    for (int d = 0; d < directories; ++d) {
      for (int s = 0; s < securities; ++s) {
        const int g = s * directories + d;
        io::SymbolRecord rec;
        if (io::FindSymbol(SymbolOf(g).c_str(), rec) != 1) return Fail("not indexed: " + SymbolOf(g));
        rec.recordsAtUpdate = int16_t(records + 1);
        rec.averageCount = int16_t(std::min(kAverageDays, records - 1));
        rec.volumeTotal = 0;
        rec.highestHigh = 0;
        rec.lowestLow = 9999999.0f;
        for (int t = 0; t < records; ++t) {
          const io::QuoteRecord r = QuoteOf(g, t, days[size_t(t)]);
          if (t >= records - 1 - rec.averageCount && t < records - 1) rec.volumeTotal += r.volume;
          if (r.high > rec.highestHigh) {
            rec.highestHigh = r.high;
            rec.highestHighDate = r.date;
          }
          if (r.low < rec.lowestLow) {
            rec.lowestLow = r.low;
            rec.lowestLowDate = r.date;
          }
        }
        const float last = QuoteOf(g, records - 1, days[size_t(records - 1)]).close;
        const float before = QuoteOf(g, records - 2, days[size_t(records - 2)]).close;
        rec.priceChange = (last - before) / before * 100;
        if (io::StoreSymbolRecord(rec) != 0) return Fail("cannot store the record of " + SymbolOf(g));
      }
    }
    io::FreeSymbolTable();
    io::CloseSymbolIndex();
    for (io::DirectoryHandle h : handles) io::SelectedFamily().CloseDirectory(h);
  }
  std::printf("%d directories x %d securities x %d records, %d new days, %s under %s\n", directories, securities,
              records, newDays, withIndex ? "with the previous day's index" : "no index", root.c_str());
  return 0;
}
