// The wall clock of a program run pinned with libfaketime (Debian's
// libfaketime package, which `make test` installs): the program under test
// sees a fixed date, whatever today is.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// Where libfaketime is: $QRV_LIBFAKETIME, else Debian's multiarch places.
// Empty when it cannot be found.
inline std::string FindLibFaketime() {
  std::vector<std::string> places;
  if (const char* given = std::getenv("QRV_LIBFAKETIME")) places.push_back(given);
  for (const char* arch : {"x86_64-linux-gnu", "aarch64-linux-gnu", "i386-linux-gnu", "arm-linux-gnueabihf",
                           "riscv64-linux-gnu", "powerpc64le-linux-gnu", "s390x-linux-gnu"})
    places.push_back(std::string("/usr/lib/") + arch + "/faketime/libfaketime.so.1");
  places.push_back("/usr/lib/faketime/libfaketime.so.1");
  places.push_back("/usr/local/lib/faketime/libfaketime.so.1");
  for (const std::string& p : places)
    if (::access(p.c_str(), R_OK) == 0) return p;
  return std::string();
}

// The environment words (for a shell command line) that run a program
// with its wall clock frozen at `when` ("YYYY-MM-DD HH:MM:SS", UTC), real
// file times, and a monotonic clock left alone so that time-outs pass.
inline std::string FrozenClockWords(const std::string& libFaketime, const std::string& when) {
  return "TZ=UTC0 LD_PRELOAD='" + libFaketime + "' FAKETIME='" + when + "' NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1";
}

}  // namespace testsupport
