// "ticker.cnf", the indicator symbols, through the parameter-file reader
// with the indicator table; then every slot's symbol is read and the lines
// of the input's second part go through the indicator section reader, so
// that a renamed symbol reaches the quotes it names.
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  std::vector<std::string> parts = qrvfuzz::SplitFiles(data, size, 2);
  workspace.Write(convert::kTickerConfigName, parts[0]);
  convert::LoadIndicatorSymbols();
  for (int slot = 0; slot <= convert::kIndicatorSlots + 1; ++slot) convert::IndicatorSymbol(slot);

  if (parts.size() > 1) {
    convert::OpenQuoteTable();
    convert::gConv.currentDateCode = convert::MakeDateCode(126, 12, 22);
    const std::string& text = parts[1];
    size_t from = 0;
    while (from < text.size()) {
      size_t nl = text.find('\n', from);
      if (nl == std::string::npos) nl = text.size() - 1;
      std::string line = text.substr(from, nl + 1 - from);
      from = nl + 1;
      // Lines as the capture reader hands them over: cut at a NUL and at
      // the line buffer's size.
      line = line.substr(0, line.find('\0'));
      if (line.size() > size_t(convert::kMaxCaptureLine)) line.resize(size_t(convert::kMaxCaptureLine));
      if (line.empty()) continue;
      convert::gConv.current = convert::CapturedQuote();
      convert::IndicatorParse(line.c_str(), int(line.size()));
    }
    convert::CloseQuoteTable();
  }

  qrvfuzz::ResetProgramState();
  return 0;
}
