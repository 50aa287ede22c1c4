// A converted quote file applied by an update run, as `qrv -f N -s` applies
// it, to a small data directory of each family (the bundled example and the
// CP and TT directories of the whole-program cases). The input's first
// byte picks the family, the line format, full verification and a
// reports-only run (-r); the rest is the converted file, a second part,
// when not empty, a ".FMT" definition the run reads the lines through, and
// a third part, when there is one, the bytes of a damaged data file in
// place of the directory's first one. Each input starts from the same
// directory, a fresh symbol index and no report.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "io/file.h"
#include "io/symbol_index.h"
#include "support/temp_dir.h"
#include "update/run_state.h"
#include "app/update_run.h"
#include "core/program_end.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

Files ReadFolder(const std::string& folder) {
  Files files;
  for (const auto& e : fs::directory_iterator(std::string(QRV_SOURCE_DIR) + "/" + folder))
    if (e.is_regular_file()) files[e.path().filename().string()] = testsupport::TempDir::ReadFile(e.path().string());
  return files;
}

const Files& Family(int family) {
  static const Files kFamilies[3] = {
      ReadFolder("examples/data"),
      ReadFolder("tests/e2e/cases/update/cp_days/input/DATA1"),
      ReadFolder("tests/e2e/cases/update/tt_days/input/DATA1"),
  };
  return kFamilies[family];
}

const char* const kLineFormats[] = {"0", "1", "2", "3", "6", "7", "8", "9", "99", "3"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();
  if (size == 0) return 0;

  const uint8_t pick = data[0];
  const int family = ((pick >> 4) & 3) % 3;
  std::vector<std::string> parts = qrvfuzz::SplitFiles(data + 1, size - 1, 3);
  fs::create_directory(workspace.path() + "/DATA1");
  for (const auto& [name, bytes] : Family(family)) workspace.Write("DATA1/" + name, bytes);
  if (parts.size() > 2) {
    static const char* const kFirstDataFile[3] = {"F1.DAT", "AAPL.PRO", "AAPL.TTD"};
    workspace.Write(std::string("DATA1/") + kFirstDataFile[family], parts[2]);
  }
  // Format 6 dates the lines by the file's name.
  const std::string converted = pick % 10 == 4 ? "261222.PRN" : "QRVASC.PRN";
  workspace.Write(converted, parts[0]);

  core::gConfig.dataFormat = int16_t(family);
  io::CopyText(core::gConfig.dataDir[0], sizeof core::gConfig.dataDir[0], "DATA1");
  io::CopyText(core::gConfig.asciiOutputFile, sizeof core::gConfig.asciiOutputFile, converted);
  if (parts.size() > 1 && !parts[1].empty()) {
    workspace.Write("USER.FMT", parts[1]);
    io::CopyText(core::gConfig.formatFile, sizeof core::gConfig.formatFile, "USER.FMT");
  }
  core::gConfig.fullFileVerify = int16_t((pick >> 6) & 1);

  std::string formatWord = kLineFormats[pick % 10];
  char arg0[] = "qrv", arg1[] = "-f", arg3[] = "-s";
  if (pick & 0x80) arg3[1] = 'r';
  char* argv[] = {arg0, arg1, formatWord.data(), arg3, nullptr};
  try {
    app::UpdateRun(4, argv);
  } catch (const core::ProgramEnd&) {
    // The run ended the program (the report or the index unusable): the
    // program's top would leave with its code.
  }

  io::CloseSymbolIndex();
  qrvfuzz::ResetProgramState();
  return 0;
}
