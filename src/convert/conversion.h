// One conversion's state, all of it in one object that ConvertCaptures
// makes for its run and hands to every service parser; a parser reads and
// writes nothing else. A test makes one of its own, with a quote sink of
// its own where that shows more simply what a parser produced.
//
// What lives for the conversion: the current date code, the page kind, the
// status word, the Prodigy texts, every service parser's state (kept from
// one capture to the next: a screen may go on in the next capture) and
// the latest date a quote may have. What lives for one capture: the
// capture being read and its name, dates and refused symbols, which
// BeginCapture makes afresh. Today's date and the debug flag are the run's
// (core/run_context.h); the quotes go to the sink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/capture.h"
#include "convert/compuserve.h"
#include "convert/dowjones.h"
#include "convert/genie.h"
#include "convert/indicators.h"
#include "convert/ticker_table.h"
#include "core/run_context.h"

namespace convert {

struct Conversion {
  Conversion(core::RunContext& run, QuoteSink& quotes) : run(run), quotes(quotes) {}
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Today's date (refreshed by the parsers of screens that show no year)
  // and the debug flag.
  core::RunContext& run;
  // Where every quote that passes AddQuote's guard goes.
  QuoteSink& quotes;

  // For the conversion.
  int32_t currentDateCode = 0;  // the last date code any parser built
  int pageKind = 0;             // Prodigy page kind, shared with //HQ
  // No quote is dated after it (today's date code; 0 for no limit).
  int32_t latestDate = 0;
  // 0, or -1 once a capture could not be read or held no known screen.
  int16_t status = 0;
  // The Prodigy header word, scan format and page markers as the message
  // file words them, indexed by message number - kFirstProdigyText; an
  // entry is "" when the file has no such message (LoadProdigyTexts; read
  // them through ProdigyText).
  std::vector<std::string> prodigyTexts;
  CompuServeState compuServe;
  TickerTableState tickerTable;
  GenieQuotesState genieQuotes;
  HqState hq;
  TradelineState tradeline;
  IndicatorState indicators = DefaultIndicators();

  // For one capture.
  CaptureSource capture;
  std::string captureName;  // upper-cased name of the capture being read
  int fileMonth = 0;        // date of the capture being read (its last change)
  int fileDay = 0;
  // The day the screens of the capture being read show in their own
  // header (year - 1900, month, day; all 0 until one is seen). Where a
  // screen has shown its day, it is the day its times of day belong to.
  int screenYear = 0;
  int screenMonth = 0;
  int screenDay = 0;
  // Symbols already reported as refused in the capture being read, so
  // that a long history under one of them says so once.
  std::vector<std::string> refusedSymbols;
};

// The capture's name (as shown) is set, and its dates, the day of its
// screens and the symbols refused in it start afresh.
void BeginCapture(Conversion& conv, const std::string& shownName);
// Only the service parsers' states (and the page kind they share) back to
// their start, leaving the rest: for tests that feed several captures to
// the parsers as several conversions would.
void ResetServiceParsers(Conversion& conv);

// What the conversion keeps beyond any one conversion (the user line
// format, the translation table) back to program start: for tests.
void ResetConversion();

}  // namespace convert
