// What the update stages hold during one run (UpdateStages owns it): the
// directory slots, the security being updated and its day buffer, the
// report, and the failures the run's result is made of. What the run reads
// (its settings, options, today and the debug flag) is its RunContext
// (run_context.h); the abort flag is the run console's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/fast_printf.h"
#include "core/view.h"
#include "io/format_driver.h"
#include "io/symbol_index_layout.h"
#include "platform/file_streams.h"
#include "update/html_report.h"

namespace update {

constexpr int kMaxDirectorySlots = 50;

// One data directory opened for a run; its index plus 1 is the number the
// user sees.
struct DirectorySlot {
  io::DirectoryHandle handle = nullptr;
  std::string path;  // as configured
};

// The date-ordered tail of one security during its update. The records
// live in the program's heap (the heap display shows the block); the
// capacity is fixed when the buffer is allocated.
struct DayBuffer {
  io::QuoteRecord* records = nullptr;
  int capacity = 0;
  int count = 0;
  int lastReplaced = -1;  // positions remembered to speed up merging
  int lastInserted = -1;
  // The first `unchanged` records are the data file's from the write
  // position on, as read: nothing replaced, inserted, mended or left out
  // among them. They need no writing when they encode as the file holds
  // them, and no encoding to know it. `inStep` ends at the first record
  // read from the file that is not kept as it was read.
  int unchanged = 0;
  bool inStep = true;
};

// The figures of the newest day of a security (ComputeChanges).
struct DayFigures {
  float averageVolume = 0;
  float volumeChangePct = 0;
  float priceChange = 0;
  float priceChangePct = 0;
  std::string markHigh;  // "NH" or ""
  std::string markLow;   // "NL" or ""
};

// A security whose completion waits for its batch's commit, with the part
// of UpdateState that CompleteSecurity reads.
struct HeldSecurity {
  io::SecurityHandle security = nullptr;
  bool staged = false;  // its rewritten file waits beside the old one
  std::string symbol;
  io::SecurityEntry entry;
  io::SymbolRecord symbolRecord;
  io::QuoteRecord previous, last, recordBefore;
  bool haveRecordBefore = false;
  int writtenCount = 0;
  int directory = -1;
  DayFigures figures;
  int64_t indexRecord = -1;  // the symbol index record it stores (io::SelectedSymbolRecord)
};

// At most this many securities wait for one commit: each holds its files
// open (the old one and the new) and a few kilobytes, and a failed sync
// loses no more than them.
constexpr size_t kMaxHeldSecurities = 256;

// State of the update stages, valid between the opening and the closing of
// the data directories of one run.
// The room of UpdateState::lineText, taken while a line is made and given
// out and handed back after: a line said meanwhile (a held batch that the
// console completes before this line goes out) makes its own instead of
// writing over this one.
class LineRoom {
 public:
  explicit LineRoom(std::string& home) : home_(home) {
    text_.swap(home_);
    text_.clear();
  }
  ~LineRoom() { home_.swap(text_); }
  LineRoom(const LineRoom&) = delete;
  LineRoom& operator=(const LineRoom&) = delete;
  std::string& text() { return text_; }

 private:
  std::string& home_;
  std::string text_;
};

struct UpdateState {
  std::vector<DirectorySlot> slots;
  int currentDirectory = -1;  // slot of the security being updated; -1 none

  // The group being collected and its security.
  std::string currentSymbol;
  io::SecurityHandle security = nullptr;
  io::SecurityEntry entry;
  io::SymbolRecord symbolRecord;
  int foundInIndex = 0;

  // The converted quote file being read.
  std::string currentFile;
  bool fileNameSymbolFlag = false;
  std::string fileNameSymbol;
  bool fileNameSymbolFound = false;
  bool outOfOrder = false;
  int32_t lastDate = 0;
  int lineCount = 0;
  std::string lineFault;  // why the last line of the user's format was not read

  // Lines of the user's format not applied (each said with its file and
  // line), and groups of quotes cut (a new security NEW_SECURITY_DIR could
  // not take, a history longer than a data file holds): quotes not
  // applied, for the run's result.
  int linesRefused = 0;
  int groupsCut = 0;
  // NEW_SECURITY_DIR's folder, found empty when the directories were
  // opened: made a data directory when its first security comes.
  std::string emptyNewSecurityDir;

  // The security update.
  DayBuffer buffer;
  int16_t writePosition = 0;
  bool fullVerify = false;
  // The verification's file passed the family's scan: the buffer holds
  // the tail from writePosition on, and `scan` the figures of the records
  // in front of it.
  bool scanned = false;
  io::RecordScan scan;
  io::QuoteRecord recordBefore;
  bool haveRecordBefore = false;  // recordBefore is earlier than the new days
  int writtenCount = 0;
  int daysLeftOut = 0;  // earliest days a full buffer left out of this security
  int16_t checkField = 0;        // fields still to check (6 down to 1)
  io::QuoteRecord checkedCopy;
  bool checkingStored = false;   // the record checked is one of the file's
  std::string damagedReason;     // not empty: the security is not updated
  bool damagedInFile = false;    // the damaged number is the file's, not a quote's
  DayFigures figures;
  // Securities waiting for their batch's commit, in the order finished,
  // and a stop (RunStopped's reason and code) met while committing them
  // from the console's hook, to be thrown at the next safe place.
  std::vector<HeldSecurity> held;
  bool haveKeptStop = false;
  int keptStopReason = 0, keptStopCode = 0;

  // Securities whose quotes could not be applied (I/O errors, damaged
  // files): each counted once however often its symbol comes back in the
  // quotes. Directories left out of the run (another updater held them,
  // they are not there, hold no master file or could not be read).
  int notUpdated = 0;
  std::set<std::string> notUpdatedSymbols;
  int busyDirectories = 0;

  // The report or the symbol index became unusable: the program ends
  // once the stages have closed what they hold.
  bool reportFailed = false;
  bool indexFailed = false;
  // ApplyConvertedQuotes is reading the converted quotes (a stop then
  // leaves the rest of them unapplied).
  bool applying = false;

  // The activity report (open while the update stages run).
  std::unique_ptr<platform::FileWriter> report;
  int reportLines = 0;
  bool reportIsNew = false;    // there was no report before this run's
  bool reportStarted = false;  // the run's first line has replaced the old report

  // What the day's page shows, collected beside the report's lines when
  // HTML_REPORT is set (pageWanted).
  bool pageWanted = false;
  ActivityPage page;

  // The formats of the two lines every security gets, fetched from the
  // message file when the update stages begin and read once (empty: not
  // fetched yet).
  core::PrintfPlan securityLineFormat;
  core::PrintfPlan reportLineFormat;
  // The room each of those lines is put together in, kept from one to the
  // next instead of a new allocation for every line.
  std::string lineText;
};

// The exit codes of a run's failures, and the order in which they win
// when several apply: what was not converted or not opened first (the
// conversion's status, or -1 when a converted file could not be read),
// then quotes not applied (the user's data is not in), then the symbol
// index, then the report.
constexpr int16_t kResultNotApplied = 104;
constexpr int16_t kResultIndexUnusable = 103;
constexpr int16_t kResultReportUnusable = 102;
struct RunFailures {
  int16_t files = 0;  // not 0: the conversion's status, or -1
  bool quotesNotApplied = false;
  bool indexUnusable = false;
  bool reportUnusable = false;
};
int16_t RunResultOf(const RunFailures& failures);

// Ends the update stages from any depth: RunUpdateStages closes what the
// stages hold open and returns the run's result. Carried by an exception
// that never leaves the update stages (RunUpdateStages catches it), so
// every caller between must be exception-neutral; the kit's callbacks
// never call it.
struct RunStopped {
  int reason;
  int exitCode = 0;  // not 0: the program then ends with the run's code
};
[[noreturn]] void FatalStop(int reason);

}  // namespace update
