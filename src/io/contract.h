// How the data-file code stops the program: a contract violation (a null
// or foreign handle, a close of something not open) is a programming error
// and aborts with an assertion message; the families' own fatal errors
// (a seek direction that does not exist) print their text on the run
// console and end the program with their exit status (core::EndProgram:
// the program's top ends the process, and says the text again on
// standard error once the screen is gone).
#pragma once

#include <string>
#include <type_traits>
#include <typeinfo>

namespace io {

[[noreturn]] void ContractViolation(const char* what);
[[noreturn]] void StopProgram(const std::string& consoleText, int status);

// The handle as the family's own type; a null or foreign handle is a
// contract violation.
// (Handle types are final: a type comparison is exact and costs less than
// a cast search, and every record operation passes here.)
template <typename Derived, typename Base>
Derived* HandleAs(Base* handle, const char* what) {
  static_assert(std::is_final_v<Derived>, "handle types are compared exactly");
  if (!handle || typeid(*handle) != typeid(Derived)) ContractViolation(what);
  return static_cast<Derived*>(handle);
}

}  // namespace io
