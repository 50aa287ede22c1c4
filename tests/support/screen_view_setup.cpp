// The tests of the code below the screen run with the view the program
// runs with: the screen's windows when a test brings the kit up on its
// memory screen, lines when it runs the kit headless or not at all.
#include <gtest/gtest.h>

#include "core/view.h"
#include "ui/run_view.h"

namespace {

class ScreenViewEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { core::SetRunView(&view_); }
  void TearDown() override { core::SetRunView(nullptr); }

 private:
  ui::ScreenView view_;
};

const ::testing::Environment* const kInstalled =
    ::testing::AddGlobalTestEnvironment(new ScreenViewEnvironment);

}  // namespace
