#include "convert/indicators.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/prodigy.h"
#include "convert/scan_text.h"
#include "convert/services.h"
#include "convert/translation.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/param_file.h"
#include "platform/dos.h"
#include "platform/env.h"

namespace convert {

using namespace msg;

namespace {

const char* const kDefaultSymbols[kIndicatorSlots + 1] = {
    "",       "SP-500", "SP-100", "DJ-30",  "DJUA",   "DJTA",     "AVOL",   "NVOL",     "NYAD",
    "NYDE",   "NYSE",   "SPNU",   "SPND",   "AMEX",   "XMI",      "XOI",    "XII",      "XCI",
    "SPAU",   "SPAD",   "AMSH",   "AMSL",   "AXAD",   "AXDE",     "NYNH",   "NYNL",     "NYNHNL",
    "AMNHNL", "XSNHNL", "COMP",   "INSR",   "BANK",   "FINL",     "TRAN",   "XSUV",     "XSUU",
    "XSUD",   "XSUH",   "XSUL",   "XSUA",   "XSUC",   "PRMR  ",   "TB91  ", "T182  ",   "USTB-C",
    "SP-15 ", "SALO  ", "DJB ",   "DJPU",   "DJIL",   "VALUL",    "R2000",
};

// The keys of "ticker.cnf" and the slots they rename (AMEX, VALUL and R2000
// have none).
struct TickerKey {
  const char* name;
  int slot;
};
constexpr TickerKey kTickerKeys[] = {
    {"SP-500", kSp500}, {"SP-100", kSp100}, {"DJ-30", kDj30},   {"DJUA", kDjua},
    {"DJTA", kDjta},    {"AVOL", kAvol},    {"NVOL", kNvol},    {"NYAD", kNyad},
    {"NYDE", kNyde},    {"NYSE", kNyse},    {"SPNU", kSpnu},    {"SPND", kSpnd},
    {"NYNH", kNynh},    {"NYNL", kNynl},    {"XMI", kXmi},      {"XOI", kXoi},
    {"XII", kXii},      {"XCI", kXci},      {"NYNHNL", kNynhnl}, {"COMP", kComp},
    {"INSR", kInsr},    {"BANK", kBank},    {"FINL", kFinl},    {"TRAN", kTran},
    {"XSUV", kXsuv},    {"PRMR", kPrmr},    {"TB91", kTb91},    {"T182", kT182},
    {"USTB-C", kUstbC}, {"SP-15", kSp15},   {"SALO", kSalo},    {"DJB", kDjb},
    {"DJPU", kDjpu},    {"DJIL", kDjil},    {"XSUU", kXsuu},    {"XSUD", kXsud},
    {"XSUH", kXsuh},    {"XSUL", kXsul},    {"XSUA", kXsua},    {"XSUC", kXsuc},
    {"XSNHNL", kXsnhnl}, {"SPAU", kSpau},   {"SPAD", kSpad},    {"AMSH", kAmsh},
    {"AMSL", kAmsl},    {"AXAD", kAxad},    {"AXDE", kAxde},    {"AMNHNL", kAmnhnl},
};
constexpr int kTickerKeyCount = int(sizeof kTickerKeys / sizeof kTickerKeys[0]);
static_assert(kTickerKeyCount == 48, "one key per renamable slot");

// Lines of the three exchange sections that feed a slot per exchange.
enum LineKind { kSlotLine, kUpVolume, kDownVolume, kAdvanceDecline };

struct IndicatorLine {
  const char* name;
  LineKind kind;
  int slot;
};
// Searched in this order; the first name that begins the line wins.
constexpr IndicatorLine kIndicatorLines[] = {
    {"Up Vol ", kUpVolume, 0},
    {"Dn Vol ", kDownVolume, 0},
    {"Advance/Decline", kAdvanceDecline, 0},
    {"New Highs ", kSlotLine, kNynh},
    {"New Lows  ", kSlotLine, kNynl},
    {"DJ Indus ", kSlotLine, kDj30},
    {"DJ Trans ", kSlotLine, kDjta},
    {"DJ Utils ", kSlotLine, kDjua},
    {"S&P 500 ", kSlotLine, kSp500},
    {"S&P 100 ", kSlotLine, kSp100},
    {"NYSE Comp ", kSlotLine, kNyse},
    {"NYSE Volume ", kSlotLine, kNvol},
    {"NYSE Regular Vol ", kSlotLine, kNvol},
    {"Market Val ", kSlotLine, kAmex},
    {"Major Mkt ", kSlotLine, kXmi},
    {"Oil Index ", kSlotLine, kXoi},
    {"Instit Idx ", kSlotLine, kXii},
    {"Computer Idx ", kSlotLine, kXci},
    {"AMEX Volume ", kSlotLine, kAvol},
    {"NASDAQ Comp ", kSlotLine, kComp},
    {"Insurance   ", kSlotLine, kInsr},
    {"Banks       ", kSlotLine, kBank},
    {"Financial   ", kSlotLine, kFinl},
    {"Transport   ", kSlotLine, kTran},
    {"NASDAQ Volume", kSlotLine, kXsuv},
    {"Prime rate   ", kSlotLine, kPrmr},
    {"3-mo T-bills ", kSlotLine, kTb91},
    {"6-mo T-bills ", kSlotLine, kT182},
    {"12-mo T-bills", kSlotLine, kUstbC},
    {"10-yr T-notes", kSlotLine, kSp15},
    {"30-yr T-bonds", kSlotLine, kSalo},
    {"DJ 20 bonds ", kSlotLine, kDjb},
    {"DJ 10 util  ", kSlotLine, kDjpu},
    {"DJ 10 indu  ", kSlotLine, kDjil},
    {"Value Line  ", kSlotLine, kValul},
    {"Russell 2000", kSlotLine, kR2000},
};

const char* const kSections[] = {"AMEX", "NYSE", "NASDAQ", "KEY RATES/BONDS", "US STOCKS"};
constexpr int kExchangeSections = 3;  // AMEX, NYSE, NASDAQ have the exchange table

// The exchange table: per row, the slot of AMEX, NYSE and NASDAQ.
struct ExchangeRow {
  int slot[kExchangeSections];
};
constexpr ExchangeRow kUpVolumeRow = {{kSpau, kSpnu, kXsuu}};
constexpr ExchangeRow kDownVolumeRow = {{kSpad, kSpnd, kXsud}};
constexpr ExchangeRow kNewHighsRow = {{kAmsh, kNynh, kXsuh}};
constexpr ExchangeRow kNewLowsRow = {{kAmsl, kNynl, kXsul}};
constexpr ExchangeRow kAdvancesRow = {{kAxad, kNyad, kXsua}};
constexpr ExchangeRow kDeclinesRow = {{kAxde, kNyde, kXsuc}};
constexpr ExchangeRow kHighsLessLowsRow = {{kAmnhnl, kNynhnl, kXsnhnl}};

constexpr const char* kSectionEnd = "Copyright";

// The line without the form feeds that cleared the screen before it.
std::string AfterFormFeeds(const std::string& s) {
  size_t start = s.find_first_not_of('\f');
  return start == std::string::npos ? std::string() : s.substr(start);
}

// The lines after a section header belong to it up to the page's
// copyright line; a page that lost that line ends where the next page
// begins, and that line is then the next page's, never an indicator line.
bool EndsSection(Conversion& conv, const std::string& line) {
  return StartsWith(AfterFormFeeds(line), kSectionEnd) ||
         ProdigyPageStart(conv, line.data(), int(line.size()));
}

// The values of the NYSE, NYSE Regular and AMEX volume lines are shown in
// thousands; NASDAQ's is not.
bool IsVolumeName(const IndicatorLine& entry) {
  const char* n = entry.name;
  if (std::strlen(n) >= 8) {
    const char* v = n + 5;
    if ((v[0] == 'V' || v[0] == 'v') && (v[1] == 'O' || v[1] == 'o') &&
        (v[2] == 'L' || v[2] == 'l'))
      return true;
  }
  return entry.slot == kNvol;
}

void AddIndicatorQuote(Conversion& conv, int slot, float price, float volume) {
  // Without a page header there is no day to give the quote.
  if (conv.currentDateCode == 0) return;
  // A figure in thousands beyond a float's range is no figure.
  if (!std::isfinite(price) || !std::isfinite(volume)) return;
  CapturedQuote q;
  std::memcpy(q.symbol, conv.indicators.symbols[slot], sizeof q.symbol);
  q.symbol[kIndicatorSymbolMax] = '\0';
  q.date = conv.currentDateCode;
  q.high = q.low = q.close = q.open = price;
  q.volume = volume;
  AddQuote(conv, q);
}

// "98.5 New Highs 45": the volume (in thousands) and, when given, the count
// of new highs or lows. The number of values read, as a formatted scan
// counts them.
int ReadVolumeAndCount(const std::string& text, float& volume, float& count) {
  TextScanner s(text);
  if (!s.Float(volume)) return 0;
  s.SkipSpace();
  std::string word;
  if (!(s.Literal('N') && s.Literal('e') && s.Literal('w') && s.Word(word, 32))) return 1;
  return s.Float(count) ? 3 : 2;
}

bool ReadOneNumber(const std::string& text, float& value) {
  TextScanner s(text);
  return s.Float(value);
}

// Treats one line of a section. False when it ends the section early (a
// line taken for the advance/decline figures was the section's end).
bool TreatIndicatorLine(Conversion& conv, const std::string& raw) {
  size_t start = raw.find_first_not_of(" \t\f");
  if (start == std::string::npos) return true;
  std::string line = raw.substr(start);
  const IndicatorLine* entry = nullptr;
  for (const IndicatorLine& e : kIndicatorLines) {
    if (StartsWith(line, e.name)) {
      entry = &e;
      break;
    }
  }
  if (entry == nullptr) return true;
  std::string value = line.substr(std::strlen(entry->name));
  int section = conv.indicators.section;
  bool exchange = section >= 0 && section < kExchangeSections;

  switch (entry->kind) {
    case kUpVolume: {
      if (!exchange) return true;
      float volume, highs;
      int n = ReadVolumeAndCount(value, volume, highs);
      if (n != 1 && n != 3) return true;
      EmitIndicator(conv, kUpVolumeRow.slot[section], volume * 1000);
      if (n == 3) {
        EmitIndicator(conv, kNewHighsRow.slot[section], highs);
        conv.indicators.sectionNewHighs = highs;
        conv.indicators.sectionNewHighsKnown = true;
      }
      return true;
    }
    case kDownVolume: {
      if (!exchange) return true;
      float volume, lows;
      int n = ReadVolumeAndCount(value, volume, lows);
      if (n != 1 && n != 3) return true;
      EmitIndicator(conv, kDownVolumeRow.slot[section], volume * 1000);
      if (n == 3) {
        EmitIndicator(conv, kNewLowsRow.slot[section], lows);
        // Without new highs from an "Up Vol " line the difference is not known.
        if (conv.indicators.sectionNewHighsKnown)
          EmitIndicator(conv, kHighsLessLowsRow.slot[section], conv.indicators.sectionNewHighs - lows);
      }
      return true;
    }
    case kAdvanceDecline: {
      if (!exchange) return true;
      float figures[2];
      bool read = true;
      for (float& f : figures) {
        std::string next;
        if (!ReadCaptureLine(conv.capture, next)) return false;
        // The page's end is never used up as a figure.
        if (EndsSection(conv, next)) return false;
        read = read && ReadOneNumber(next, f);
      }
      if (read) {
        EmitIndicator(conv, kAdvancesRow.slot[section], figures[0]);
        EmitIndicator(conv, kDeclinesRow.slot[section], figures[1]);
      }
      return true;
    }
    case kSlotLine: {
      float v;
      if (!ReadOneNumber(value, v)) return true;
      if (IsVolumeName(*entry)) v *= 1000;
      EmitIndicator(conv, entry->slot, v);
      return true;
    }
  }
  return true;
}

}  // namespace

IndicatorState DefaultIndicators() {
  IndicatorState state;
  for (int slot = 0; slot <= kIndicatorSlots; ++slot) {
    std::memset(state.symbols[slot], 0, sizeof state.symbols[slot]);
    std::memcpy(state.symbols[slot], kDefaultSymbols[slot], std::strlen(kDefaultSymbols[slot]));
  }
  return state;
}

std::string IndicatorSymbol(const IndicatorState& indicators, int slot) {
  if (slot < 1 || slot > kIndicatorSlots) return std::string();
  return std::string(indicators.symbols[slot]);
}

void EmitIndicator(Conversion& conv, int slot, float value) {
  if (slot < 1 || slot > kIndicatorSlots) return;
  switch (slot) {
    case kNyse:
      conv.indicators.nyseComposite = value;
      conv.indicators.nyseCompositeKnown = true;
      conv.indicators.nyseCompositeDate = conv.currentDateCode;
      return;
    case kNvol:
      // The composite reaches the file only with the NYSE volume after it;
      // never with a composite that this day's page did not show.
      if (conv.indicators.nyseCompositeKnown && conv.indicators.nyseCompositeDate == conv.currentDateCode)
        AddIndicatorQuote(conv, kNyse, conv.indicators.nyseComposite, value);
      break;
    case kNynh:
      conv.indicators.nyseNewHighs = value;
      conv.indicators.nyseNewHighsKnown = true;
      conv.indicators.nyseNewHighsDate = conv.currentDateCode;
      break;
    default:
      break;
  }
  AddIndicatorQuote(conv, slot, value, 0);
  if (slot == kNynl && conv.indicators.nyseNewHighsKnown &&
      conv.indicators.nyseNewHighsDate == conv.currentDateCode)
    AddIndicatorQuote(conv, kNynhnl, conv.indicators.nyseNewHighs - value, 0);
}

bool IndicatorParse(Conversion& conv, const char* line, int length) {
  std::string text = AfterFormFeeds(std::string(line, length > 0 ? size_t(length) : 0));
  int section = -1;
  for (int i = 0; i < int(sizeof kSections / sizeof kSections[0]); ++i) {
    if (StartsWith(text, kSections[i])) {
      section = i;
      break;
    }
  }
  if (section < 0) return false;
  conv.indicators.section = section;
  conv.indicators.sectionNewHighsKnown = false;
  std::string next;
  while (ReadCaptureLine(conv.capture, next) && !EndsSection(conv, next)) {
    if (!TreatIndicatorLine(conv, next)) break;
  }
  return true;
}

bool LoadIndicatorSymbols(IndicatorState& indicators) {
  int err = 0;
  std::string path = dos::FindExisting("", kTickerConfigName, &err);
  if (path.empty() && err == 0) return true;
  // Only a plain file is handed to the reader, which would wait on a FIFO.
  if (err == 0) {
    std::unique_ptr<platform::OpenFile> f = platform::CurrentEnv().Open(path, platform::OpenMode::kReadOnly);
    if (!f) err = errno ? errno : EIO;
    else f->Close();
  }
  // Values are read into cells wider than a slot, so that a symbol too long
  // for its slot is refused whole instead of being cut into another one.
  constexpr uint16_t kCell = 64;
  char values[kTickerKeyCount][kCell];
  core::KeywordEntry table[kTickerKeyCount + 1] = {};
  for (int i = 0; i < kTickerKeyCount; ++i) {
    values[i][0] = '\0';
    table[i] = core::KeywordEntry{kTickerKeys[i].name, "%s", values[i], 0, 0, kCell};
  }
  table[kTickerKeyCount] = core::KeywordEntry{nullptr, nullptr, nullptr, 0, 0, 0};
  // Whatever keeps the file from being read whole is said once, below, and
  // fails the run; a part of it is not used.
  if (err == 0 && core::ReadParameterFile(path, table, nullptr, [](const std::string&) {}) != 1)
    err = errno ? errno : EIO;
  if (err != 0) {
    // The quotes of renamed indicators would come out under the built-in
    // symbols with no word of why.
    core::ConsolePrint(core::MessageText(kMsgTickerConfigUnreadable), path.empty() ? kTickerConfigName : path,
                       dos::ErrorText(err));
    return NoSettingsFile(err);
  }
  for (int i = 0; i < kTickerKeyCount; ++i) {
    size_t n = strnlen(values[i], kCell);
    if (n == 0 || n > size_t(kIndicatorSymbolMax)) continue;
    char* slot = indicators.symbols[kTickerKeys[i].slot];
    std::memset(slot, 0, kIndicatorSymbolMax + 1);
    std::memcpy(slot, values[i], n);
  }
  return true;
}

}  // namespace convert
