// MetaStock directories: the input's first part is MASTER, the parts after
// it F1.DAT, F2.DAT, ... (the fixtures' file numbers start at 1).
#include <cstdint>
#include <string>

#include "family_exercise.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  std::vector<std::string> parts = qrvfuzz::SplitFiles(data, size, 9);
  workspace.Write("MASTER", parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) workspace.Write("F" + std::to_string(i) + ".DAT", parts[i]);
  qrvfuzz::ExerciseFamily(0, workspace.path());

  qrvfuzz::ResetProgramState();
  return 0;
}
