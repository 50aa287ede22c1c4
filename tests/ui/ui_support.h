// The shell's tests: the memory screen of 25 x 80 (or another size), the
// shipped message file, default settings and a temporary current
// directory, since the forms write "qrv.cnf" there. Screens are taken each
// time the kit waits for a key.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/messages.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"
#include "ui/menus.h"
#include "support/temp_dir.h"

namespace uitest {

using testsupport::TempDir;

inline const std::string kHelpFile = std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP";

// The menus' run and download for tests that only reach the Setup entries.
class SetupOnlyActions final : public ui::MenuActions {
 public:
  int16_t UpdateRun(int, char**) override {
    ADD_FAILURE() << "an update run was started";
    return 0;
  }
  void Download(int) override { ADD_FAILURE() << "a download was started"; }
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter();
    Start(25, 80);
  }
  void TearDown() override {
    kit::testing::SetKeyWaitHook(nullptr);
    core::LoadMessageFile("");
    core::ResetConfig();
    kit::Shutdown();
  }
  void Start(int rows, int cols) {
    if (kit::IsUp()) kit::Shutdown();
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, rows, cols));
    ASSERT_TRUE(core::LoadMessageFile(kHelpFile));
    core::ResetConfig();
    screens_.clear();
    kit::testing::SetKeyWaitHook([this] { screens_.push_back(kit::testing::ScreenText()); });
  }
  // Keys typed while the program waits, in order.
  static void Type(const std::vector<int>& keys) { kit::testing::TypeKeys(keys); }
  static void TypeText(const std::string& text) { kit::testing::TypeText(text); }

  // The first screen taken that shows the text; empty when none does.
  std::vector<std::string> ScreenWith(const std::string& text) const {
    for (const auto& s : screens_)
      for (const auto& row : s)
        if (row.find(text) != std::string::npos) return s;
    return {};
  }
  bool Shown(const std::string& text) const { return !ScreenWith(text).empty(); }

  std::string Config() const { return dir_.Read("qrv.cnf"); }
  int ConfigMode() const {
    struct stat st;
    return ::stat(dir_.File("qrv.cnf").c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  }

  TempDir dir_;
  std::vector<std::vector<std::string>> screens_;
};

}  // namespace uitest
