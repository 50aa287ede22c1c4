// A whole conversion of the genie capture fixture (see
// compuserve_golden_test.cpp for the case folders' layout).
#include <gtest/gtest.h>

#include <string>

namespace convert::golden {

// Defined beside the CompuServe case, which all the service cases share.
void ExpectConvertsAsExpected(const std::string& service);

namespace {

TEST(GenieGolden, TableLayoutsAndQuotesHistoryConvertInEveryFormat) { ExpectConvertsAsExpected("genie"); }

}  // namespace
}  // namespace convert::golden
