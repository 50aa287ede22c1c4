// The golden whole-program cases: each folder under tests/e2e/cases/ that
// holds a CASE file is run here as a user's script would run the program,
// in a fresh directory, and compared with what the folder expects. The
// folder layout and the CASE keys are described in tests/e2e/cases/README.md.
//
// QRV_GOLDEN_UPDATE=1 writes what the runs printed and left into the case
// folders instead of failing on a difference (the exit code still has to
// match); review the change with git diff before committing it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(QRV_SOURCE_DIR) / "tests/e2e/cases";

// Case folders relative to kCases ("convert/genie"), in name order.
std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(kCases, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory()) continue;
    std::string leaf = it->path().filename().string();
    if (leaf == "input" || leaf.rfind("expected", 0) == 0) {
      it.disable_recursion_pending();  // a case's own files, never a case
      continue;
    }
    if (fs::exists(it->path() / "CASE")) names.push_back(fs::relative(it->path(), kCases).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TestName(const std::string& caseName) {
  std::string name;
  for (char c : caseName) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, RunsAsExpected) {
  golden::Settings settings;
  settings.program = QRV_BINARY;
  settings.sourceDir = QRV_SOURCE_DIR;
  settings.messageFile = std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP";
  settings.libFaketime = golden::FindLibFaketime();
  const char* update = std::getenv("QRV_GOLDEN_UPDATE");
  settings.update = update != nullptr && std::string(update) == "1";
  ASSERT_FALSE(settings.libFaketime.empty())
      << "libfaketime is not installed, and every golden case runs the program under it to pin the date. "
         "`make test` installs it (Debian package libfaketime); QRV_LIBFAKETIME may name the library elsewhere.";
  testsupport::TempDir root;
  for (const std::string& problem : golden::RunCase(kCases / GetParam(), settings, root.path()))
    ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return TestName(info.param); });

TEST(GoldenCases, AreThere) { EXPECT_FALSE(CaseNames().empty()) << kCases; }

}  // namespace
