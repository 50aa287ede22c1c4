// "ticker.cnf", the indicator symbols, through the parameter-file reader
// with the indicator table; then every slot's symbol is read and the lines
// of the input's second part go through the indicator section reader, so
// that a renamed symbol reaches the quotes it names.
#include <cstdint>
#include <string>

#include "convert/conversion.h"
#include "core/run_context.h"
#include "fuzz_support.h"

namespace {

// The indicator quotes only need somewhere to go: the reader is what is
// exercised, not the quote table.
class CountingSink final : public convert::QuoteSink {
 public:
  int Add(const convert::CapturedQuote&) override { return ++count_; }
  int Count() const override { return count_; }

 private:
  int count_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  std::vector<std::string> parts = qrvfuzz::SplitFiles(data, size, 2);
  workspace.Write(convert::kTickerConfigName, parts[0]);
  core::RunContext run;
  CountingSink quotes;
  convert::Conversion conv(run, quotes);
  convert::LoadIndicatorSymbols(conv.indicators);
  for (int slot = 0; slot <= convert::kIndicatorSlots + 1; ++slot) convert::IndicatorSymbol(conv.indicators, slot);

  if (parts.size() > 1) {
    conv.currentDateCode = convert::MakeDateCode(126, 12, 22);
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
      convert::IndicatorParse(conv, line.c_str(), int(line.size()));
    }
  }

  qrvfuzz::ResetProgramState();
  return 0;
}
