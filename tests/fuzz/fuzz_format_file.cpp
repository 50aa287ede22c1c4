// ".FMT" line-format definitions through the parameter-file reader with
// the format table, then used both ways: a fixed quote written through
// the definition and read back, and every line of the input's second part
// read through it.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "io/format_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  std::vector<std::string> parts = qrvfuzz::SplitFiles(data, size, 2);
  workspace.Write("USER.FMT", parts[0]);
  convert::LoadFormat("USER.FMT");

  io::QuoteRecord quote;
  quote.date = 1261222;
  quote.open = 45.125f;
  quote.high = 46.5f;
  quote.low = 44.75f;
  quote.close = 46.25f;
  quote.volume = 123400;
  quote.openInterest = 17;
  std::string written = convert::WriteFormattedLine("IBM", quote);
  std::string symbol;
  io::QuoteRecord back;
  convert::ReadFormattedLine(written + "\n", symbol, back);

  if (parts.size() > 1) {
    const std::string& text = parts[1];
    size_t from = 0;
    while (from < text.size()) {
      size_t nl = text.find('\n', from);
      if (nl == std::string::npos) nl = text.size() - 1;
      convert::ReadFormattedLine(text.substr(from, nl + 1 - from), symbol, back);
      from = nl + 1;
    }
  }

  qrvfuzz::ResetProgramState();
  return 0;
}
