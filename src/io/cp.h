// The CP family: each security is one "<SYMBOL>.PRO" file of 26-byte
// records in its data directory; the directory listing is the list of
// those files. These are the family's twelve FormatDriver operations.
//
// Directory and security handles are independent objects, so several CP
// directories can be open and listed at once. The listing is taken at the
// first NextSecurity after OpenDirectory or SeekDirectory, as in TT. A symbol becomes a file name:
// one that is empty, longer than 14 characters, holds '/', '\' or is "." or
// ".." opens and creates nothing (null handle). Records after a write stay
// in the file; DescribeSecurity follows the writes (record count, first
// and last date).
//
// A day appended is written in place. A write over a record the file
// holds rewrites the file beside the old one (RecordFile) and the new file
// takes its name at CommitRecords or CloseSecurity; a rewrite that fails
// leaves the file as it was.
#pragma once

#include <cstdint>

#include "io/format_driver.h"

namespace io::cp {

int CloseSecurity(SecurityHandle s);
// See CommitRecords (format_driver.h).
int CommitRecords(SecurityHandle s);
// See RecordHolds (format_driver.h).
bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r);
int WriteRecord(SecurityHandle s, const QuoteRecord& r);
int ReadRecord(SecurityHandle s, QuoteRecord& r);
int16_t TellRecord(SecurityHandle s);
void DescribeSecurity(SecurityHandle s, SecurityEntry& e);
int SeekRecord(SecurityHandle s, int16_t offset, int whence);
// Null when the file exists already (it is left as it is) or cannot be
// created.
SecurityHandle CreateSecurity(DirectoryHandle d, const SecurityEntry& e);
SecurityHandle OpenSecurity(DirectoryHandle d, const char* symbol, int32_t locator);
// Whence must be 0: the listing restarts and `offset` entries are skipped.
int SeekDirectory(DirectoryHandle d, int16_t offset, int whence);
int NextSecurity(DirectoryHandle d, SecurityEntry& e);
int CloseDirectory(DirectoryHandle d);
// Never null, whether or not the directory exists.
DirectoryHandle OpenDirectory(const char* path);

}  // namespace io::cp
