// The TT family: each security is one "<SYMBOL>.TT<period>" file (a
// 16-byte header with the price code, then 16-byte records); only ".TTD"
// files are opened, created and written, the weekly, monthly and yearly
// ones appear in listings. Its operations are behind Family().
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

// The family (see format_driver.h). Beyond the twelve operations:
// - WriteRecord gives 0 (nothing written) also for a file whose price code
//   cannot store prices. CreateSecurity makes a file that holds only its
//   header; the handle is positioned at record 0 with first and last date
//   0; null when the file exists already. OpenSecurity gives null for a
//   missing file, for one that holds no record, and for one whose header
//   holds no known price code (errno EUCLEAN, RefusalIn says why);
//   otherwise it is positioned after the first record (index 1).
//   OpenDirectory is never null, whether or not the directory exists;
//   SeekDirectory's whence must be 0.
// - The family takes no new security; the data file shown is
//   <SYMBOL>.TTD.
const DataFamily& Family();

}  // namespace io::tt
