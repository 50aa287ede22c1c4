// The converted quote reader: every line of the input's first part read as
// the update run reads a converted quote file, in the line format its first
// byte picks (each built-in format, format 99 with the column and symbol
// options, or the user's own format when a second part holds a ".FMT"
// definition). The symbol of formats that take it from the file's name
// comes from the name "QUOTES.PRN".
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "io/file.h"
#include "io/format_driver.h"
#include "update/run_context.h"
#include "update/update_stages.h"

namespace {
const int kLineFormats[] = {0, 1, 2, 3, 6, 7, 8, 9, 99, 99};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();
  if (size == 0) return 0;

  const uint8_t pick = data[0];
  std::vector<std::string> parts = qrvfuzz::SplitFiles(data + 1, size - 1, 2);
  update::RunContext run{core::gConfig, update::RunOptions(), core::CurrentRun(), io::SelectedFamily()};
  run.settings.asciiOutputFormat = int16_t(kLineFormats[pick % 10]);
  run.options.format99Column = int16_t(1 + (pick >> 4) % 4);
  if (pick & 0x80) {
    run.options.haveFormat99Symbol = true;
    run.options.format99Symbol = "INDEX";
  }
  if (parts.size() > 1) {
    workspace.Write("USER.FMT", parts[1]);
    io::CopyText(run.settings.formatFile, sizeof run.settings.formatFile, "USER.FMT");
    convert::LoadFormat("USER.FMT");
  }
  update::UpdateStages stages(run);
  stages.BeginFile("QUOTES.PRN", 1261222);  // format 6 dates its lines by the file's name

  // Split as the update run splits a converted file: LF or CR LF, a Ctrl-Z
  // ends the text, blank lines hold nothing.
  const std::string& text = parts[0];
  size_t end = text.find('\x1A');
  if (end == std::string::npos) end = text.size();
  size_t from = 0;
  while (from < end) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos || nl > end) nl = end;
    std::string line = text.substr(from, nl - from);
    from = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    io::QuoteRecord record;
    std::string symbol;
    stages.ReadQuoteLine(line, record, symbol);
  }

  qrvfuzz::ResetProgramState();
  return 0;
}
