// The MetaStock family: a data directory is its master file "MASTER" (read
// once when the directory opens and kept in memory; the program never
// creates one) plus F<n>.DAT and F<n>.DOP per security. Beside MASTER a
// directory may keep EMASTER (the same securities with IEEE dates) and
// XMASTER (the securities past the first 255, prices in F<n>.MWD). These
// are the family's twelve FormatDriver operations and its directory
// queries.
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

// Message file numbers of the family's own console lines and notes.
constexpr int kMsgCountBeyondFile = 40300;  // path, records counted, records held
constexpr int kMsgHeaderCut = 40303;        // path, bytes it holds, bytes of the header
constexpr int kMsgXmasterCreated = 40301;   // file name, directory

int CloseSecurity(SecurityHandle s);
// See CommitRecords (format_driver.h).
int CommitRecords(SecurityHandle s);
// See RecordHolds (format_driver.h).
bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r);
int WriteRecord(SecurityHandle s, const QuoteRecord& r);
int ReadRecord(SecurityHandle s, QuoteRecord& r);
// ReadRecord giving the volume alone (the averaging window reads dozens
// of records a security for their volumes).
int ReadVolume(SecurityHandle s, float& volume);
int16_t TellRecord(SecurityHandle s);
void DescribeSecurity(SecurityHandle s, SecurityEntry& e);
int SeekRecord(SecurityHandle s, int16_t offset, int whence);
// A new security goes into MASTER while it has room: under the number
// after the highest, or, when the highest is 255, under the lowest number
// that no record uses and whose F<n>.DAT does not exist; EMASTER, where it
// is kept, gets its record. With MASTER full it goes into XMASTER under the
// header's next file number, as F<n>.MWD without a .DOP file (XMASTER is
// created, with one console line, when the directory has none).
// Null when the symbol exists with the entry's period, for a field count
// outside 1..7, when the next MASTER number is taken, when neither file
// has room (XMASTER found damaged counts as none), or when the data file
// cannot be created (then no master file has been written).
SecurityHandle CreateSecurity(DirectoryHandle d, const SecurityEntry& e);
SecurityHandle OpenSecurity(DirectoryHandle d, const char* symbol, int32_t locator);
int SeekDirectory(DirectoryHandle d, int16_t offset, int whence);
int NextSecurity(DirectoryHandle d, SecurityEntry& e);
int CloseDirectory(DirectoryHandle d);
DirectoryHandle OpenDirectory(const char* path);
// OpenDirectory, telling a directory another program holds apart from one
// that cannot be used. Opened not for update, a repair found on opening a
// security (a mended record count) is used but never written.
DirectoryHandle OpenDirectoryWithStatus(const char* path, OpenStatus& status, const LockWait& wait,
                                        bool forUpdate = true);
// Opened to be read: no lock is taken and nothing is written, not even a repair.
DirectoryHandle OpenDirectoryToRead(const char* path);

bool IsMetaStockDirectory(DirectoryHandle d);
// The securities of MASTER and (when it is read) XMASTER, at most 32767;
// 0 for a handle of another family.
int16_t CountSecurities(DirectoryHandle d);
// True when CreateSecurity has a place for one more security.
bool CanTakeOneMore(DirectoryHandle d);
// The files the directory leaves alone, and why (see data_directory.h).
std::vector<DirectoryNote> Notes(DirectoryHandle d);
// Why the last OpenSecurity in the directory found its security and still
// gave null (errno EUCLEAN then): one line without its end, or empty.
std::string Refusal(DirectoryHandle d);
// Why a symbol the directory does not list may still be one of its
// securities (a master file that lost records), or empty.
std::string MayHoldUnlisted(DirectoryHandle d);

}  // namespace io::metastock
