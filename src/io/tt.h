// The TT family: each security is one "<SYMBOL>.TT<period>" file (a
// 16-byte header with the price code, then 16-byte records); only ".TTD"
// files are opened, created and written, the weekly, monthly and yearly
// ones appear in listings. These are the family's twelve FormatDriver
// operations.
//
// Handles are independent objects. A symbol becomes a file name: one that
// is empty, longer than 14 characters, holds '/', '\' or is "." or ".."
// opens and creates nothing (null handle). The record written last is the
// file's last record; CloseSecurity cuts off the bytes of records that no
// longer count, so the next open counts the same records.
//
// A day appended is written in place. A write over a record the file
// counts rewrites the file beside the old one (RecordFile) and the new
// file takes its name at CommitRecords or CloseSecurity; a rewrite that
// fails leaves the file as it was.
#pragma once

#include <cstdint>
#include <string>

#include "io/format_driver.h"

namespace io::tt {

int CloseSecurity(SecurityHandle s);
// See CommitRecords (format_driver.h).
int CommitRecords(SecurityHandle s);
// See RecordHolds (format_driver.h).
bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r);
// 0 (nothing written) also for a file whose price code cannot store prices.
int WriteRecord(SecurityHandle s, const QuoteRecord& r);
int ReadRecord(SecurityHandle s, QuoteRecord& r);
int16_t TellRecord(SecurityHandle s);
void DescribeSecurity(SecurityHandle s, SecurityEntry& e);
int SeekRecord(SecurityHandle s, int16_t offset, int whence);
// A new file holds only its header; the handle is positioned at record 0
// with first and last date 0. Null when the file exists already.
SecurityHandle CreateSecurity(DirectoryHandle d, const SecurityEntry& e);
// Null for a missing file, for one that holds no record, and for one
// whose header holds no known price code (errno EUCLEAN, Refusal says
// why); otherwise positioned after the first record (index 1).
SecurityHandle OpenSecurity(DirectoryHandle d, const char* symbol, int32_t locator);
// Whence must be 0: the listing restarts and `offset` entries are skipped.
int SeekDirectory(DirectoryHandle d, int16_t offset, int whence);
int NextSecurity(DirectoryHandle d, SecurityEntry& e);
int CloseDirectory(DirectoryHandle d);
// Never null, whether or not the directory exists.
DirectoryHandle OpenDirectory(const char* path);

bool IsTtDirectory(DirectoryHandle d);
// Why the last OpenSecurity found the file and still gave null, or empty.
std::string Refusal(DirectoryHandle d);

}  // namespace io::tt
