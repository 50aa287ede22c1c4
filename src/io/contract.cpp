#include "io/contract.h"

#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/view.h"

namespace io {

void ContractViolation(const char* what) {
  core::View().EndScreen();
  std::fprintf(stderr, "Assertion failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void StopProgram(const std::string& consoleText, int status) {
  core::ConsoleWrite(consoleText);
  if (core::View().EndScreen()) {
    // The screen goes away with the kit; the reason must stay readable.
    std::fputs(consoleText.c_str(), stderr);
  }
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace io
