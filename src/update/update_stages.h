// The update stages of a run: the data directories opened, the report and
// the symbol index, the day buffer, the converted quotes applied (or every
// daily security recomputed for a reports-only run), then all of it closed.
// The batch sequence (app::UpdateRun) makes one UpdateStages for a run,
// after the download and the conversion, and calls Run.
//
// What a stage reads is the run it is given (RunContext: the run's
// settings, options, today, the debug flag and the data-file family) and
// what the stages hold themselves (UpdateState, run_state.h). The member
// functions are defined beside their concern: quote_matching.cpp (the
// converted quote file, finding or creating each group's security),
// security_update.cpp (the day buffer, merging, writing back, the figures),
// report.cpp (the report and the symbol index's opening and closing) and
// update_stages.cpp (the order of the stages and their closing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/view.h"
#include "io/format_driver.h"
#include "update/quote_line.h"
#include "update/run_context.h"
#include "update/run_state.h"

namespace update {

constexpr const char* kReportFileName = "qrv.rpt";

class UpdateStages {
 public:
  explicit UpdateStages(RunContext& run);
  UpdateStages(const UpdateStages&) = delete;
  UpdateStages& operator=(const UpdateStages&) = delete;

  // Runs the stages on the converted quote file and gives the code they
  // end with, in the order of RunResultOf. A stop inside them (FatalStop)
  // is carried out here: what is open is closed, the quotes left are said,
  // and `stopped` is set. A report or an index that became unusable ends
  // the program (core::EndProgram) once the stages have closed what they
  // hold.
  int16_t Run(const std::string& convertedName, bool& stopped);
  // The same over several converted files (or patterns), in their order,
  // within one opening of the directories, the report and the index: the
  // files a web download wrote.
  int16_t Run(const std::vector<std::string>& convertedNames, bool& stopped);

  const UpdateState& State() const { return u_; }

  // --- The converted quote file (quote_matching.cpp) ---
  // Every file the name matches (directory part and DOS wildcards allowed).
  // 0, or -1 when a matching file could not be opened.
  int ApplyConvertedQuotes(const std::string& name);
  // A line's record and symbol through the line format of the run (or the
  // user's format file). True when both were found.
  bool ReadQuoteLine(const std::string& line, io::QuoteRecord& record, std::string& symbol);
  // The symbol a file's name gives: the base name of a ".PRN" file, or what
  // the user types (up to 15 characters, upper case); false for none.
  bool SymbolFromFileName(const std::string& fileName, std::string& symbol);
  // Opens the group's security (found or created); false when the group is
  // skipped.
  bool FindSecurity(const std::string& symbol, const io::QuoteRecord& record);
  // Asks where a new security goes; true with the entry prepared and the
  // chosen slot in `slot`.
  bool AskForNewSecurity(const std::string& symbol, const io::QuoteRecord& record, int& slot);
  // The file being read, as the stages read it (a reader of single lines
  // sets it up; ApplyConvertedQuotes does so for each file).
  void BeginFile(const std::string& name, int32_t fileDate = 0);

  // --- The security update (security_update.cpp) ---
  // One security at a time, the tail of its data file that the new quotes
  // touch is read into the day buffer, the quotes are merged in by date (a
  // day already present is replaced), the tail is written back, and the
  // day's figures are computed, shown in colour, put in the report and
  // kept in the symbol record. Also the reports-only mode, which does all
  // of that without writing a record. Conditions that end the run go
  // through FatalStop.

  // Allocates the day buffer in the program's heap (up to 32,766 days, as
  // many as a data file holds), once for the run.
  void AllocateDayBuffer();
  void FreeDayBuffer();
  void EmptyDayBuffer();
  // Called once the group's security is found (or created) and described:
  // decides between an incremental update and a full verification, and
  // reads the file's tail from the first record's place into the buffer.
  void PrepareSecurity(const io::QuoteRecord& first);
  // Merges one record into the buffer (implausible records are refused with
  // a console line). A quote earlier than the tail read so far first
  // extends the tail backwards to its place, so quotes may come in any
  // order.
  void AddRecord(const io::QuoteRecord& record, bool fromFile = false);
  // Writes back (the days the file holds byte for byte already are not
  // written again), computes, reports, stores and closes the security.
  void FinishSecurity(const std::string& symbol);
  // The part of FinishSecurity after the records are the file's: the
  // figures, the report and console lines, the symbol record, the close
  // (which writes the master record).
  void CompleteSecurity(const std::string& symbol, io::QuoteRecord previous, const io::QuoteRecord& last);
  void AddVolumes(int count, float& total, int16_t* added);
  // Reports-only mode: every daily security of every directory.
  void RecomputeAllSecurities();
  // True when the record's numbers are sound and its date plausible (year
  // from 1960 up to this year). A damaged number goes to the run's check
  // handler: with FULL_FILE_VERIFY the field reads as 0; without, the
  // security is not updated (FinishSecurity says so) and false comes back.
  bool CheckRecord(io::QuoteRecord& record);
  // Index just after the last record earlier than the record (0 for none);
  // leaves that record in recordBefore.
  int16_t FindInsertionPoint(const io::QuoteRecord& record);
  // The figures of the newest day and the symbol record's price change.
  void ComputeChanges(const io::QuoteRecord& previous, const io::QuoteRecord& last);
  // A security whose quotes could not be applied (an I/O error, a damaged
  // number): said on the console and in the report, counted for the run's
  // result. The report line gives `reportReason` (a few words) when it is
  // not empty, and otherwise says that the data file could not be written.
  void NotUpdated(const std::string& symbol, const std::string& reason, const std::string& name,
                  const std::string& reportReason = std::string());
  // Lists the day buffer on the console (debug runs).
  void ListDayBuffer();
  // The attribute of a security's console line for its figures.
  int SecurityLineColour(const DayFigures& figures) const;

  // --- Rewrites committed in batches (commit_batch.cpp) ---
  // A security whose rewritten file is staged (or that comes after one)
  // waits, with what CompleteSecurity needs, until CommitHeld: one sync
  // makes every staged file durable, each is renamed into place, then each
  // security is completed in the order held (one whose file could not take
  // its place is said not updated and keeps its old file). The batch is
  // committed when it is full, before anything else is printed (the
  // console's hook), before a held symbol is looked up again or a new
  // security made, and when the stages close.
  void HoldForCommit(const std::string& symbol, const io::QuoteRecord& previous, const io::QuoteRecord& last,
                     bool staged);
  void CommitHeld();
  // CommitHeld from the console's hook, which must not throw: a stop met
  // there is kept and thrown by ThrowKeptStop at the next safe place.
  void CommitHeldBeforeOutput();
  void ThrowKeptStop();
  // Commits before `symbol` is looked up when a held security has it.
  void CommitHeldFor(const std::string& symbol);
  // The stages closing: every held security is committed and closed,
  // without a stop leaving this.
  void DrainHeld();

  // --- The report and the symbol index (report.cpp) ---
  // Opens the report and the symbol index; when either cannot be opened the
  // program ends (exit codes 102 and 103).
  void OpenReport();
  void CloseReport();
  // The line of the current security for its newest day, with the figures
  // ComputeChanges made of its two newest days.
  void ReportLine(const io::QuoteRecord& last);
  // A line of its own after the security lines (a security not updated, a
  // file left alone), counted like them.
  void ReportNote(const std::string& text);

  // A write to the symbol index failed: the index no longer follows the
  // data, so the program ends (exit code 103 unless a code before it in
  // the order of RunResultOf applies), after saying why.
  [[noreturn]] void IndexWriteFailed();
  // Stops the update stages because the report or the symbol index became
  // unusable (exit code 102 or 103). The stages first close what they hold,
  // so that what was written reaches the files; then the program ends
  // (core::EndProgram) with the code of RunResultOf, so quotes not applied
  // still end it with 104.
  [[noreturn]] void StopAndEndProgram(int exitCode);

 private:
  // quote_matching.cpp
  std::vector<core::DirectoryChoice> DirectoriesWithRoom();
  void PrepareNewEntry(const std::string& symbol, const std::string& name, const io::QuoteRecord& record);
  bool AskNameAndDirectory(const std::string& symbol, const io::QuoteRecord& record, int& slot);
  // NEW_SECURITY_DIR: the slot of that directory (made a data directory
  // first when it is an empty folder) with the entry prepared; false, said,
  // when it cannot take the security.
  bool NewSecurityDirectory(const std::string& symbol, const io::QuoteRecord& record, int& slot);
  // 36922 for a line of the current file: its number, why, the line.
  void SayLineNotApplied(int lineNumber, const std::string& why, const std::string& line);
  void EndGroup();
  // security_update.cpp
  std::string DataFileShown();
  void OnDamagedNumber(int code, io::QuoteRecord& record);
  // Room for the record in a full buffer: a whole-file rewrite leaves out
  // its earliest day (false: the record itself is the earliest, and goes);
  // otherwise the update stops (message 36942, FatalStop 9).
  bool StopWhenFull(const io::QuoteRecord& record);
  const core::PrintfPlan& SecurityLineFormat();
  void ShowSecurityLine(const io::QuoteRecord& last);
  int16_t SearchBackFrom(const io::QuoteRecord& record, int16_t from);
  void ExtendTailBack(const io::QuoteRecord& record);
  // A verification whose file passed the family's scan goes on as the
  // daily run does, from the write position; LeaveScan takes the records
  // in front of it into the buffer, so that the verification goes on as
  // one that read them all.
  bool ScanWholeFile(const io::QuoteRecord& first);
  void LeaveScan();
  bool WriteTail(const std::vector<io::QuoteRecord>& taken, const std::string& symbol);
  // report.cpp
  void Put(const std::string& text);
  void PageHeaderIfDue(float dateValue);
  void AddPageRow(const io::QuoteRecord& last);
  void AddChart(PageRow& row, float averageVolume);
  void WritePage();
  // update_stages.cpp
  int OpenDataDirectories();
  void CloseUpdateStages();
  bool SayQuotesLeft(const std::vector<std::string>& convertedNames);
  int16_t RunStages(const std::vector<std::string>& convertedNames);

  RunContext& run_;
  UpdateState u_;
  LineReading reading_;  // the run's -c options and the file's date
};

// The run's header and console windows, kept after the stages end: a run
// from the menu shows its last lines until CloseRunWindows. They are the
// one thing of a run that outlives it, held in update_stages.cpp.
void HoldRunWindows(std::unique_ptr<core::RunScreen> windows);
core::RunScreen* HeldRunWindows();
// Closes the run's header and console windows where they are open (a run
// from the menu, once its last key is read).
void CloseRunWindows();

}  // namespace update
