// The format driver: the data-file families (MetaStock, CP, TT) behind one
// interface, DataFamily, and the records that cross it. Nothing outside
// src/io touches a data file directly, and nothing outside src/io names a
// family: the family of a DATA_FORMAT comes from FamilyFor, the family of
// the program's run from SelectedFamily.
//
// Handles are created by a family and released only by its close
// operations; a null handle means failure. A handle goes back only to the
// family that gave it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace io {

// One day of one security, in memory order (every file layout differs).
struct QuoteRecord {
  float date = 0;  // date value YYMMDD, YY = year - 1900
  float high = 0;
  float low = 0;
  float close = 0;
  float volume = 0;
  float open = 0;
  float openInterest = 0;
};

// What a handle points at is the family's own; these bases only let a
// family tell its handles from another's.
struct Directory {
  virtual ~Directory() = default;
};
struct Security {
  virtual ~Security() = default;
};
using DirectoryHandle = Directory*;
using SecurityHandle = Security*;

struct SecurityEntry {
  char symbol[15] = {};
  char name[17] = {};
  float firstDate = 0;
  float lastDate = 0;
  char period = 0;
  uint8_t fieldCount = 0;
  uint16_t fileNumber = 0;  // MetaStock: n of F<n>.DAT, or of F<n>.MWD above 255
  uint8_t flag = 0;
  int16_t lastRecord = 0;  // records + 1
  DirectoryHandle directory = nullptr;
  int32_t locator = 0;
  int16_t sequence = 0;
};

// What a verification asks of a whole file and what it learns (see
// DataFamily::ScanRecords). A record passes when its high, low, close and
// volume (and, with seven fields, its open and open interest) are sound
// numbers (at most a quarter of the largest float in size), its date is a
// whole date value of month 1 to 12, day 1 to 31 and a year from 1960 to
// `latestYear`, it is later than the record before it, and every number
// is stored in the bytes the family would write for it.
struct RecordScan {
  // Asked.
  int latestYear = 0;         // year - 1900
  int32_t figuresBefore = 0;  // the records whose lows and highs count
  // Given and folded into, as records in order: a low below lowestLow
  // takes its place (and its date), a high above highestHigh too; a tie
  // keeps the earlier.
  float lowestLow = 0, lowestLowDate = 0;
  float highestHigh = 0, highestHighDate = 0;
  // Found.
  int32_t records = 0;  // records the file counts
  float firstDate = 0;  // the first one's date (when records > 0)
  float lastDate = 0;   // the last one's
};

constexpr int kSeekSet = 0;
constexpr int kSeekCur = 1;
constexpr int kSeekEnd = 2;

enum class OpenStatus {
  kOpened,
  kCannotOpen,  // the directory cannot be used (errno says why)
  kBusy,        // another program is writing it: leave it untouched
};

// How an updater waits for a directory that another one is writing. The
// lock is tried every `stepNs` (time passes through the current Env) until
// `limitNs` have passed; an update can take minutes on a large directory
// or a busy machine, and one left in a dialogue holds its directory while
// the dialogue is open.
struct LockWait {
  static constexpr int64_t kDefaultLimitNs = 10LL * 60 * 1000000000;  // ten minutes
  int64_t limitNs = kDefaultLimitNs;
  int64_t stepNs = 100LL * 1000000;
  // Called once, when the first try finds the lock held and there is time
  // to wait; may be empty.
  std::function<void(const char* path)> onWaiting;
  // Asked between tries; false ends the wait at once (the directory is
  // then busy). May be empty.
  std::function<bool()> keepWaiting;
};

struct DirectoryNote {
  std::string file;  // the name as the directory holds it ("Emaster")
  std::string text;  // one line, ending in "\n", naming file and directory
};

struct DirectoryRoom {
  int securities = -1;         // securities listed; -1 when not counted (CP, TT)
  bool canTakeOneMore = true;  // CreateSecurity has a place for another
};

// How the update adds a security that a quote names and no directory lists.
enum class NewSecurityRule {
  kAskNameAndDirectory,     // the user gives its name and picks the directory
  kSymbolInFirstDirectory,  // created in directory 1, the symbol as its name
  kNever,                   // the family takes no new security (said, not lost in silence)
};

// Everything the program knows of one data-file family. The first twelve
// operations are the family's file access; the rest is what the update,
// the summary and the set-up forms ask of a family beyond it. A family is
// a single object that lives for the program; its operations are const.
class DataFamily {
 public:
  virtual ~DataFamily() = default;

  // ---- the twelve operations ----
  // Failures: null handles from the open and create operations, 0 from
  // ReadRecord/WriteRecord, non-zero from SeekRecord. Null or foreign
  // handles are contract violations.
  virtual int CloseSecurity(SecurityHandle s) const = 0;
  virtual int WriteRecord(SecurityHandle s, const QuoteRecord& r) const = 0;
  virtual int ReadRecord(SecurityHandle s, QuoteRecord& r) const = 0;
  virtual int16_t TellRecord(SecurityHandle s) const = 0;
  virtual void DescribeSecurity(SecurityHandle s, SecurityEntry& e) const = 0;
  virtual int SeekRecord(SecurityHandle s, int16_t offset, int whence) const = 0;
  virtual SecurityHandle CreateSecurity(DirectoryHandle d, const SecurityEntry& e) const = 0;
  virtual SecurityHandle OpenSecurity(DirectoryHandle d, const char* symbol, int32_t locator) const = 0;
  virtual int SeekDirectory(DirectoryHandle d, int16_t offset, int whence) const = 0;
  virtual int NextSecurity(DirectoryHandle d, SecurityEntry& e) const = 0;
  virtual int CloseDirectory(DirectoryHandle d) const = 0;
  virtual DirectoryHandle OpenDirectory(const char* path) const = 0;

  // ---- writing a security's records ----
  // Makes the records written so far the file's. Appended days are in the
  // file already; a write over a day the file held began a rewrite of the
  // file beside it, which now takes the file's name in one step. 0 when
  // the records are in the file; otherwise the file is as it was before
  // the writes, nothing more is written through the handle, and its
  // CloseSecurity writes nothing (the master record neither).
  // CloseSecurity does the same for a rewrite not committed yet.
  virtual int CommitRecords(SecurityHandle s) const = 0;
  // True when record `index` of the file holds exactly the bytes
  // WriteRecord would store for `r` there: writing it would change
  // nothing. A record the file does not hold, one that cannot be read, and
  // one that WriteRecord would refuse, give false. The record index is
  // left where the read left it: seek before the next read or write.
  virtual bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r) const = 0;
  // How many of the `count` records from `from` on hold, each, the bytes
  // WriteRecord would store for what ReadRecord gives of them (the first
  // that does not ends the count): records read and kept unchanged need
  // no writing. A family that can tell it from the bytes alone saves the
  // encoding of RecordHolds; the others give 0 (by default), and the
  // caller compares those records through RecordHolds. The record index
  // is left anywhere: seek before the next use.
  virtual int RecordsKept(SecurityHandle s, int16_t from, int count) const;
  // Committing many rewrites together (one sync for all of them, see
  // RecordFile). StageRecords is CommitRecords except that a rewritten
  // file is only written beside the old one: 1 then, and CommitStaged puts
  // it in place (a CloseSecurity before that commits it alone); 0 when
  // the records are in the file already; -1 as CommitRecords fails. Reads
  // through the handle see the new records either way.
  virtual int StageRecords(SecurityHandle s) const;
  // Puts the staged rewrites of these securities in place: made durable
  // together, then each renamed over its file. results[i] is 0 when the
  // records of security i are its file's, -1 when its old file stays and
  // the security is as after a failed CommitRecords.
  virtual void CommitStaged(const std::vector<SecurityHandle>& securities, std::vector<int>& results) const;
  // ReadRecord for its volume alone (the averaging window reads dozens of
  // records a security for their volumes); the same results as ReadRecord.
  virtual int ReadVolume(SecurityHandle s, float& volume) const;
  // The volumes of the next `count` records, one after the other as
  // ReadVolume reads them, into volumes[0..count); the number read, fewer
  // than asked where ReadVolume would have answered other than 1 (the
  // record after the last read is then where that answer was).
  virtual int ReadVolumes(SecurityHandle s, int count, float* volumes) const;
  // A verification's reading of a whole file in one pass over its bytes.
  // True when every record the file counts is one the update would read
  // and keep exactly as stored (see RecordScan); the figures of the first
  // `scan.figuresBefore` records are then folded into the scan's. False
  // (the scan's results are then not to be used) for anything else: a day
  // twice or out of order, a damaged or implausible number, a number that
  // would not be written back in the bytes it has, bytes past the count, a
  // read failure. False by default: the caller then reads the records one
  // by one. The record index is left anywhere: seek before the next use.
  virtual bool ScanRecords(SecurityHandle s, RecordScan& scan) const;

  // ---- opening a directory ----
  // Opens a directory to update it. A family that locks its directories
  // (MetaStock, on MASTER) holds it against every other updater and waits
  // for one that another program holds as `wait` says; "busy" (the lock
  // did not come free within the wait) is told apart from "cannot be used"
  // (no MASTER, say). Null unless the status is kOpened; the handle is
  // closed by CloseDirectory. A directory opened not for update (a
  // reports-only run) has nothing written into it, not even a repair.
  virtual DirectoryHandle OpenDataDirectory(const char* path, OpenStatus& status, const LockWait& wait = LockWait(),
                                            bool forUpdate = true) const;
  // Opens one to list it (the directory summary, the ticker list of a
  // download): no lock is taken and it never waits, so a reader is not
  // kept out by an updater, nor keeps one out. Null when the directory
  // cannot be used (errno says why).
  virtual DirectoryHandle OpenDataDirectoryToRead(const char* path) const;

  // ---- what an opened directory tells ----
  // The files of the directory that the family read but leaves alone (an
  // EMASTER that disagrees with MASTER, an XMASTER whose header is not
  // whole), one whole console line each, fixed when the directory was
  // opened. Empty by default.
  virtual std::vector<DirectoryNote> DirectoryNotes(DirectoryHandle d) const;
  // How many securities the directory lists and whether CreateSecurity
  // can add one more.
  virtual DirectoryRoom RoomIn(DirectoryHandle d) const;
  // Why the last OpenSecurity found its security and still gave null
  // (errno EUCLEAN then): a file two securities name, a header count that
  // hides records out of order, a file that is not of the family. One line
  // without its end, or empty.
  virtual std::string RefusalIn(DirectoryHandle d) const;
  // Why a symbol the directory does not list may still be one of its
  // securities (a master file that lost records), or empty.
  virtual std::string MayHoldUnlisted(DirectoryHandle d) const;

  // ---- rules of the family ----
  virtual NewSecurityRule NewSecurities() const = 0;
  // The data file of a described security as the user finds it in the
  // directory (F12.DAT, IBM.PRO, IBM.TTD).
  virtual std::string DataFileOf(const SecurityEntry& e) const = 0;
  // Makes a captured symbol (a NUL-padded field of `size` bytes) one that
  // can become a file name, where the family's symbols are file names and
  // a download may give blanks or separators. Leaves it as it is by
  // default.
  virtual void FitSymbolToFileName(char* symbol, size_t size) const;
  // True when the folder holds the family's own mark (MetaStock's MASTER).
  virtual bool Recognises(const std::string& path) const;
  // Makes an empty folder one of the family's directories, so that a first
  // security can be created in it (MetaStock: a MASTER, EMASTER and XMASTER
  // that list none). 0 when made; -1 with errno when a file could not be
  // made, and then none of them is left. A family whose folders need no
  // mark makes nothing (0).
  virtual int MakeEmptyDirectory(const std::string& path) const;
  // Why a folder that is there does not open as one of the family's, when
  // the family can tell (its mark is missing or cannot be looked for), in
  // words for "(...)"; empty by default.
  virtual std::string WhyNotItsFolder(const std::string& path) const;
};

// The family of a DATA_FORMAT: 0 MetaStock, 1 CP, 2 TT; null for any other.
const DataFamily* FamilyFor(int16_t dataFormat);

// The DATA_FORMAT a set-up form guesses for a folder: that of the first
// family that recognises it, else CP's (whose files need no mark).
int16_t FormatOfDirectory(const std::string& path);

// The family of the program's run, chosen once at start and again at each
// update run from DATA_FORMAT. A type that names no family leaves the
// choice as it was. Returns 0.
int SelectFormat(int16_t type);
bool DriverSelected();
// Before any family is chosen: a family whose OpenDirectory opens nothing
// (so no handle can reach the others) and which takes no new security.
const DataFamily& SelectedFamily();

}  // namespace io
