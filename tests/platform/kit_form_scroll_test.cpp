// Form fields whose text may be longer than the field: the field shows the
// part around the cursor and the whole text is kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kit/form.h"
#include "platform/kit/kit.h"
#include "platform/kit/testing.h"

namespace {

using kit::FormDesc;
using kit::FormField;

class KitFormScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit::Init(kit::Backend::Memory, 25, 80));
    kit::OpenWindow(3, 0, 20, 79, kit::kSingle, 0x17, 0x1B);
  }
  void TearDown() override {
    kit::testing::SetKeyWaitHook(nullptr);
    kit::Shutdown();
  }
  // What the field shows: window interior starts at screen row 4, column 1.
  static std::string Shown(int width) { return kit::RowText(4).substr(1 + 26, size_t(width)); }
};

const std::string kLongPath = "/home/investor/quotes/metastock/daily/nyse01";  // 44 characters

TEST_F(KitFormScroll, APathLongerThanItsFieldIsShownAroundTheCursorAndKeptWhole) {
  char buf[45];
  std::memcpy(buf, kLongPath.c_str(), kLongPath.size() + 1);
  FormField f{nullptr, 0, 0, 0, 26, buf, sizeof buf, "****************************************",
              kit::kFieldScroll, nullptr, nullptr, 0, 0, nullptr};
  FormDesc d{&f, 1, 0x1F, 0x70, 0x0E, nullptr};
  std::vector<std::string> views;
  kit::testing::SetKeyWaitHook([&] { views.push_back(Shown(40)); });
  // End shows the tail; a Left and a Del inside the hidden part edit the
  // text there; Home shows the start again.
  kit::PushKeys({kit::kKeyEnd, kit::kKeyLeft, kit::kKeyDel, kit::kKeyHome, kit::kKeyCtrlEnter});
  EXPECT_EQ(kit::kFormAccepted, kit::RunForm(d));
  ASSERT_EQ(5u, views.size());
  EXPECT_EQ(kLongPath.substr(0, 40), views[0]);
  EXPECT_EQ(kLongPath.substr(4), views[1]);  // a full text: the cursor rests on its last character
  EXPECT_EQ("/home/investor/quotes/metastock/daily/nyse0", std::string(buf));
  EXPECT_EQ(kLongPath.substr(0, 40), views[4]);
  // Left alone, the field shows the start of the text.
  EXPECT_EQ(kLongPath.substr(0, 40), Shown(40));
}

TEST_F(KitFormScroll, TypingRunsToTheBufferAndNoFurther) {
  char buf[45] = "";
  FormField f{nullptr, 0, 0, 0, 26, buf, sizeof buf, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
              kit::kFieldScroll, nullptr, nullptr, 0, 0, nullptr};
  FormDesc d{&f, 1, 0x1F, 0x70, 0x0E, nullptr};
  std::vector<int> keys;
  std::string typed = kLongPath + "xyz";
  for (char c : typed) keys.push_back(static_cast<unsigned char>(c));
  // A '*' beyond the mask's width still follows the mask's rule.
  keys.push_back(kit::kKeyBackspace);
  keys.push_back('*');
  keys.push_back(kit::kKeyCtrlEnter);
  kit::PushKeys(keys);
  int bellsBefore = kit::testing::BellCount();
  EXPECT_EQ(kit::kFormAccepted, kit::RunForm(d));
  EXPECT_EQ(kLongPath.substr(0, 43), std::string(buf));
  EXPECT_EQ(4, kit::testing::BellCount() - bellsBefore);  // x, y, z beyond the buffer, and the '*'
}

TEST_F(KitFormScroll, EscapeGivesTheWholeTextBack) {
  char buf[45];
  std::memcpy(buf, kLongPath.c_str(), kLongPath.size() + 1);
  FormField f{nullptr, 0, 0, 0, 26, buf, sizeof buf, "****************************************",
              kit::kFieldScroll, nullptr, nullptr, 0, 0, nullptr};
  FormDesc d{&f, 1, 0x1F, 0x70, 0x0E, nullptr};
  kit::PushKeys({'x', kit::kKeyEsc});
  EXPECT_EQ(kit::kFormEscaped, kit::RunForm(d));
  EXPECT_EQ(kLongPath, std::string(buf));
}

}  // namespace
