// Market indicators of Prodigy's market pages: lines of a name and a number
// grouped in sections by exchange or subject. Each becomes a quote under a
// fixed indicator symbol, which "ticker.cnf" (current directory) may
// rename. The slots are known by their place, so a renamed slot keeps
// every rule that names it.
//
// The symbols and the values kept between lines live for the whole
// conversion in the conversion's object (conversion.h).
#pragma once

#include <cstdint>
#include <string>

namespace convert {

struct Conversion;

constexpr const char* kTickerConfigName = "ticker.cnf";
constexpr int kIndicatorSlots = 51;
constexpr int kIndicatorSymbolMax = 8;

// Slots, numbered from 1 in the order of the symbol table.
enum IndicatorSlot {
  kSp500 = 1, kSp100, kDj30, kDjua, kDjta, kAvol, kNvol, kNyad, kNyde, kNyse,
  kSpnu, kSpnd, kAmex, kXmi, kXoi, kXii, kXci, kSpau, kSpad, kAmsh,
  kAmsl, kAxad, kAxde, kNynh, kNynl, kNynhnl, kAmnhnl, kXsnhnl, kComp, kInsr,
  kBank, kFinl, kTran, kXsuv, kXsuu, kXsud, kXsuh, kXsul, kXsua, kXsuc,
  kPrmr, kTb91, kT182, kUstbC, kSp15, kSalo, kDjb, kDjpu, kDjil, kValul,
  kR2000,
};

struct IndicatorState {
  char symbols[kIndicatorSlots + 1][kIndicatorSymbolMax + 1];  // [0] unused
  int section = -1;             // 0 AMEX, 1 NYSE, 2 NASDAQ, 3 KEY RATES/BONDS, 4 US STOCKS
  // A kept value belongs to the day of the page that showed it: a later
  // page that lacks it must not pair its figures with another day's.
  float nyseComposite = 0;      // last value fed to NYSE
  bool nyseCompositeKnown = false;
  int32_t nyseCompositeDate = 0;
  float nyseNewHighs = 0;       // last value fed to NYNH
  bool nyseNewHighsKnown = false;
  int32_t nyseNewHighsDate = 0;
  // Third value of the "Up Vol " line of the section being read; another
  // exchange's new highs are no part of this one's figures.
  float sectionNewHighs = 0;
  bool sectionNewHighsKnown = false;
};
// The state at program start: the built-in symbols, nothing kept.
IndicatorState DefaultIndicators();

// The symbol a slot currently has (trailing blanks of the defaults kept).
std::string IndicatorSymbol(const IndicatorState& indicators, int slot);

// Produces the quotes of one indicator value, dated by the current date
// code: NYSE is only kept, for the NYSE volume that follows it; NVOL also
// gives NYSE with the kept composite and that volume; NYNL also gives
// NYNHNL. Nothing is produced before any date is known.
void EmitIndicator(Conversion& conv, int slot, float value);

}  // namespace convert
