// Importing CSV downloads into an empty data directory, against
// `LC_ALL=C sort` of the same bytes in the same run.
//
//   bench_csv_import_bench [-q QRV] [-w WORK] [-r ROUNDS] [-n FILES] [-d DAYS] [-k]
//
// Writes FILES (250) Yahoo-style downloads of DAYS (2,500) weekdays each
// under WORK (default $TMPDIR/qrv-csv-bench), with qrv.cnf (DATA_DIR = DATA,
// NEW_SECURITY_DIR = 1) and the shipped YAHOO.FMT. Each round runs, in
// alternating order, `qrv -f YAHOO -a *.CSV` into an emptied DATA (and no
// symbol index: every security is new) and `sort -o /dev/null` over the
// same files with LC_ALL=C, each as a child with standard output to a log,
// and measures its wall time and peak resident memory. Prints every round,
// then the best and median of each side, their ratio and qrv's peak
// memory. The first qrv round's exit code must be 0 and DATA must hold one
// data file per download, or the bench ends with 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Measure {
  double seconds = 0;
  long maxrssKb = 0;
  int exitCode = -1;
};

Measure RunChild(const std::string& dir, const std::vector<std::string>& args, const std::string& log,
                 bool cLocale) {
  Measure m;
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child < 0) return m;
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(127);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (cLocale) ::setenv("LC_ALL", "C", 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.maxrssKb = usage.ru_maxrss;
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

// One download: a header line, then the weekdays from 2 January 2015 on,
// oldest first, as the sites write them.
void WriteDownload(const fs::path& path, int days, std::mt19937& random) {
  std::string text = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  text.reserve(size_t(days) * 64);
  int y = 2015, m = 1, d = 2, weekday = 5;  // 2 January 2015 was a Friday
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  double close = 20 + random() % 200;
  std::uniform_real_distribution<double> step(-0.02, 0.02);
  for (int written = 0; written < days;) {
    if (weekday <= 5) {
      double open = close * (1 + step(random) / 2);
      close = std::max(1.0, close * (1 + step(random)));
      double high = std::max(open, close) * (1 + std::abs(step(random)) / 2);
      double low = std::min(open, close) * (1 - std::abs(step(random)) / 2);
      char line[160];
      std::snprintf(line, sizeof line, "%04d-%02d-%02d,%.6f,%.6f,%.6f,%.6f,%.6f,%u\n", y, m, d, open, high, low,
                    close, close * 0.98, unsigned(100000 + random() % 9000000));
      text += line;
      ++written;
    }
    weekday = weekday % 7 + 1;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (++d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  std::ofstream(path, std::ios::binary) << text;
}

double Best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string qrv = "build/qrv";
  const char* tmp = std::getenv("TMPDIR");
  std::string work = std::string(tmp ? tmp : "/tmp") + "/qrv-csv-bench";
  int rounds = 5, files = 250, days = 2500;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "-q") qrv = value();
    else if (a == "-w") work = value();
    else if (a == "-r") rounds = std::atoi(value().c_str());
    else if (a == "-n") files = std::atoi(value().c_str());
    else if (a == "-d") days = std::atoi(value().c_str());
    else if (a == "-k") keep = true;
    else {
      std::fprintf(stderr, "usage: %s [-q QRV] [-w WORK] [-r ROUNDS] [-n FILES] [-d DAYS] [-k]\n", argv[0]);
      return 2;
    }
  }
  if (rounds < 1 || files < 1 || days < 1) return 2;
  qrv = fs::absolute(qrv).string();
  fs::remove_all(work);
  fs::create_directories(fs::path(work) / "DATA");
  std::mt19937 random(20240102);
  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "S%03d.CSV", i + 1);
    WriteDownload(fs::path(work) / name, days, random);
    names.push_back(name);
  }
  fs::copy_file(fs::path(QRV_SOURCE_DIR) / "data" / "YAHOO.FMT", fs::path(work) / "YAHOO.FMT");
  fs::copy_file(fs::path(QRV_SOURCE_DIR) / "data" / "QRV.HLP", fs::path(work) / "QRV.HLP");
  std::ofstream(fs::path(work) / "qrv.cnf", std::ios::binary) << "DATA_DIR = DATA\r\nNEW_SECURITY_DIR = 1\r\n";
  uintmax_t bytes = 0;
  for (const std::string& n : names) bytes += fs::file_size(fs::path(work) / n);
  std::printf("%d files of %d days (%d lines, %.1f MB) in %s\n", files, days, files * days, double(bytes) / 1e6,
              work.c_str());

  std::vector<std::string> sortArgs = {"sort", "-o", "/dev/null"};
  sortArgs.insert(sortArgs.end(), names.begin(), names.end());
  const std::vector<std::string> qrvArgs = {qrv, "-f", "YAHOO", "-a", "*.CSV"};
  auto emptyData = [&] {
    for (const auto& e : fs::directory_iterator(fs::path(work) / "DATA")) fs::remove_all(e.path());
    for (const char* f : {"QRVSYM1.IX", "QRVSYM1.DB", "qrv.rpt"}) fs::remove(fs::path(work) / f);
  };
  std::vector<double> qrvTimes, sortTimes;
  long qrvPeak = 0, sortPeak = 0;
  const std::string log = (fs::path(work) / "qrv.log").string();
  for (int r = 0; r < rounds; ++r) {
    for (int side = 0; side < 2; ++side) {
      const bool qrvSide = (side == 0) == (r % 2 == 0);
      if (qrvSide) {
        emptyData();
        Measure m = RunChild(work, qrvArgs, log, false);
        if (r == 0 || r == 1) {
          size_t dataFiles = 0;
          for (const auto& e : fs::directory_iterator(fs::path(work) / "DATA"))
            dataFiles += e.path().extension() == ".DAT" || e.path().extension() == ".MWD";
          if (m.exitCode != 0 || dataFiles != size_t(files)) {
            std::fprintf(stderr, "qrv ended with %d and left %zu data files (see %s)\n", m.exitCode, dataFiles,
                         log.c_str());
            return 1;
          }
        }
        qrvTimes.push_back(m.seconds);
        qrvPeak = std::max(qrvPeak, m.maxrssKb);
        std::printf("round %d qrv  %.3f s  %ld KB\n", r + 1, m.seconds, m.maxrssKb);
      } else {
        Measure m = RunChild(work, sortArgs, "/dev/null", true);
        sortTimes.push_back(m.seconds);
        sortPeak = std::max(sortPeak, m.maxrssKb);
        std::printf("round %d sort %.3f s  %ld KB\n", r + 1, m.seconds, m.maxrssKb);
      }
    }
  }
  std::printf("qrv:  best %.3f s, median %.3f s, peak %.1f MB\n", Best(qrvTimes), Median(qrvTimes),
              double(qrvPeak) / 1024);
  std::printf("sort: best %.3f s, median %.3f s, peak %.1f MB\n", Best(sortTimes), Median(sortTimes),
              double(sortPeak) / 1024);
  std::printf("qrv / sort: %.2f (best), %.2f (median)\n", Best(qrvTimes) / Best(sortTimes),
              Median(qrvTimes) / Median(sortTimes));
  if (!keep) fs::remove_all(work);
  return 0;
}
