#include "platform/dos.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace dos {
namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EqualCaseBlind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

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
    if (!*s || UpperAscii(*p) != UpperAscii(*s)) return false;
    ++p;
    ++s;
  }
  return *s == '\0';
}

std::atomic<int64_t> gFakeTicks{-1};
bool gFakeClockSet = false;
DateTime gFakeClock;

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
  return MatchPart(pb.c_str(), nb.c_str()) && MatchPart(pe.c_str(), ne.c_str());
}

std::vector<std::string> FindFiles(const std::string& pattern) {
  std::vector<std::string> names;
  const std::string dir = DirectoryPart(pattern);
  const std::string wanted = FileNamePart(pattern);
  if (wanted.empty()) return names;
  const bool wild = wanted.find_first_of("*?") != std::string::npos;
  if (!wild) {
    std::string found = FindExisting(dir, wanted);
    if (!found.empty()) {
      FileStatus st = StatFile(found);
      if (st.exists && !st.isDirectory) names.push_back(FileNamePart(found));
    }
    return names;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!WildcardMatch(wanted, n)) continue;
    FileStatus st = StatFile(JoinPath(dir, n));
    if (st.exists && !st.isDirectory) names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string FindExisting(const std::string& dir, const std::string& name) {
  if (name.empty()) return std::string();
  std::string direct = JoinPath(dir, name);
  struct stat st;
  if (::stat(direct.c_str(), &st) == 0) return direct;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::vector<std::string> hits;
  while (dirent* e = readdir(d)) {
    if (EqualCaseBlind(e->d_name, name)) hits.push_back(e->d_name);
  }
  closedir(d);
  if (hits.empty()) return std::string();
  std::sort(hits.begin(), hits.end());  // reproducible when several cases exist
  return JoinPath(dir, hits.front());
}

FileStatus StatFile(const std::string& path) {
  FileStatus fs;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fs;
  fs.exists = true;
  fs.isDirectory = S_ISDIR(st.st_mode);
  fs.isRegular = S_ISREG(st.st_mode);
  fs.size = st.st_size;
  fs.modified = st.st_mtime;
  return fs;
}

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
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  DateTime dt = FromTime(t);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  dt.hundredths = int((ms % 1000) / 10);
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
  return uint32_t(int64_t(seconds * kTicksPerSecond));
}

void SetFakeTicks(int64_t ticks) { gFakeTicks.store(ticks < 0 ? -1 : ticks); }

void AdvanceFakeTicks(uint32_t ticks) {
  int64_t cur = gFakeTicks.load();
  if (cur >= 0) gFakeTicks.store(cur + ticks);
}

void IdleTick() {
  if (gFakeTicks.load() >= 0) {
    AdvanceFakeTicks(1);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(55));
}

void Bell() {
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
  if (target <= rl.rlim_cur) return false;
  rl.rlim_cur = target;
  return setrlimit(RLIMIT_NOFILE, &rl) == 0 && target >= rlim_t(wanted);
}

std::string ErrorText(int err) {
  char buf[256];
  buf[0] = '\0';
#if (_POSIX_C_SOURCE >= 200112L) && !_GNU_SOURCE
  strerror_r(err, buf, sizeof buf);
  return buf;
#else
  return strerror_r(err, buf, sizeof buf);
#endif
}

}  // namespace dos
