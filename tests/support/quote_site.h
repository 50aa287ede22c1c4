// The test quote site (tests/support/quote_site.py) as a running process:
// a plain HTTP, a trusted HTTPS and an untrusted HTTPS port on 127.0.0.1,
// with the CA its trusted certificate comes from. Ends with the object.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

class QuoteSite {
 public:
  QuoteSite() {
    // A proxy of the machine's environment must not carry the tests'
    // requests anywhere: the site is on this machine (the program under
    // test inherits this).
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    std::string script = std::string(QRV_SOURCE_DIR) + "/tests/support/quote_site.py";
    std::string dir = dir_.path();
    char* argv[] = {const_cast<char*>("python3"), script.data(), dir.data(), nullptr};
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // Making the certificates takes a moment; 30 seconds at most.
    for (int i = 0; pid_ > 0 && i < 600; ++i) {
      std::string ports = TempDir::ReadFile(dir_.File("ports"));
      if (std::sscanf(ports.c_str(), "%d %d %d", &http_, &https_, &rogue_) == 3) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~QuoteSite() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  QuoteSite(const QuoteSite&) = delete;
  QuoteSite& operator=(const QuoteSite&) = delete;

  bool Up() const { return http_ > 0 && https_ > 0 && rogue_ > 0; }
  // "http://127.0.0.1:PORT" of the plain, the trusted or the untrusted port.
  std::string Http() const { return "http://127.0.0.1:" + std::to_string(http_); }
  std::string Https() const { return "https://127.0.0.1:" + std::to_string(https_); }
  std::string Rogue() const { return "https://127.0.0.1:" + std::to_string(rogue_); }
  std::string CaFile() const { return dir_.File("ca.pem"); }
  // Every request so far, one "PATH USER-AGENT" line each.
  std::string Requests() const { return TempDir::ReadFile(dir_.File("requests")); }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int http_ = 0, https_ = 0, rogue_ = 0;
};

}  // namespace testsupport
