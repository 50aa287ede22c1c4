// Dow Jones screens: //HQ historical quotes (kind 2), where a "STOCK" or
// "INDUSTRIALS" line names the issue and dated lines with prices in
// fractions follow, and //TRADELINE (kind 3), where a banner opens the
// capture and "Issue:" lines name the issue of the dated lines after them.
//
// Both states live for the whole conversion in the conversion's object
// (conversion.h) and are never reset between captures. The //HQ bid/asked
// layout is the conversion's pageKind, which Prodigy page markers share.
#pragma once

#include <string>

namespace convert {

constexpr const char* kTradelineCheck = "QRV: check following //TRADELINE quote\n%s";
constexpr const char* kIndustrialsSymbol = "DJ-30";

struct HqState {
  bool issueSeen = false;
  std::string symbol;          // at most 7 characters: a longer word is cut
  double volumeDivisor = 1.0;  // 0.1 for the industrials: ten times the volume shown
};

struct TradelineState {
  int phase = 0;      // 0 before the banner, 2 banner seen, 3 issue known
  std::string issue;  // upper-cased
};

}  // namespace convert
