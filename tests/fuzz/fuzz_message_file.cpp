// "QRV.HLP", which a user may reword: the input's first part is lines added
// after the shipped file (a later MSG of a number replaces the earlier
// one), so that the shipped messages stay and the fuzzer's ones take their
// place. Every message the lines name is formatted with the kinds of values
// the program hands to messages; the scan formats read quote lines of every
// built-in line format; and the second part, a capture, is converted with
// the file's Prodigy texts (header word, scan format, page markers).
#include <cstdint>
#include <string>

#include "convert/convert_captures.h"
#include "core/run_context.h"
#include "fuzz_support.h"
#include "io/format_driver.h"
#include "support/temp_dir.h"
#include "update/quote_line.h"

namespace {

std::vector<int> NamedMessages(const std::string& lines) {
  std::vector<int> numbers;
  size_t from = 0;
  while (from < lines.size() && numbers.size() < 64) {
    size_t nl = lines.find('\n', from);
    if (nl == std::string::npos) nl = lines.size();
    std::string line = lines.substr(from, nl - from);
    from = nl + 1;
    size_t p = line.compare(0, 4, "MSG ") == 0 ? 4 : line.compare(0, 5, "HELP ") == 0 ? 5 : 0;
    if (p == 0) continue;
    int n = 0, digits = 0;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9' && digits < 6) n = n * 10 + (line[p++] - '0'), ++digits;
    if (digits > 0) numbers.push_back(n);
  }
  return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  static const std::string shipped =
      testsupport::TempDir::ReadFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP");
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  std::vector<std::string> parts = qrvfuzz::SplitFiles(data, size, 2);
  workspace.Write("QRV.HLP", shipped + "\n" + parts[0]);
  core::LoadMessageFile(workspace.path() + "/QRV.HLP");

  for (int n : NamedMessages(parts[0])) {
    core::FormatMessage(n, std::string("IBM"));
    core::FormatMessage(n, 12);
    core::FormatMessage(n, 12, std::string("A.CIS"), std::string("CIS Quick/Basic Quotes"));
    core::FormatMessage(n, 1.5, 2.25, 3.0, 4.0, 5.0);
    core::FormatMessage(n, std::string("IBM"), 'Y', 7L);
    core::HelpScreen help;
    core::FindHelp(n, help);
  }

  static const char* const kLines[] = {
      "\"IBM\",\"12/21/26\",61.500,60.250,61.000,12345,61.000,0",
      "IBM,12/21/26,61.500,60.250,61.000,12345,61.000,0",
      "IBM,1261221,61.000,61.500,60.250,61.000,12345,0",
      "\"12/21/26\",1,2,0.5,1.5,100,3",
      "2026,12,21,62,60,61,100",
  };
  for (int format : {0, 1, 2, 3, 6, 7, 8, 9}) {
    for (const char* line : kLines) {
      io::QuoteRecord r;
      std::string symbol;
      bool fromFileName = false;
      update::ReadBuiltInLine(format, line, r, symbol, fromFileName);
    }
  }

  if (parts.size() > 1) {
    workspace.Write("CAPTURE.CAP", parts[1]);
    std::string output;
    core::RunContext run;
    convert::ConvertCaptures("CAPTURE.CAP", output, run);
  }

  // The next input, and any other target in this process, starts from the
  // shipped messages.
  core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP");
  qrvfuzz::ResetProgramState();
  return 0;
}
