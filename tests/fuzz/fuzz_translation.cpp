// ".XLT" symbol translation files: loaded as the conversion loads them,
// then asked both ways for symbols of the file itself and for some it
// lacks.
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  const std::string text(reinterpret_cast<const char*>(data), size);
  workspace.Write("CIS.XLT", text);
  convert::LoadTranslations("CIS.XLT");

  // The words on either side of each "=", as a user or a service names them.
  std::vector<std::string> asked = {"IBM", "", "A", "12345678", "123456789"};
  size_t from = 0;
  while (from < text.size() && asked.size() < 64) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(from, nl - from);
    size_t eq = line.find('=');
    if (eq != std::string::npos) {
      asked.push_back(line.substr(0, eq));
      asked.push_back(line.substr(eq + 1));
    }
    convert::Translation entry;
    convert::ParseTranslationLine(text.substr(from, nl + 1 - from), entry);
    from = nl + 1;
  }
  for (const std::string& symbol : asked) {
    convert::ToServiceSymbol(symbol);
    convert::ToUserSymbol(symbol);
  }

  qrvfuzz::ResetProgramState();
  return 0;
}
