// What every fuzz target shares: one input split into several files, a
// private working directory emptied before each input, the program-wide
// state put back to its start, and a pinned clock.
//
// A target runs many inputs in one process (libFuzzer) or one input per
// file of a corpus (the standalone driver); either way no input may see
// what an earlier one left behind, or a finding would not reproduce from
// its own bytes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/indicators.h"
#include "convert/services.h"
#include "convert/translation.h"
#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "platform/dos.h"
#include "platform/kit/kit.h"
#include "platform/serial/serial_port.h"

namespace qrvfuzz {

// Pieces of one input that stand for separate files. A dictionary entry
// (tests/fuzz/files.dict) lets the fuzzer insert it.
constexpr const char* kFileMarker = "|QRVFILE|";

inline std::vector<std::string> SplitFiles(const uint8_t* data, size_t size, size_t maxParts) {
  std::vector<std::string> parts;
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::string marker(kFileMarker);
  size_t from = 0;
  while (parts.size() + 1 < maxParts) {
    size_t at = all.find(marker, from);
    if (at == std::string::npos) break;
    parts.push_back(all.substr(from, at - from));
    from = at + marker.size();
  }
  parts.push_back(all.substr(from));
  return parts;
}

// A directory of this process, made the current one for good; Clear()
// empties it before each input.
class Workspace {
 public:
  Workspace() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qrv-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = tmpl;
    std::filesystem::current_path(path_);
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

  void Clear() const {
    std::error_code ec;
    std::filesystem::current_path(path_, ec);
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
      std::filesystem::remove_all(entry.path(), ec);
  }

  // Writes the bytes as `name` with a fixed modification time, so that a
  // reader that dates a file by it gives the same answer on every run.
  void Write(const std::string& name, const std::string& bytes) const {
    std::string full = path_ + "/" + name;
    std::FILE* f = std::fopen(full.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    struct utimbuf times {};
    times.actime = times.modtime = kFileTime;
    ::utime(full.c_str(), &times);
  }

  static constexpr std::time_t kFileTime = 1766750400;  // 2025-12-26 12:00 UTC

 private:
  std::string path_;
};

// Done once per process: the shipped message file, console text thrown
// away (a fuzzer runs millions of inputs; the sanitizers report on
// standard error), and the clock pinned to a working day after 2000.
inline void InitProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP");
  if (std::getenv("QRV_FUZZ_VERBOSE") == nullptr) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      std::fflush(stdout);
      ::dup2(null, STDOUT_FILENO);
      ::close(null);
    }
  }
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  std::tm pinned{};
  pinned.tm_year = 2026 - 1900;
  pinned.tm_mon = 11;
  pinned.tm_mday = 23;
  pinned.tm_hour = 12;
  static dos::DateTime now = dos::FromTime(::timegm(&pinned));
  dos::SetFakeClock(&now);
}

// The configuration, what the conversion keeps for the program run and the
// run's today and debug flag back at program start.
inline void ResetProgramState() {
  core::ResetConfig();
  convert::ResetConversion();
  core::CurrentRun() = core::RunContext();
  core::SetAbortFlag(false);
}

// What a download adds: a fresh screen (a memory one takes the session's
// terminal and status windows; a headless one, as in a batch run, makes
// status texts console lines), no serial port but the one a target
// installs, and the tick clock pinned to the same count at every input's
// start.
inline void ResetDownloadState(kit::Backend screen = kit::Backend::Memory) {
  kit::Init(screen, 25, 80);
  serial::SetDeviceFactory([](int) { return std::unique_ptr<serial::Device>(); });
  dos::SetFakeTicks(1000);
}

}  // namespace qrvfuzz
