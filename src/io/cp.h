// The CP family: each security is one "<SYMBOL>.PRO" file of 26-byte
// records in its data directory; the directory listing is the list of
// those files. Its operations are behind Family().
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

// The family (see format_driver.h). Beyond the twelve operations:
// - CreateSecurity gives null when the file exists already (it is left as
//   it is) or cannot be created. OpenDirectory is never null, whether or
//   not the directory exists; SeekDirectory's whence must be 0 (the
//   listing restarts and `offset` entries are skipped).
// - A new security is created in directory 1 with its symbol as its name;
//   the data file shown is <SYMBOL>.PRO. A captured symbol becomes a file
//   name: blanks turn into '_', '/' into '-'. No folder is recognised by a
//   file of its own (a folder without a mark is taken as CP's).
const DataFamily& Family();

}  // namespace io::cp
