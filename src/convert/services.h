// The service parsers the conversion driver offers capture lines to. Each
// takes one line and its length (counting the newline when the line had
// one) and answers whether it accepted it. A recogniser that accepts a line
// has already treated it as the first line of its screens.
#pragma once

#include <string>

namespace convert {

// Kind 1: Prodigy pages.
bool ProdigyRecognise(const char* line, int length);
bool ProdigyParse(const char* line, int length);
// Kinds 2 and 3: Dow Jones //HQ and //TRADELINE.
bool HqRecognise(const char* line, int length);
bool HqParse(const char* line, int length);
bool TradelineRecognise(const char* line, int length);
bool TradelineParse(const char* line, int length);
// Kinds 4 and 5: the GEnie closing-quote table and GEnie Quotes.
bool GenieTableRecognise(const char* line, int length);
bool GenieTableParse(const char* line, int length);
bool GenieQuotesRecognise(const char* line, int length);
bool GenieQuotesParse(const char* line, int length);
// Kinds 6 and 7: CompuServe quote screens and the ticker table screen.
bool CompuServeRecognise(const char* line, int length);
bool CompuServeParse(const char* line, int length);
bool TickerTableRecognise(const char* line, int length);
bool TickerTableParse(const char* line, int length);

// The market indicator section reader (lines of a Prodigy capture that the
// Prodigy parser rejected).
bool IndicatorParse(const char* line, int length);
// Reads "ticker.cnf" into the indicator symbols (start of each conversion).
// True when there is none or it was read. When it cannot be read it is said
// on the console and the built-in symbols stand; false when it is there but
// its read failed (not for a name that is no plain file, NoSettingsFile):
// the conversion must not pass for a good one.
bool LoadIndicatorSymbols();

}  // namespace convert
