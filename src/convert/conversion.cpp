/*
 * Puts conversion state back to its start at three scopes: one capture, one conversion's service
 * parsers, and what outlives any conversion.
 */
#include "convert/conversion.h"

#include "convert/ascii_format.h"
#include "convert/translation.h"

namespace convert {

void BeginCapture(Conversion& conv, const std::string& shownName) {
  conv.captureName = shownName;
  // ConvertFile sets these only after the capture opens, so a failed open leaves them 0.
  conv.fileMonth = conv.fileDay = 0;
  conv.screenYear = conv.screenMonth = conv.screenDay = 0;
  conv.refusedSymbols.clear();
}

void ResetServiceParsers(Conversion& conv) {
  conv.compuServe = CompuServeState();
  conv.tickerTable = TickerTableState();
  conv.genieQuotes = GenieQuotesState();
  conv.hq = HqState();
  conv.tradeline = TradelineState();
  // Also discards whatever LoadIndicatorSymbols had put in this state.
  conv.indicators = DefaultIndicators();
  // The Prodigy page kind, which the //HQ column layout shares.
  conv.pageKind = 0;
}

void ResetConversion() {
  FreeTranslations();
  ResetFormat();
}

}  // namespace convert
