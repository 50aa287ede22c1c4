#include "io/contract.h"

#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/program_end.h"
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
  // The screen goes away with the kit; the reason must stay readable.
  core::EndProgram(status, consoleText);
}

}  // namespace io
