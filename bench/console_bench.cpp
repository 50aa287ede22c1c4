// Console lines of a batch run without a terminal (cron, a script): the
// lines of one security each that a daily run of 50 directories prints,
// through the run console on the headless kit, timed against writing the
// same lines with stdio. Standard output should go to a file or /dev/null.
//
//   cmake --build build --target bench_console_bench
//   build/bench/bench_console_bench > /dev/null
#include <chrono>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "platform/kit/kit.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr int kLines = 50 * 255 * 4;  // a few lines per security of a large run

}  // namespace

int main() {
  kit::Init(kit::Backend::Headless);
  // The run's console window, as the update opens it.
  kit::OpenWindow(3, 0, 24, 79, kit::kNoBorder, 0x07, 0x07);
  double bestConsole = 1e9, bestStdio = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto a = Clock::now();
    for (int i = 0; i < kLines; ++i) core::ConsolePrint("Processing %-14s %10.3f %10.3f\n", "SYMBOL", 12.5 + i, 13.25);
    std::fflush(stdout);
    auto b = Clock::now();
    for (int i = 0; i < kLines; ++i) std::printf("Processing %-14s %10.3f %10.3f\n", "SYMBOL", 12.5 + i, 13.25);
    std::fflush(stdout);
    auto c = Clock::now();
    bestConsole = std::min(bestConsole, Seconds(a, b));
    bestStdio = std::min(bestStdio, Seconds(b, c));
  }
  kit::Shutdown();
  std::fprintf(stderr, "%d console lines, headless: %.4f s (best of 5)\n", kLines, bestConsole);
  std::fprintf(stderr, "the same lines through printf:  %.4f s\n", bestStdio);
  std::fprintf(stderr, "ratio:                          %.2f\n", bestConsole / bestStdio);
  return 0;
}
