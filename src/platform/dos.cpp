/*
 * Splits and joins path names, looks files up without regard to case, and serves the clocks and a
 * few process services. File lookups and the date go through platform::CurrentEnv(), so an
 * installed Env serves them too. FindFiles divides a pattern into folder and last component, then
 * hands a plain name to FindExisting or filters a folder listing through WildcardMatch. Failures
 * travel in errno, which is read before another Env call can replace it. The date and the ticks
 * are pinned separately: the file-level variables hold the pinned values, and while the ticks are
 * pinned IdleTick moves them instead of sleeping.
 */
#include "platform/dos.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/env.h"
#include "platform/text.h"

namespace dos {
namespace {

// Splits a name at its last dot ("A.B.C" -> "A.B", "C"); a leading dot is
// part of the base name.
void SplitName(const std::string& name, std::string& base, std::string& ext, bool& hasDot) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    base = name;
    ext.clear();
    hasDot = false;
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
    // The flag tells "A." from "A": both have an empty extension, but only the first has a dot,
    // which matters to DefaultExtension and WildcardMatch.
    hasDot = true;
  }
}

// One part (base or extension) against its pattern: '*' matches the rest of
// the part (and anything in between, as the long names here need), '?' one
// character or nothing at the part's end.
bool MatchPart(const char* p, const char* s) {
  while (*p) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;
      // Tries the rest of the pattern at each position of the name, its end included: "*A" against
      // "BANA" fails at "BANA", "ANA" and "NA", then matches at the last "A".
      for (const char* t = s; ; ++t) {
        if (MatchPart(p, t)) return true;
        if (!*t) return false;
      }
    }
    if (*p == '?') {
      ++p;
      if (*s) ++s;
      continue;
    }
    if (!*s || platform::UpperAscii(*p) != platform::UpperAscii(*s)) return false;
    ++p;
    ++s;
  }
  // Characters left over in the name mean no match, so an empty extension pattern accepts only an
  // empty extension.
  return *s == '\0';
}

// -1 means the real clock; zero or more is the pinned tick count.
std::atomic<int64_t> gFakeTicks{-1};
// Plain variables without a lock, so a pin has to be in place before other threads call Now().
bool gFakeClockSet = false;
DateTime gFakeClock;

// The start is fixed at the first call, and later calls return the same point.
std::chrono::steady_clock::time_point StartTime() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BaseName(const std::string& path) {
  std::string base, ext;
  bool dot;
  SplitName(FileNamePart(path), base, ext, dot);
  return base;
}

std::string Extension(const std::string& path) {
  std::string base, ext;
  bool dot;
  SplitName(FileNamePart(path), base, ext, dot);
  return ext;
}

std::string DefaultExtension(const std::string& path, const std::string& ext) {
  std::string base, have;
  bool dot;
  SplitName(FileNamePart(path), base, have, dot);
  if (dot || path.empty()) return path;
  std::string e = ext;
  // Accepts the extension with or without its dot: "Q/A" becomes "Q/A.CAP" from either "CAP" or
  // ".CAP".
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  return path + "." + e;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*" || pattern == "*.*") return true;
  std::string pb, pe, nb, ne;
  bool pdot, ndot;
  SplitName(pattern, pb, pe, pdot);
  SplitName(name, nb, ne, ndot);
  if (!pdot) {
    // A pattern without extension matches names without one; a pattern
    // ending in '*' reaches across dots as a DOS user would expect.
    if (!pb.empty() && pb.back() == '*') return MatchPart(pb.c_str(), name.c_str());
    return !ndot && MatchPart(pb.c_str(), nb.c_str());
  }
  // Base and extension are matched apart, so "A.*" also takes a plain "A", whose empty extension
  // satisfies '*'.
  return MatchPart(pb.c_str(), nb.c_str()) && MatchPart(pe.c_str(), ne.c_str());
}

namespace {

// A failure that means "nothing there" rather than "could not look".
bool Absent(int err) { return err == ENOENT || err == ENOTDIR; }

}  // namespace

std::vector<std::string> FindFiles(const std::string& pattern, int* error) {
  std::vector<std::string> names;
  int failed = 0;
  if (error) *error = 0;
  const std::string dir = DirectoryPart(pattern);
  const std::string wanted = FileNamePart(pattern);
  if (wanted.empty()) return names;
  platform::Env& env = platform::CurrentEnv();
  platform::PathInfo info;
  const bool wild = wanted.find_first_of("*?") != std::string::npos;
  if (!wild) {
    std::string found = FindExisting(dir, wanted);
    if (found.empty()) {
      // Looked up again for the reason: FindExisting only says "not found".
      if (!env.Stat(JoinPath(dir, wanted), info) && !Absent(errno)) failed = errno;
    } else if (!env.Stat(found, info)) {
      if (!Absent(errno)) failed = errno;
    } else if (info.type != platform::PathInfo::Type::kDirectory) {
      names.push_back(FileNamePart(found));
    }
    if (error) *error = failed;
    return names;
  }
  std::vector<std::string> all;
  if (!env.ListDirectory(dir, all)) {
    if (error && !Absent(errno)) *error = errno;
    return names;
  }
  for (const std::string& n : all) {
    if (!WildcardMatch(wanted, n)) continue;
    if (!env.Stat(JoinPath(dir, n), info)) {
      // A name that vanished since the listing is skipped silently. For other failures the first
      // reason is kept and the search goes on, so the caller can get both names and an error.
      if (!Absent(errno) && failed == 0) failed = errno;
      continue;
    }
    if (info.type != platform::PathInfo::Type::kDirectory) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  if (error) *error = failed;
  return names;
}

std::string FindExisting(const std::string& dir, const std::string& name, int* error) {
  if (error) *error = 0;
  if (name.empty()) return std::string();
  platform::Env& env = platform::CurrentEnv();
  std::string direct = JoinPath(dir, name);
  platform::PathInfo info;
  // The exact spelling wins without listing the folder, even when other cases of the name exist.
  if (env.Stat(direct, info)) return direct;
  // Saved now, because ListDirectory may overwrite errno.
  int statError = Absent(errno) ? 0 : errno;
  std::vector<std::string> all;
  if (!env.ListDirectory(dir, all)) {
    // When the folder itself is absent, the reason from the direct lookup stands, or 0 if that
    // also found nothing.
    if (error) *error = Absent(errno) ? statError : errno;
    return std::string();
  }
  std::vector<std::string> hits;
  for (const std::string& n : all)
    if (platform::EqualNoCase(n, name)) hits.push_back(n);
  if (hits.empty()) return std::string();
  std::sort(hits.begin(), hits.end());  // reproducible when several cases exist
  return JoinPath(dir, hits.front());
}

FileStatus StatFile(const std::string& path) {
  FileStatus fs;
  platform::PathInfo info;
  // Whatever the reason for the failure, the caller gets the defaults, with exists false.
  if (!platform::CurrentEnv().Stat(path, info)) return fs;
  fs.exists = true;
  fs.isDirectory = info.type == platform::PathInfo::Type::kDirectory;
  fs.isRegular = info.type == platform::PathInfo::Type::kRegular;
  fs.size = info.size;
  fs.modified = static_cast<std::time_t>(info.modifiedNs / 1000000000);
  return fs;
}

// Shifts the C library's counts: 31 December 1999 arrives as year 99, month 11, day of year 364
// and leaves as 1999, 12, 365. Hundredths stay 0, since a time_t is taken as whole seconds.
DateTime FromTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  DateTime dt;
  dt.year = tm.tm_year + 1900;
  dt.month = tm.tm_mon + 1;
  dt.day = tm.tm_mday;
  dt.hour = tm.tm_hour;
  dt.minute = tm.tm_min;
  dt.second = tm.tm_sec;
  dt.dayOfWeek = tm.tm_wday;
  dt.dayOfYear = tm.tm_yday + 1;
  return dt;
}

DateTime Now() {
  if (gFakeClockSet) return gFakeClock;
  const int64_t ns = platform::CurrentEnv().NowNs();
  int64_t seconds = ns / 1000000000;
  int64_t rest = ns % 1000000000;
  // Division truncates toward zero, so a time before the epoch leaves a negative rest: -1 ns
  // becomes second -1 with 999999999 ns, giving hundredths 99.
  if (rest < 0) {
    --seconds;
    rest += 1000000000;
  }
  DateTime dt = FromTime(static_cast<std::time_t>(seconds));
  dt.hundredths = int(rest / 10000000);
  return dt;
}

void SetFakeClock(const DateTime* fixed) {
  if (fixed) {
    gFakeClock = *fixed;
    gFakeClockSet = true;
  } else {
    gFakeClockSet = false;
  }
}

uint32_t ClockTicks() {
  int64_t fake = gFakeTicks.load();
  if (fake >= 0) return uint32_t(fake);
  auto elapsed = std::chrono::steady_clock::now() - StartTime();
  double seconds = std::chrono::duration<double>(elapsed).count();
  // Ten seconds give 182 ticks. Going through int64_t makes a large count wrap modulo 2^32, which
  // the unsigned subtraction in TickTimer tolerates.
  return uint32_t(int64_t(seconds * kTicksPerSecond));
}

void SetFakeTicks(int64_t ticks) { gFakeTicks.store(ticks < 0 ? -1 : ticks); }

void AdvanceFakeTicks(uint32_t ticks) {
  int64_t cur = gFakeTicks.load();
  // Does nothing while the real clock is in use.
  if (cur >= 0) gFakeTicks.store(cur + ticks);
}

// With pinned ticks each call counts as one tick, so a loop waiting on a TickTimer still ends,
// without real time passing.
void IdleTick() {
  if (gFakeTicks.load() >= 0) {
    AdvanceFakeTicks(1);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(55));
}

void Bell() {
  // Output redirected to a file or pipe gets no stray BEL byte.
  if (isatty(STDOUT_FILENO)) {
    ssize_t n = ::write(STDOUT_FILENO, "\a", 1);
    (void)n;
  }
}

bool RaiseOpenFileLimit(int wanted) {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
  if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= rlim_t(wanted)) return true;
  // As far as the hard limit lets us: a run that can hold some more files
  // is better off than one left at a low soft limit.
  rlim_t target = rlim_t(wanted);
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < target) target = rl.rlim_max;
  // The soft limit already stands at the hard limit, so there is nothing to raise.
  if (target <= rl.rlim_cur) return false;
  rl.rlim_cur = target;
  // With wanted 4096, a soft limit of 1024 and a hard limit of 2048, the limit rises to 2048 and
  // the result is still false.
  return setrlimit(RLIMIT_NOFILE, &rl) == 0 && target >= rlim_t(wanted);
}

std::string ErrorText(int err) {
  char buf[256];
  buf[0] = '\0';
#if (_POSIX_C_SOURCE >= 200112L) && !_GNU_SOURCE
  strerror_r(err, buf, sizeof buf);
  return buf;
#else
  // This variant returns the text's address, which need not be buf, so the returned pointer is
  // what must be used.
  return strerror_r(err, buf, sizeof buf);
#endif
}

}  // namespace dos
