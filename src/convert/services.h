// The service parsers the conversion driver offers capture lines to. Each
// takes the conversion it works for (conversion.h: its state, the capture
// to read ahead in, the sink its quotes go to), one line and its length
// (counting the newline when the line had one) and answers whether it
// accepted it. A recogniser that accepts a line has already treated it as
// the first line of its screens.
#pragma once

#include <string>

namespace convert {

struct Conversion;
struct IndicatorState;

// Kind 1: Prodigy pages.
bool ProdigyRecognise(Conversion& conv, const char* line, int length);
bool ProdigyParse(Conversion& conv, const char* line, int length);
// Kinds 2 and 3: Dow Jones //HQ and //TRADELINE.
bool HqRecognise(Conversion& conv, const char* line, int length);
bool HqParse(Conversion& conv, const char* line, int length);
bool TradelineRecognise(Conversion& conv, const char* line, int length);
bool TradelineParse(Conversion& conv, const char* line, int length);
// Kinds 4 and 5: the GEnie closing-quote table and GEnie Quotes.
bool GenieTableRecognise(Conversion& conv, const char* line, int length);
bool GenieTableParse(Conversion& conv, const char* line, int length);
bool GenieQuotesRecognise(Conversion& conv, const char* line, int length);
bool GenieQuotesParse(Conversion& conv, const char* line, int length);
// Kinds 6 and 7: CompuServe quote screens and the ticker table screen.
bool CompuServeRecognise(Conversion& conv, const char* line, int length);
bool CompuServeParse(Conversion& conv, const char* line, int length);
bool TickerTableRecognise(Conversion& conv, const char* line, int length);
bool TickerTableParse(Conversion& conv, const char* line, int length);

// The market indicator section reader (lines of a Prodigy capture that the
// Prodigy parser rejected).
bool IndicatorParse(Conversion& conv, const char* line, int length);
// Reads "ticker.cnf" into the indicator symbols (start of each conversion).
// True when there is none or it was read. When it cannot be read it is said
// on the console and the built-in symbols stand; false when it is there but
// its read failed (not for a name that is no plain file, NoSettingsFile):
// the conversion must not pass for a good one.
bool LoadIndicatorSymbols(IndicatorState& indicators);

}  // namespace convert
