// An update whose tail rewrite of one security cannot take the file's
// place: that security's file (and, in MetaStock, its master record) stays
// byte for byte as it was, the run says which security was not updated on
// the console and in the report, shows no figures for it, ends with 104,
// and the other securities are updated all the same. A rerun without the
// fault gives the bytes of a run that never met it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fault_env.h"
#include "update/update_support.h"

namespace {

using namespace updatetest;
namespace fs = std::filesystem;

class TailRewriteRun : public UpdateTest, public ::testing::WithParamInterface<int> {
 protected:
  // AAA takes a new day (an append); BBB an earlier day its history lacks,
  // so that its last days move (a rewrite of its tail).
  void MakeCase(const std::string& root) {
    fs::create_directories(root);
    MakeDirectory(root + "/one", GetParam(),
                  {{"AAA", "ALPHA", 7, 'D', History(20, 10, 0.25f)}, {"BBB", "BRAVO", 7, 'D', History(20, 20, 0.5f)}});
    std::string cwd = fs::current_path().string();
    fs::current_path(root);
    UseDirectories(GetParam(), {"one"});
    ASSERT_EQ(0, Run({"-r"})) << "the index of the day before";
    std::ofstream("QRVASC.PRN", std::ios::binary)
        << Line3("AAA", 1261221, 17, 18, 16, 17.5f, 1500) + Line3("BBB", 1261212, 26, 27, 25, 26.5f, 2500);
    fs::current_path(cwd);
  }
  int16_t Update(const std::string& root, std::string* out) {
    std::string cwd = fs::current_path().string();
    fs::current_path(root);
    UseDirectories(GetParam(), {"one"});
    int16_t r = Run({"-f", "3", "-s"}, out);
    fs::current_path(cwd);
    return r;
  }
  std::string BbbFile() const { return GetParam() == 0 ? "F2.DAT" : GetParam() == 1 ? "BBB.PRO" : "BBB.TTD"; }
  std::string AaaFile() const { return GetParam() == 0 ? "F1.DAT" : GetParam() == 1 ? "AAA.PRO" : "AAA.TTD"; }
};

TEST_P(TailRewriteRun, ARewriteThatCannotTakeTheFilesPlaceIsANotUpdatedSecurity) {
  const std::string ref = dir_.File("reference"), run = dir_.File("run");
  MakeCase(ref);
  MakeCase(run);
  std::string out;
  ASSERT_EQ(0, Update(ref, &out)) << out;
  const auto expected = Snapshot(ref + "/one");
  const auto before = Snapshot(run + "/one");
  ASSERT_NE(expected.at(BbbFile()), before.at(BbbFile()));

  for (unsigned refused : {platform::FaultInjectingEnv::kRename, platform::FaultInjectingEnv::kSync}) {
    SCOPED_TRACE(refused == platform::FaultInjectingEnv::kRename ? "rename refused" : "sync refused");
    platform::FaultInjectingEnv faults(&platform::RealEnv());
    int16_t result;
    {
      platform::ScopedEnv use(&faults);
      faults.Refuse(refused, BbbFile(), EIO);
      result = Update(run, &out);
    }
    EXPECT_EQ(result, 104) << out;
    EXPECT_NE(out.find("BBB was NOT updated: its data file could not be written"), std::string::npos) << out;
    EXPECT_EQ(out.find("BRAVO"), std::string::npos) << "figures shown for a security not updated:\n" << out;
    std::string report = testsupport::TempDir::ReadFile(run + "/qrv.rpt");
    EXPECT_NE(report.find("BBB NOT UPDATED"), std::string::npos) << report;
    const auto now = Snapshot(run + "/one");
    EXPECT_EQ(now.at(BbbFile()), before.at(BbbFile()));
    if (GetParam() == 0) {
      // BBB's master record (the second) keeps its dates.
      EXPECT_EQ(now.at("MASTER").substr(2 * 53, 53), before.at("MASTER").substr(2 * 53, 53));
    }
    EXPECT_EQ(now.at(AaaFile()), expected.at(AaaFile())) << "the other security was updated";
    EXPECT_EQ(now.size(), before.size()) << "a file left beside the others";
  }
  ASSERT_EQ(0, Update(run, &out)) << out;
  EXPECT_TRUE(Snapshot(run + "/one") == expected) << "the rerun differs from a run that met no fault";
}

INSTANTIATE_TEST_SUITE_P(Families, TailRewriteRun, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 0 ? "MetaStock" : i.param == 1 ? "CP" : "TT");
                         });

}  // namespace
