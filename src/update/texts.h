// Texts the update stages compose: the numbers of their own messages in
// the message file, and the form in which dates are shown. Outside text
// (symbols, names, file names) is shown through platform::ShowControls, so
// that a name can never drive the terminal or break a line of a file.
#pragma once

#include <string>

namespace update {

// Messages of the update stages beyond the design's own numbers.
constexpr int kMsgQuoteRefused = 40000;         // symbol, date
constexpr int kMsgStoredRecordRefused = 40001;  // symbol, date
constexpr int kMsgNotWritten = 40002;           // symbol, reason
constexpr int kMsgNoConvertedFile = 40003;      // name
constexpr int kMsgSkippedUnasked = 40004;       // symbol
constexpr int kMsgSymbolTooLong = 40005;        // symbol
constexpr int kMsgReportNotWritten = 40006;     // name, symbol (report line)
constexpr int kMsgNotUpdatedCount = 40007;      // count
constexpr int kMsgWriteFailedReason = 40008;    // (the reason's text)
constexpr int kMsgCannotCreate = 40009;         // symbol, directory number
constexpr int kMsgSymbolUnusable = 40010;       // symbol
constexpr int kMsgCannotOpenReason = 40011;     // the system's reason (the reason shown in 40002)
constexpr int kMsgDirectoryUnreadable = 40012;  // directory, the system's reason
constexpr int kMsgDirectoryReason = 40014;      // the system's reason a directory did not open

// A date value as a person reads it: MM/DD/YYYY.
std::string ShownDate(float dateValue);

// Why a write to the symbol index failed (UpdateStages::IndexWriteFailed).
void SayIndexWriteFailed();
// A failure that ends the program: in the error pop-up, or on the console
// when the kit is down.
void SayStop(const std::string& text);

}  // namespace update
