// The activity report "qrv.rpt": one line per updated security in pages of
// 60 counted lines (a header counts 5), with the day's prices, volume,
// volume change, price change and the high/low marks. Replaced at every
// run; lines end in CR LF. The symbol index is opened and closed with it.
#pragma once

#include <string>

#include "io/format_driver.h"

namespace update {

constexpr const char* kReportFileName = "qrv.rpt";

// Opens the report and the symbol index; when either cannot be opened the
// program ends (exit codes 102 and 103).
void OpenReport();
void CloseReport();
// The line of the current security (gUpdate.entry) for its two newest days.
void ReportLine(const io::QuoteRecord& previous, const io::QuoteRecord& last);
// A line of its own after the security lines (a security not updated, a
// file left alone), counted like them.
void ReportNote(const std::string& text);

}  // namespace update
