// Placeholder parsers: every service answers "not mine" until its module
// is written. Each function moves to its service's module.
#include "convert/services.h"

namespace convert {

bool ProdigyRecognise(const char*, int) { return false; }
bool ProdigyParse(const char*, int) { return false; }
bool HqRecognise(const char*, int) { return false; }
bool HqParse(const char*, int) { return false; }
bool TradelineRecognise(const char*, int) { return false; }
bool TradelineParse(const char*, int) { return false; }
bool GenieTableRecognise(const char*, int) { return false; }
bool GenieTableParse(const char*, int) { return false; }
bool GenieQuotesRecognise(const char*, int) { return false; }
bool GenieQuotesParse(const char*, int) { return false; }
bool CompuServeRecognise(const char*, int) { return false; }
bool CompuServeParse(const char*, int) { return false; }
bool TickerTableRecognise(const char*, int) { return false; }
bool TickerTableParse(const char*, int) { return false; }
bool IndicatorParse(const char*, int) { return false; }
void LoadIndicatorSymbols() {}
void ResetServiceParsers() {}

}  // namespace convert
