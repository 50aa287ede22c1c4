// Writes the bundled example's MetaStock data directory through the
// program's own data-file layer: a handful of daily securities with about
// four years of trading days up to 18 December 2026, and one weekly
// security (which the update leaves alone). The prices are a seeded random
// walk, so every run writes the same bytes.
//
//   qrv_make_example [-family N] DIR
//
// DIR must exist and be empty; N is the data-file family (0 MetaStock, the
// default; 1 CP; 2 TT, which hold daily securities only).
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "io/codecs.h"
#include "io/format_driver.h"
#include "io/metastock_layout.h"

namespace {

struct Example {
  const char* symbol;
  const char* name;
  int fields;
  char period;
  double lastClose;  // the walk is scaled to end here
  double volume;
};

const Example kExamples[] = {
    {"IBM", "INTL BUSINESS MA", 7, 'D', 60.25, 1150000},
    {"DEC", "DIGITAL EQUIPMEN", 5, 'D', 39.75, 25000},
    {"AAPL", "APPLE COMPUTER", 7, 'D', 29.75, 240000},
    {"MSFT", "MICROSOFT CORP", 5, 'D', 77.25, 170000},
    {"GE", "GENERAL ELECTRIC", 5, 'D', 71.5, 280000},
    {"SPXW", "S&P 500 WEEKLY", 5, 'W', 5900.0, 0},
};

uint32_t gSeed = 20261218;
double Random() {  // 0 <= r < 1
  gSeed = gSeed * 1103515245u + 12345u;
  return double((gSeed >> 8) & 0xFFFF) / 65536.0;
}

int DayOfWeek(int y, int m, int d) {  // 0 Sunday
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

int DaysIn(int y, int m) {
  static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : n[m - 1];
}

bool MakeMaster(const std::string& dir) {
  uint8_t bytes[io::metastock::kMasterRecordSize] = {};
  io::metastock::EncodeMasterHeader(io::metastock::MasterHeader{0, 0}, bytes);
  std::FILE* f = std::fopen((dir + "/MASTER").c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  int family = 0;
  if (argc == 4 && std::string(argv[1]) == "-family") family = std::atoi(argv[2]);
  if ((argc != 2 && argc != 4) || family < 0 || family > 2) {
    std::fprintf(stderr, "usage: %s [-family 0|1|2] DIR\n", argv[0]);
    return 2;
  }
  std::string dir = argv[argc - 1];
  if (family == 0 && !MakeMaster(dir)) {
    std::perror(dir.c_str());
    return 1;
  }
  io::SelectFormat(int16_t(family));
  const io::DataFamily& drv = io::SelectedFamily();
  io::DirectoryHandle d = drv.OpenDirectory(dir.c_str());
  if (!d) return 1;
  for (const Example& ex : kExamples) {
    if (family != 0 && ex.period != 'D') continue;
    io::SecurityEntry e;
    std::snprintf(e.symbol, sizeof e.symbol, "%s", ex.symbol);
    std::snprintf(e.name, sizeof e.name, "%s", ex.name);
    e.period = ex.period;
    e.flag = ' ';
    e.fieldCount = uint8_t(ex.fields);
    e.firstDate = e.lastDate = 1230102.0f;
    io::SecurityHandle s = drv.CreateSecurity(d, e);
    if (!s) return 1;
    std::vector<io::QuoteRecord> days;
    double close = 100.0;
    for (int y = 2023; y <= 2026; ++y)
      for (int m = 1; m <= 12; ++m)
        for (int day = 1; day <= DaysIn(y, m); ++day) {
          if (y == 2026 && m == 12 && day > 18) continue;
          int dow = DayOfWeek(y, m, day);
          if (dow == 0 || dow == 6) continue;
          if (ex.period == 'W' && dow != 5) continue;
          double open = close;
          close = close * (1.0 + (Random() - 0.5) * 0.04);
          io::QuoteRecord r;
          r.date = float((y - 1900) * 10000 + m * 100 + day);
          r.open = float(open);
          r.close = float(close);
          r.high = float(std::max(open, close) * (1.0 + Random() * 0.01));
          r.low = float(std::min(open, close) * (1.0 - Random() * 0.01));
          r.volume = float(int(ex.volume * (0.6 + Random() * 0.8)));
          days.push_back(r);
        }
    const double scale = ex.lastClose / close;
    for (io::QuoteRecord& r : days) {
      // Prices in eighths, as the screens quote them.
      auto eighths = [scale](float v) { return float(int(double(v) * scale * 8 + 0.5) / 8.0); };
      r.open = eighths(r.open);
      r.high = std::max({eighths(r.high), eighths(r.open) , eighths(r.close)});
      r.low = std::min({eighths(r.low), eighths(r.open), eighths(r.close)});
      r.close = eighths(r.close);
      if (drv.WriteRecord(s, r) <= 0) return 1;
    }
    if (drv.CloseSecurity(s) != 0) return 1;
  }
  drv.CloseDirectory(d);
  return 0;
}
