// One data directory worked the way an update run works it, through the
// format driver of one family: list it, open every security listed, read
// its last record and then all of them, append a day, close; create a new
// security and write its first day; then open the directory again and read
// back everything, including what this pass wrote.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/file.h"
#include "io/format_driver.h"

namespace qrvfuzz {

// Records read per security at most: a damaged count may name 32767, and
// reading them all is no more telling than reading a few hundred.
constexpr int kMaxRecordsRead = 400;
constexpr int kMaxListed = 300;

inline void ReadSecurity(const io::DataFamily& drv, io::SecurityHandle s) {
  io::SecurityEntry described;
  drv.DescribeSecurity(s, described);
  io::QuoteRecord r;
  if (drv.SeekRecord(s, -1, io::kSeekEnd) == 0) drv.ReadRecord(s, r);
  drv.TellRecord(s);
  if (drv.SeekRecord(s, 0, io::kSeekSet) == 0)
    for (int n = 0; n < kMaxRecordsRead && drv.ReadRecord(s, r) == 1; ++n) {
    }
}

inline std::vector<std::pair<std::string, int32_t>> ListSecurities(const io::DataFamily& drv,
                                                                   io::DirectoryHandle d) {
  std::vector<std::pair<std::string, int32_t>> listed;
  io::SecurityEntry e;
  for (int n = 0; n < kMaxListed && drv.NextSecurity(d, e) == 1; ++n) {
    listed.emplace_back(std::string(e.symbol, ::strnlen(e.symbol, sizeof e.symbol)), e.locator);
    e = io::SecurityEntry();
  }
  return listed;
}

inline void ExerciseFamily(int16_t type, const std::string& dir) {
  io::SelectFormat(type);
  const io::DataFamily& drv = io::SelectedFamily();
  io::DirectoryHandle d = drv.OpenDirectory(dir.c_str());
  if (d == nullptr) return;

  io::QuoteRecord day;
  day.date = 1261223;
  day.open = 10.5f;
  day.high = 11.25f;
  day.low = 10.125f;
  day.close = 11;
  day.volume = 5400;
  day.openInterest = 3;

  for (const auto& [symbol, locator] : ListSecurities(drv, d)) {
    io::SecurityHandle s = drv.OpenSecurity(d, symbol.c_str(), locator);
    if (s == nullptr) continue;
    ReadSecurity(drv, s);
    if (drv.SeekRecord(s, 0, io::kSeekEnd) == 0) drv.WriteRecord(s, day);
    drv.CloseSecurity(s);
  }

  io::SecurityEntry fresh;
  io::CopyText(fresh.symbol, sizeof fresh.symbol, "NEWSEC");
  io::CopyText(fresh.name, sizeof fresh.name, "NEW SECURITY");
  fresh.period = 'D';
  fresh.fieldCount = 7;
  fresh.directory = d;
  if (io::SecurityHandle s = drv.CreateSecurity(d, fresh)) {
    drv.WriteRecord(s, day);
    drv.CloseSecurity(s);
  }
  drv.CloseDirectory(d);

  d = drv.OpenDirectory(dir.c_str());
  if (d == nullptr) return;
  for (const auto& [symbol, locator] : ListSecurities(drv, d)) {
    io::SecurityHandle s = drv.OpenSecurity(d, symbol.c_str(), locator);
    if (s == nullptr) continue;
    ReadSecurity(drv, s);
    drv.CloseSecurity(s);
  }
  drv.CloseDirectory(d);
}

}  // namespace qrvfuzz
