// The conversion of a capture of 21,499 quotes that already come in ticker
// order (one below the quote table's capacity), timed against the system's
// `LC_ALL=C sort` of the same lines. For contrast it also times a sort of
// the same index with the first element of every range as pivot, which is
// what goes quadratic on such input.
//
//   cmake --build build --target bench_convert_sort_bench
//   build/bench/bench_convert_sort_bench [--profile] [work directory [rounds]]
//
// The machine may be busy: each side's best of `rounds` (21) is taken,
// the two interleaved. --profile converts 100 times (or `rounds`) and
// nothing else, for perf record or, once, for callgrind.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/capture.h"
#include "convert/convert_captures.h"
#include "convert/driver.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "convert/sort_records.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "platform/kit/kit.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string Symbol(int i) {
  std::string s(4, 'A');
  for (int k = 3; k >= 0; --k, i /= 26) s[size_t(k)] = char('A' + i % 26);
  return s;
}

std::string Row(const std::string& symbol, int volume) {
  char line[128];
  std::snprintf(line, sizeof line, " %-8s%10d%10s%10s%10s%10s", symbol.c_str(), volume, "62", "60", "61", "+0.25");
  std::string s = line;
  s.resize(62, ' ');
  return s + "11/27";
}

long gCompares = 0;
std::vector<convert::CapturedQuote> gQuotes;

int CompareByIndex(const void* a, const void* b) {
  ++gCompares;
  int32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return convert::CompareQuotes(gQuotes[size_t(x)], gQuotes[size_t(y)]);
}

// The record sort as first designed: first element as pivot, no guard.
void FirstPivotSort(int32_t* v, long lo, long hi) {
  long i = lo + 1, j = hi;
  for (;;) {
    while (i < hi && CompareByIndex(&v[i], &v[lo]) <= 0) ++i;
    while (j >= i && CompareByIndex(&v[j], &v[lo]) >= 0) --j;
    if (i < j) {
      std::swap(v[i], v[j]);
      ++i;
      --j;
      continue;
    }
    break;
  }
  std::swap(v[j], v[lo]);
  if (j - lo > 1) FirstPivotSort(v, lo, j - 1);
  if (hi - j > 1) FirstPivotSort(v, j + 1, hi);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = convert::kQuoteTableCapacity - 1;
  bool profile = argc > 1 && std::strcmp(argv[1], "--profile") == 0;
  if (profile) {
    --argc;
    ++argv;
  }
  std::filesystem::path work = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "qrv-sort-bench";
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);

  {
    std::ofstream capture("ORDERED.CIS", std::ios::binary);
    capture << " Ticker   Volume      High       Low      Last     Change    Update\r\n";
    for (int i = 0; i < n; ++i) capture << Row(Symbol(i), 1000 + i) << "\r\n";
  }
  const std::vector<std::string> places = core::MessageFileCandidates(argv[0]);
  core::LoadMessageFile(places.empty() ? std::string() : places.front());
  // A batch run without a terminal, as from cron: the kit is headless and
  // the console lines go to standard output, here /dev/null, so the figures
  // are the conversion's and not the terminal's.
  kit::Init(kit::Backend::Headless);
  core::gConfig.asciiOutputFormat = 2;
  std::fflush(stdout);
  const int savedStdout = ::dup(STDOUT_FILENO);
  const int devNull = ::open("/dev/null", O_WRONLY);
  ::dup2(devNull, STDOUT_FILENO);

  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : profile ? 100 : 21;
  double convert = 1e9, system = 1e9;
  for (int round = 0; round < rounds; ++round) {
    std::string output;
    core::RunContext run;
    auto t0 = Clock::now();
    int16_t status = convert::ConvertCaptures("ORDERED.CIS", output, run);
    auto t1 = Clock::now();
    if (status != 0) {
      std::fprintf(stderr, "conversion failed: %d\n", status);
      return 1;
    }
    convert = std::min(convert, Seconds(t0, t1));
    if (profile) continue;

    auto t2 = Clock::now();
    int rc = std::system("LC_ALL=C sort ORDERED.CIS > SORTED.TXT");
    auto t3 = Clock::now();
    if (rc != 0) {
      std::fprintf(stderr, "sort failed\n");
      return 1;
    }
    system = std::min(system, Seconds(t2, t3));
  }
  kit::Shutdown();
  std::fflush(stdout);
  ::dup2(savedStdout, STDOUT_FILENO);
  ::close(savedStdout);
  ::close(devNull);
  if (profile) {
    std::printf("ConvertCaptures (read, sort, write): %.4f s (best of %d)\n", convert, rounds);
    return 0;
  }

  // The index sorts alone: the record sort against the first-pivot one.
  gQuotes.clear();
  for (int i = 0; i < n; ++i) {
    convert::CapturedQuote q;
    std::snprintf(q.symbol, sizeof q.symbol, "%s", Symbol(i).c_str());
    q.date = 0x921127;
    q.volume = float(1000 + i);
    gQuotes.push_back(q);
  }
  std::vector<int32_t> index(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) index[size_t(i)] = i;
  gCompares = 0;
  auto s0 = Clock::now();
  convert::SortRecords(index.data(), n, 4, CompareByIndex);
  auto s1 = Clock::now();
  long ours = gCompares;
  for (int i = 0; i < n; ++i) index[size_t(i)] = i;
  gCompares = 0;
  auto s2 = Clock::now();
  FirstPivotSort(index.data(), 0, n - 1);
  auto s3 = Clock::now();
  long first = gCompares;

  std::printf("quotes in ticker order:            %d\n", n);
  std::printf("ConvertCaptures (read, sort, write): %.4f s (best of %d)\n", convert, rounds);
  std::printf("LC_ALL=C sort of the same lines:     %.4f s (best of %d)\n", system, rounds);
  std::printf("ratio conversion / sort:             %.2f\n", convert / system);
  std::printf("SortRecords on the index:            %.4f s, %ld comparisons\n", Seconds(s0, s1), ours);
  std::printf("first-pivot quicksort on the index:  %.4f s, %ld comparisons\n", Seconds(s2, s3), first);
  return 0;
}
