// DOS services on POSIX: path helpers, case-blind wildcard search, file
// status, the wall clock and the 18.2 Hz tick clock, the bell, and the
// process's open-file limit.
//
// Paths use '/' and are used as the caller gave them; only the last
// component is ever matched without regard to case. Every function here is
// stateless except the clocks, which a test may pin (SetFakeClock,
// SetFakeTicks) so that dates and time-outs are reproducible.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace dos {

// The directory part of a path, with its trailing '/', or "" when the path
// names a file in the current directory ("quotes/*.CAP" -> "quotes/").
std::string DirectoryPart(const std::string& path);
// The last component without its extension ("quotes/921127.CIS" -> "921127").
std::string BaseName(const std::string& path);
// The extension of the last component without the dot, or "".
std::string Extension(const std::string& path);
// The path with ".ext" added when its last component has no extension.
std::string DefaultExtension(const std::string& path, const std::string& ext);
// The last component ("quotes/921127.CIS" -> "921127.CIS").
std::string FileNamePart(const std::string& path);

// DOS wildcard match of one name, case-blind: '*' runs to the end of the
// base name or extension, '?' is one character (or none at the end of a
// part); "*.*" and "*" match every name, "*." only names without extension.
bool WildcardMatch(const std::string& pattern, const std::string& name);
// Files (anything but directories, as DOS listed them) matching the
// pattern's last component inside its directory part, as bare names sorted
// by byte value; whoever opens one checks it is a plain file. A pattern without wildcards
// names one file, found whatever its case. Empty when nothing matches or
// the directory cannot be read; `error`, when given, tells the two apart:
// 0, or the system's reason why the directory or a name in it could not
// be read (a directory that is not there is no error: nothing matches).
std::vector<std::string> FindFiles(const std::string& pattern, int* error = nullptr);
// The full path of the file `name` inside `dir` ("" = current directory),
// trying the name as given first and then any case; "" when absent.
// `error`, when given, tells "absent" from "could not look": 0, or the
// system's reason the folder could not be listed (or the name looked up).
std::string FindExisting(const std::string& dir, const std::string& name, int* error = nullptr);
// Joins a directory (with or without its trailing '/') and a name.
std::string JoinPath(const std::string& dir, const std::string& name);

struct FileStatus {
  bool exists = false;
  bool isDirectory = false;
  bool isRegular = false;  // a plain file (not a directory, FIFO or device)
  int64_t size = 0;
  std::time_t modified = 0;
};
FileStatus StatFile(const std::string& path);

// Local date and time as DOS reports it. `year` is the full year.
struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int dayOfWeek = 0;  // 0 Sunday
  int dayOfYear = 0;  // 1 to 366
};
DateTime Now();
DateTime FromTime(std::time_t t);
// Pins Now() to a fixed local time (tests); pass nullptr to use the clock.
void SetFakeClock(const DateTime* fixed);

// Ticks of a monotonic clock at 18.2 per second since the program started.
constexpr double kTicksPerSecond = 18.2;
uint32_t ClockTicks();
// Pins ClockTicks() (tests); a negative value returns to the real clock.
void SetFakeTicks(int64_t ticks);
void AdvanceFakeTicks(uint32_t ticks);

// A 32-bit count of ticks from the moment it was started.
class TickTimer {
 public:
  TickTimer() : start_(ClockTicks()) {}
  void Restart() { start_ = ClockTicks(); }
  uint32_t Elapsed() const { return ClockTicks() - start_; }
  bool Expired(uint32_t ticks) const { return Elapsed() >= ticks; }

 private:
  uint32_t start_;
};

// Sleeps about one tick (the busy-wait loops' idle step).
void IdleTick();

// The bell: BEL to the terminal when there is one.
void Bell();

// Raises the soft limit of open files to at least `wanted` (never lowers
// it); when the hard limit is below `wanted`, up to the hard limit, and
// false.
bool RaiseOpenFileLimit(int wanted);

// The system's text for an errno value (the "system error text" of messages).
std::string ErrorText(int err);

}  // namespace dos
