// A whole conversion of the dowjones capture fixture (see
// compuserve_golden_test.cpp for the case folders' layout).
#include <gtest/gtest.h>

#include <string>

namespace convert::golden {

// Defined beside the CompuServe case, which all the service cases share.
void ExpectConvertsAsExpected(const std::string& service);

namespace {

TEST(DowJonesGolden, HqAndTradelineCapturesConvertInEveryFormat) { ExpectConvertsAsExpected("dowjones"); }

}  // namespace
}  // namespace convert::golden
