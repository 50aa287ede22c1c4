#include "io/contract.h"

#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "platform/kit/kit.h"

namespace io {

void ContractViolation(const char* what) {
  if (kit::IsUp()) kit::Shutdown();
  std::fprintf(stderr, "Assertion failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void StopProgram(const std::string& consoleText, int status) {
  core::ConsoleWrite(consoleText);
  if (kit::IsUp()) {
    // The screen goes away with the kit; the reason must stay readable.
    kit::Shutdown();
    std::fputs(consoleText.c_str(), stderr);
  }
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace io
