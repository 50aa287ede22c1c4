// Helpers of the update-run tests: data directories of every family built
// through the data-file layer, converted quote files, a run of the program's
// update run in the test's own process (a stop that would end the program
// is caught and its code kept instead), and snapshots of a directory's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/update_run.h"
#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "core/program_end.h"
#include "io/format_driver.h"
#include "io/symbol_index.h"
#include "platform/dos.h"
#include "platform/kit/kit.h"
#include "support/temp_dir.h"
#include "update/run_state.h"

namespace updatetest {

namespace fs = std::filesystem;

// The code of the last run that ended the program; -1 for none.
inline int gEndCode = -1;

// One update run, as the program's top runs it: a run that ends the
// program gives the code it ends with, which gEndCode keeps too.
inline int16_t RunToItsEnd(int argc, char** argv) {
  try {
    return app::UpdateRun(argc, argv);
  } catch (const core::ProgramEnd& end) {
    gEndCode = end.exitCode;
    return int16_t(end.exitCode);
  }
}

// A day of a test security: date value and close; the other prices follow
// the close, the volume is given.
inline io::QuoteRecord Day(float date, float close, float volume = 1000) {
  io::QuoteRecord r;
  r.date = date;
  r.close = close;
  r.high = close + 0.5f;
  r.low = close - 0.5f;
  r.open = close;
  r.volume = volume;
  return r;
}

// `count` weekdays of history ending on 2026-12-18 (a Friday), closes from
// `first` rising by `step`.
inline std::vector<io::QuoteRecord> History(int count, float first = 10, float step = 0, float volume = 1000) {
  std::vector<int> dates;
  int y = 2026, m = 12, d = 18;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int dow = 5;  // Friday
  while (int(dates.size()) < count) {
    if (dow != 0 && dow != 6) dates.push_back((y - 1900) * 10000 + m * 100 + d);
    dow = (dow + 6) % 7;
    if (--d == 0) {
      if (--m == 0) {
        m = 12;
        --y;
      }
      d = days[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
    }
  }
  std::vector<io::QuoteRecord> out;
  for (size_t i = dates.size(); i-- > 0;)
    out.push_back(Day(float(dates[i]), first + step * float(out.size()), volume));
  return out;
}

struct TestSecurity {
  std::string symbol;
  std::string name;
  int fields = 5;
  char period = 'D';
  std::vector<io::QuoteRecord> days;
};

// Makes a data directory of the configured family (DATA_FORMAT) holding the
// securities. TT securities take price code 2 (two decimals).
inline void MakeDirectory(const std::string& path, int family, const std::vector<TestSecurity>& securities) {
  fs::create_directories(path);
  if (family == 0) {
    std::FILE* f = std::fopen((path + "/MASTER").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::vector<char> zero(53, 0);
    std::fwrite(zero.data(), 1, zero.size(), f);
    std::fclose(f);
  }
  io::SelectFormat(int16_t(family));
  const io::DataFamily& drv = io::SelectedFamily();
  io::DirectoryHandle d = drv.OpenDirectory(path.c_str());
  ASSERT_NE(nullptr, d);
  for (const TestSecurity& t : securities) {
    io::SecurityEntry e;
    std::snprintf(e.symbol, sizeof e.symbol, "%s", t.symbol.c_str());
    std::snprintf(e.name, sizeof e.name, "%s", t.name.c_str());
    e.period = t.period;
    e.flag = ' ';
    e.fieldCount = uint8_t(t.fields);
    e.firstDate = e.lastDate = t.days.empty() ? 0 : t.days.front().date;
    io::SecurityHandle s = drv.CreateSecurity(d, e);
    ASSERT_NE(nullptr, s) << t.symbol;
    for (const io::QuoteRecord& r : t.days) ASSERT_GT(drv.WriteRecord(s, r), 0);
    ASSERT_EQ(0, drv.CloseSecurity(s));
  }
  drv.CloseDirectory(d);
  io::SelectFormat(core::gConfig.dataFormat);
}

// Every record of a security, read through the data-file layer.
inline std::vector<io::QuoteRecord> ReadSecurity(const std::string& path, const std::string& symbol,
                                                 io::SecurityEntry* entry = nullptr) {
  std::vector<io::QuoteRecord> out;
  const io::DataFamily& drv = io::SelectedFamily();
  io::DirectoryHandle d = drv.OpenDirectory(path.c_str());
  if (!d) return out;
  io::SecurityHandle s = drv.OpenSecurity(d, symbol.c_str(), 0);
  if (s) {
    if (entry) drv.DescribeSecurity(s, *entry);
    drv.SeekRecord(s, 0, io::kSeekSet);
    io::QuoteRecord r;
    while (drv.ReadRecord(s, r) == 1) out.push_back(r);
    drv.CloseSecurity(s);
  }
  drv.CloseDirectory(d);
  return out;
}

// The bytes of every file under a directory, by relative name.
inline std::map<std::string, std::string> Snapshot(const std::string& path) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(path))
    if (e.is_regular_file())
      out[fs::relative(e.path(), path).string()] = testsupport::TempDir::ReadFile(e.path().string());
  return out;
}

// A format 3 line as the conversion writes it: symbol, date, open, high,
// low, close, volume, open interest.
inline std::string Line3(const std::string& symbol, int date, float open, float high, float low, float close,
                         float volume) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s,%d,%.3f,%.3f,%.3f,%.3f,%.0f,0\r\n", symbol.c_str(), date, double(open),
                double(high), double(low), double(close), double(volume));
  return buf;
}
inline std::string Line3(const std::string& symbol, const io::QuoteRecord& r) {
  return Line3(symbol, int(r.date), r.open, r.high, r.low, r.close, r.volume);
}

// The files under `path` (or the file itself) that this process holds open,
// as the system lists its descriptors.
inline std::vector<std::string> FilesLeftOpen(const std::string& path) {
  std::vector<std::string> open;
  const std::string under = fs::weakly_canonical(path).string();
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (!ec && target.compare(0, under.size(), under) == 0) open.push_back(target);
  }
  return open;
}

class Args {
 public:
  explicit Args(std::vector<std::string> args) : text_(std::move(args)) {
    text_.insert(text_.begin(), "qrv");
    for (std::string& s : text_) ptrs_.push_back(s.data());
    ptrs_.push_back(nullptr);
  }
  int argc() const { return int(text_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> ptrs_;
};

// A test in its own current directory, on 24 December 2026, with the
// program's message file and the configuration as at program start.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP");
    core::ResetConfig();
    convert::ResetConversion();
    core::CurrentRun() = core::RunContext();
    dir_.Enter();
    gEndCode = -1;
    dos::DateTime now{};
    now.year = 2026;
    now.month = 12;
    now.day = 24;
    now.hour = 10;
    dos::SetFakeClock(&now);
  }
  void TearDown() override {
    if (kit::IsUp()) kit::Shutdown();
    dos::SetFakeClock(nullptr);
    core::ResetConfig();
    convert::ResetConversion();
    core::CurrentRun() = core::RunContext();
    io::CloseSymbolIndex();
  }

  void UseDirectories(int family, const std::vector<std::string>& dirs) {
    core::gConfig.dataFormat = int16_t(family);
    for (size_t i = 0; i < dirs.size(); ++i)
      std::snprintf(core::gConfig.dataDir[i], sizeof core::gConfig.dataDir[i], "%s", dirs[i].c_str());
    io::SelectFormat(int16_t(family));
  }

  // One run with the options; what the run console printed (the kit is
  // down or in memory, so console lines also reach standard output).
  int16_t Run(std::vector<std::string> args, std::string* out = nullptr) {
    Args a(std::move(args));
    testing::internal::CaptureStdout();
    int16_t result = RunToItsEnd(a.argc(), a.argv());
    std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return result;
  }

  testsupport::TempDir dir_;
};

}  // namespace updatetest
