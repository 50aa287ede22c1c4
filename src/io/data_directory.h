// What the update run, the directory summary and the new-security dialogue
// ask of an opened data directory beyond the twelve FormatDriver
// operations, for whichever family SelectFormat chose:
//
// - OpenDataDirectory opens a directory to update it. A MetaStock
//   directory is then held against every other updater (the lock on its
//   MASTER); one that another program holds is waited for as the caller's
//   LockWait says. It tells "busy" (the lock did not come free within the
//   wait) apart from "cannot be used" (no MASTER, say); the handle is the
//   one gDriver.OpenDirectory gives, closed by gDriver.CloseDirectory.
// - OpenDataDirectoryToRead opens one to list it (the directory summary,
//   the ticker list of a download): it takes no lock and never waits, so a
//   reader is not kept out by an updater, nor keeps one out. What it lists
//   is MASTER as it was read at the open.
// - DirectoryNotes: the files of the directory that the data-file layer
//   read but leaves alone (an EMASTER that disagrees with MASTER, an
//   XMASTER whose header is not whole), one whole console line each,
//   fixed when the directory was opened. The update says each once per
//   directory, on the console and in its report.
// - RoomIn: how many securities the directory lists and whether
//   CreateSecurity can add one more.
// - RefusalIn: why the last OpenSecurity found its security and still
//   gave null (errno EUCLEAN then): a file two securities name, a header
//   count that hides records out of order, a file that is not of the
//   family. MayHoldUnlisted: why a symbol the directory does not list may
//   still be one of its securities (a master file that lost records).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/format_driver.h"

namespace io {

// Message file numbers of the texts below.
constexpr int kMsgDirectoryBusy = 40302;  // the directory path
// CP and TT files cut short: said once per file and directory.
constexpr int kMsgEndsInsideRecord = 40304;  // path, bytes after the last whole record
constexpr int kMsgNoWholeDay = 40305;        // path, bytes it holds, bytes of its header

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

// Null unless the status is kOpened. A directory opened not for update (a
// reports-only run) has nothing written into it, not even a repair.
DirectoryHandle OpenDataDirectory(const char* path, OpenStatus& status, const LockWait& wait = LockWait(),
                                  bool forUpdate = true);
// Null when the directory cannot be used (errno says why).
DirectoryHandle OpenDataDirectoryToRead(const char* path);

struct DirectoryNote {
  std::string file;  // the name as the directory holds it ("Emaster")
  std::string text;  // one line, ending in "\n", naming file and directory
};
// Empty for CP and TT directories and for a MetaStock directory whose
// files are all in step.
std::vector<DirectoryNote> DirectoryNotes(DirectoryHandle d);

struct DirectoryRoom {
  int securities = -1;         // securities listed; -1 when not counted (CP, TT)
  bool canTakeOneMore = true;  // CreateSecurity has a place for another
};
DirectoryRoom RoomIn(DirectoryHandle d);

// One line without its end, or empty (see above).
std::string RefusalIn(DirectoryHandle d);
std::string MayHoldUnlisted(DirectoryHandle d);

// The data file of a listed or described security as the directory
// summary shows it: F12.DAT, F300.MWD (XMASTER securities), F0.DAT in CP
// and TT.
std::string DataFileNameOf(const SecurityEntry& e);

}  // namespace io
