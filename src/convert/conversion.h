// The conversion's program-wide state, all of it in one object.
//
// What lives for the program run: the shared state (gConv) with the
// current date code, the page kind, today, the debug flag and the status
// word (which each conversion starts at 0), every service parser's state,
// and the user-defined line format. What
// lives for one step: the translation table (a conversion or a download's
// ticker list loads and frees it). What lives for one conversion: the
// quote table with its status window, and the sort's comparison count.
// What lives for one capture: the capture being read and its name, dates
// and refused symbols. The driver makes each part afresh where its
// lifetime begins (BeginConversion, BeginCapture, EndConversion); nothing
// else resets them.
//
// A test makes the whole object as at program start with ResetConversion.
#pragma once

#include <string>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/compuserve.h"
#include "convert/dowjones.h"
#include "convert/driver.h"
#include "convert/genie.h"
#include "convert/indicators.h"
#include "convert/ticker_table.h"
#include "convert/translation.h"

namespace convert {

struct Conversion {
  // For the program run.
  ConversionState shared;
  CompuServeState compuServe;
  TickerTableState tickerTable;
  GenieQuotesState genieQuotes;
  HqState hq;
  TradelineState tradeline;
  IndicatorState indicators = DefaultIndicators();
  FormatState format;
  // For one step that loads a translation file.
  TranslationTable translations;
  // For one conversion.
  QuoteTable quoteTable;
  int sortComparisons = 0;
  // For one capture.
  CaptureSource capture;
};

// The one instance.
extern Conversion gConversion;

// Releases what the object holds (the quote table, the translation table,
// an open capture) and makes it afresh, as at program start.
void ResetConversion();
// Only the service parsers' states (and the page kind they share) back to
// program start, leaving the rest: for tests that feed several captures to
// the parsers as several program runs would.
void ResetServiceParsers();

// The lifetimes the driver gives the parts. BeginConversion: the status
// word starts at 0 for this conversion's own files, and no quote is dated
// after `latestDate` (today's date code). BeginCapture: the capture's name
// (as shown) is set, and its date, the day of its screens and the symbols
// refused in it start afresh. EndConversion: no latest date.
void BeginConversion(int32_t latestDate);
void BeginCapture(const std::string& shownName);
void EndConversion();

}  // namespace convert
