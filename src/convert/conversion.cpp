#include "convert/conversion.h"

#include "convert/virtual_array.h"

namespace convert {

Conversion gConversion;
ConversionState& gConv = gConversion.shared;

void ResetConversion() {
  CloseCaptureFile();
  CloseQuoteTable();
  FreeTranslations();
  gConversion = Conversion();
}

void ResetServiceParsers() {
  gConversion.compuServe = CompuServeState();
  gConversion.tickerTable = TickerTableState();
  gConversion.genieQuotes = GenieQuotesState();
  gConversion.hq = HqState();
  gConversion.tradeline = TradelineState();
  gConversion.indicators = DefaultIndicators();
  // The Prodigy page kind, which the //HQ column layout shares.
  gConv.pageKind = 0;
}

void BeginConversion(int32_t latestDate) {
  // Each conversion reports on its own files: a capture that could not be
  // opened in an earlier one of the program run does not fail this one.
  gConv.status = 0;
  gConv.latestDate = latestDate;
  gConversion.sortComparisons = 0;
}

void BeginCapture(const std::string& shownName) {
  gConv.captureName = shownName;
  gConv.fileMonth = gConv.fileDay = 0;
  gConv.screenYear = gConv.screenMonth = gConv.screenDay = 0;
  gConv.refusedSymbols.clear();
}

void EndConversion() { gConv.latestDate = 0; }

}  // namespace convert
