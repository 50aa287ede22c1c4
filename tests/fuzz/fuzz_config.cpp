// "qrv.cnf" through the parameter-file reader with the main table, then
// saved. What the program saved must read back as the same settings: once
// saved, saving again gives the same bytes (a value the writer prints in a
// form its own reader takes differently would change a user's settings at
// every save; a line of the user's kept by the writer must not turn into a
// setting, nor a setting into a line it keeps). The first save may differ
// from the file read: it leaves out empty list cells, which moves the later
// cells up, and writes a list's notes after it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "support/temp_dir.h"

namespace {
constexpr core::Grammar kGrammar = core::Grammar::kSettings;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  workspace.Write(core::kConfigFileName, std::string(reinterpret_cast<const char*>(data), size));
  if (core::ReadParameterFile(core::kConfigFileName, core::MainKeywordTable(), nullptr, nullptr, kGrammar) == 1) {
    core::WriteParameterFile(core::kConfigFileName, core::MainKeywordTable(), nullptr, kGrammar);
    core::ResetConfig();
    core::ReadParameterFile(core::kConfigFileName, core::MainKeywordTable(), nullptr, nullptr, kGrammar);
    core::WriteParameterFile(core::kConfigFileName, core::MainKeywordTable(), nullptr, kGrammar);
    std::string first = testsupport::TempDir::ReadFile(core::kConfigFileName);
    core::ResetConfig();
    core::ReadParameterFile(core::kConfigFileName, core::MainKeywordTable(), nullptr, nullptr, kGrammar);
    core::WriteParameterFile(core::kConfigFileName, core::MainKeywordTable(), nullptr, kGrammar);
    std::string second = testsupport::TempDir::ReadFile(core::kConfigFileName);
    if (first != second) {
      std::fprintf(stderr, "a saved qrv.cnf changed when read back:\n--- written\n%s\n--- rewritten\n%s\n", first.c_str(),
                   second.c_str());
      std::abort();
    }
  }

  qrvfuzz::ResetProgramState();
  return 0;
}
