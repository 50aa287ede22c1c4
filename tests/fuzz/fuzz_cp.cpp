// CP directories: each part of the input is one ".PRO" security file.
#include <cstdint>
#include <string>

#include "family_exercise.h"
#include "fuzz_support.h"

// Writes the input's parts into an emptied directory and exercises family 1 on it, between two
// resets of program state.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  static const char* const kNames[] = {"IBM.PRO", "aapl.pro", "BRK.A.PRO", "DEC.PRO"};
  // The limit must not exceed the count of kNames; a fourth marker stays in DEC.PRO's bytes.
  std::vector<std::string> parts = qrvfuzz::SplitFiles(data, size, 4);
  for (size_t i = 0; i < parts.size(); ++i) workspace.Write(kNames[i], parts[i]);
  qrvfuzz::ExerciseFamily(1, workspace.path());

  qrvfuzz::ResetProgramState();
  return 0;
}
