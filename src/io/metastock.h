// The MetaStock family: a data directory is its master file "MASTER" (read
// once when the directory opens and kept in memory; the program creates
// one only in an empty folder, MakeEmptyDirectory) plus F<n>.DAT and F<n>.DOP per security. Beside MASTER a
// directory may keep EMASTER (the same securities with IEEE dates) and
// XMASTER (the securities past the first 255, prices in F<n>.MWD). These
// are the family's operations and its directory queries, behind
// Family().
//
// The listing gives the MASTER securities, then the XMASTER ones. An
// XMASTER security's locator is kXmasterLocator plus the byte offset of
// its record in XMASTER; a MASTER security's is the byte offset of its
// record in MASTER, as always (below 2^21, so the two never meet).
//
// EMASTER is kept in step (dates follow MASTER's; new securities get their
// record) only when it agrees with MASTER as a whole: the same count, and
// a record with the same file number and symbol for every MASTER record.
// XMASTER is read and written only when its header is whole: the marker,
// two equal counts, and a size that holds the records they count. A file
// that fails is never written; it is named with the reason in the
// directory's notes, and the directory is worked from MASTER alone (then
// the 255 limit stays).
//
// While a directory is open for updating its MASTER carries an advisory
// write lock (an fcntl record lock on the whole file), so one updater at a
// time writes it. OpenDirectory waits for a lock held elsewhere as long as
// the LockWait says (ten minutes by default), then gives up with the
// status kBusy. The lock goes with the last close, or with the process.
// OpenDirectoryToRead takes no lock and never waits; a later
// OpenDirectory of the same directory takes the lock then.
//
// Directory handles are shared: opening a directory that is already open
// (the same MASTER file, by whatever path) gives the same handle, and each
// OpenDirectory is paired with one CloseDirectory. Security handles are
// independent; their master record and data-file header stay in memory and
// reach the disk at CloseSecurity when something was written.
//
// A day appended goes into the data file in place (the record, then at the
// close the master record and the header's count). A write over a record
// the file counts (an earlier day inserted, a verification from record 0)
// rewrites the data file beside the old one instead (RecordFile), and the
// new file, its header inside, takes the old one's name at CommitRecords or
// CloseSecurity; the master record (MASTER and EMASTER, or XMASTER) is
// written after that rename. A rewrite that fails leaves the data file and
// the master files as they were.
//
// A data file that two security records name is written for neither
// (each would write its days into the other's history): both records are
// noted, and OpenSecurity refuses either. A data-file header that counts
// fewer records than the file holds is mended when the records after the
// count follow on in date (said; on disk at the close) and refused
// otherwise, so that no record the file holds is written over.
//
// Failures: null handles from the open and create operations, 0 from
// ReadRecord/WriteRecord, non-zero from SeekRecord. A seek direction other
// than 0, 1, 2 ends the program with status 255. Null or foreign handles
// are contract violations.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "io/data_directory.h"
#include "io/format_driver.h"

namespace io::metastock {

constexpr int32_t kXmasterLocator = 0x40000000;

// The family (see format_driver.h). Beyond the twelve operations:
// - CreateSecurity: a new security goes into MASTER while it has room:
//   under the number after the highest, or, when the highest is 255, under
//   the lowest number that no record uses and whose F<n>.DAT does not
//   exist; EMASTER, where it is kept, gets its record. With MASTER full it
//   goes into XMASTER under the header's next file number, as F<n>.MWD
//   without a .DOP file (XMASTER is created, with one console line, when
//   the directory has none). Null when the symbol exists with the entry's
//   period, for a field count outside 1..7, when the next MASTER number is
//   taken, when neither file has room (XMASTER found damaged counts as
//   none), or when the data file cannot be created (then no master file
//   has been written).
// - OpenDataDirectory tells a directory another program holds apart from
//   one that cannot be used. Opened not for update, a repair found on
//   opening a security (a mended record count) is used but never written.
//   OpenDataDirectoryToRead takes no lock and writes nothing, not even a
//   repair.
// - RoomIn counts the securities of MASTER and (when it is read) XMASTER,
//   at most 32767.
// - New securities are asked for (a name and a directory); the data file
//   shown is F<n>.DAT, or F<n>.MWD for an XMASTER security; a folder with a
//   MASTER is recognised as MetaStock's.
const DataFamily& Family();

}  // namespace io::metastock
