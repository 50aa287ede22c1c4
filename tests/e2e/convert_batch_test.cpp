// Whole-program conversion runs, as a script starts them, where a golden
// case folder would not do: a capture of 21500 quotes is made here rather
// than stored. The other conversion runs (files a run would lose, runs that
// convert nothing, refused quotes, a folder that cannot be listed, the
// status window in a terminal) are case folders under
// tests/e2e/cases/convert/.
#include <gtest/gtest.h>

#include <string>

#include "core/messages.h"
#include "support/run_program.h"

namespace {

using namespace testsupport;

class ConvertBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageFile(dir_);
    core::LoadMessageFile(dir_.File("QRV.HLP"));
  }
  RunResult Qrv(const std::string& args) { return RunIn(dir_.path(), QRV_BINARY, args); }
  TempDir dir_;
};

TEST_F(ConvertBatch, AFullQuoteTableEndsTheProgramWith255) {
  std::string capture = "Welcome to GEnie Quotes\n"
                        "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n"
                        "459200101  IBM     INTL BUSINESS MACH     COM\n";
  for (int i = 0; i < 21500; ++i) capture += "921127, " + std::to_string(i) + ", 2, 1, 1.5\n";
  dir_.Write("BIG.CAP", capture);
  RunResult r = Qrv("-x BIG.CAP");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find(core::FormatMessage(38928, 21500, std::string("BIG.CAP")))) << r.out;
}

}  // namespace
