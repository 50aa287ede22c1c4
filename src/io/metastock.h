// The MetaStock family: a data directory is its master file "MASTER" (read
// once when the directory opens and kept in memory; the program never
// creates one) plus F<n>.DAT and F<n>.DOP per security. These are the
// family's twelve FormatDriver operations and CountSecurities.
//
// Directory handles are shared: opening a directory that is already open
// (the same MASTER file, by whatever path) gives the same handle, and each
// OpenDirectory is paired with one CloseDirectory. Security handles are
// independent; their master record and data-file header stay in memory and
// reach the disk at CloseSecurity when something was written.
//
// Failures: null handles from the open and create operations, 0 from
// ReadRecord/WriteRecord, non-zero from SeekRecord. A seek direction other
// than 0, 1, 2 ends the program with status 255. Null or foreign handles
// are contract violations.
#pragma once

#include <cstdint>

#include "io/format_driver.h"

namespace io::metastock {

int CloseSecurity(SecurityHandle s);
int WriteRecord(SecurityHandle s, const QuoteRecord& r);
int ReadRecord(SecurityHandle s, QuoteRecord& r);
int16_t TellRecord(SecurityHandle s);
void DescribeSecurity(SecurityHandle s, SecurityEntry& e);
int SeekRecord(SecurityHandle s, int16_t offset, int whence);
// Null when the symbol exists with the entry's period, when the master
// already holds 255 securities or its next file number would not fit in a
// byte or is taken, for a field count outside 1..7, or when F<n>.DAT
// cannot be created (then nothing has been written to MASTER).
SecurityHandle CreateSecurity(DirectoryHandle d, const SecurityEntry& e);
SecurityHandle OpenSecurity(DirectoryHandle d, const char* symbol, int32_t locator);
int SeekDirectory(DirectoryHandle d, int16_t offset, int whence);
int NextSecurity(DirectoryHandle d, SecurityEntry& e);
int CloseDirectory(DirectoryHandle d);
DirectoryHandle OpenDirectory(const char* path);

// The header's number of securities (the new-security dialogue leaves out
// directories that hold 255); 0 for a handle of another family.
int16_t CountSecurities(DirectoryHandle d);

}  // namespace io::metastock
