// Captures of the on-line services: the input is up to three capture files
// (split at the file marker), converted by one ConvertCaptures run, so that
// a parser's state carries from one capture to the next as it does in a
// day's batch. The input's length picks the line format of the
// converted file and whether symbols must be file names, so every writer
// sees the quotes the parsers made.
//
// Built once per service, each with that service's captures as its seeds.
#include <cstdint>
#include <string>

#include "convert/convert_captures.h"
#include "core/run_context.h"
#include "fuzz_support.h"

namespace {
const int kLineFormats[] = {0, 1, 2, 3, 6, 7, 8, 9};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  std::vector<std::string> captures = qrvfuzz::SplitFiles(data, size, 3);
  for (size_t i = 0; i < captures.size(); ++i)
    workspace.Write("CAPTURE" + std::to_string(i + 1) + ".CAP", captures[i]);

  core::gConfig.dataFormat = int16_t(size & 1);
  core::gConfig.asciiOutputFormat = int16_t(kLineFormats[(size >> 1) % 8]);
  std::string output;
  core::RunContext run;
  convert::ConvertCaptures("*.CAP", output, run);

  qrvfuzz::ResetProgramState();
  return 0;
}
