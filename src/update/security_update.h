// The security update: one security at a time, the tail of its data file
// that the new quotes touch is read into the day buffer, the quotes are
// merged in by date (a day already present is replaced), the tail is
// written back, and the day's figures are computed, shown in colour, put
// in the report and kept in the symbol record. Also the reports-only mode,
// which does all of that without writing a record.
//
// Works on gUpdate (run_state.h): the security the quote matching
// opened, its entry and its symbol record. Conditions that end the run go
// through FatalStop.
#pragma once

#include <string>

#include "io/format_driver.h"

namespace update {

// Allocates the day buffer in the program's heap (up to 10,000 days).
void AllocateDayBuffer();
void FreeDayBuffer();
void EmptyDayBuffer();

// Called once the group's security is found (or created) and described:
// decides between an incremental update and a full verification, and reads
// the file's tail from the first record's place into the buffer.
void PrepareSecurity(const io::QuoteRecord& first);
// Merges one record into the buffer (implausible records are refused with
// a console line). A quote earlier than the tail read so far first
// extends the tail backwards to its place, so quotes may come in any
// order.
void AddRecord(const io::QuoteRecord& record, bool fromFile = false);
// Writes back (the days the file holds byte for byte already are not
// written again), computes, reports, stores and closes the security.
void FinishSecurity(const std::string& symbol);
// Reports-only mode: every daily security of every directory.
void RecomputeAllSecurities();

// True when the record's numbers are sound and its date plausible (year
// from 1960 up to this year). A damaged number goes to the run's check
// handler: with FULL_FILE_VERIFY the field reads as 0; without, the
// security is not updated (FinishSecurity says so) and false comes back.
bool CheckRecord(io::QuoteRecord& record);
// Index just after the last record earlier than the record (0 for none);
// leaves that record in gUpdate.recordBefore.
int16_t FindInsertionPoint(const io::QuoteRecord& record);
// The figures of the newest day (gUpdate.figures) and the symbol record's
// price change.
void ComputeChanges(const io::QuoteRecord& previous, const io::QuoteRecord& last);

// A security whose quotes could not be applied (an I/O error, a damaged
// number): said on the console and in the report, counted for the run's
// result. The report line gives `reportReason` (a few words) when it is
// not empty, and otherwise says that the data file could not be written.
void NotUpdated(const std::string& symbol, const std::string& reason, const std::string& name,
                const std::string& reportReason = std::string());

// Lists the day buffer on the console (debug runs).
void ListDayBuffer();

// The attribute of a security's console line for its figures.
int SecurityLineColour(const struct DayFigures& figures);

}  // namespace update
