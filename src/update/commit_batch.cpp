// Rewrites committed in batches. A rewritten data file must be durable
// before it takes the old one's name, and a sync costs about as much for
// one file as for all the files that wait: so a security whose file was
// rewritten is held, its new file written beside the old one, until the
// batch is committed by one sync and a rename of each file. Only then is
// each held security completed (its figures said, its report line, its
// symbol record, its master record), in the order the securities came,
// so every stop leaves what a commit of one file at a time leaves: each
// data file old or new, the master and symbol records after their file.

#include <utility>

#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "io/symbol_index.h"
#include "update/update_stages.h"

namespace update {

using namespace msg;

namespace {

// The part of the update state that CompleteSecurity reads, taken out of
// it or put back.
void Keep(const UpdateState& u, HeldSecurity& h) {
  h.security = u.security;
  h.symbol = u.currentSymbol;
  h.entry = u.entry;
  h.symbolRecord = u.symbolRecord;
  h.recordBefore = u.recordBefore;
  h.haveRecordBefore = u.haveRecordBefore;
  h.writtenCount = u.writtenCount;
  h.directory = u.currentDirectory;
  h.figures = u.figures;
  h.indexRecord = io::SelectedSymbolRecord();
}

void Restore(UpdateState& u, const HeldSecurity& h) {
  u.security = h.security;
  u.currentSymbol = h.symbol;
  u.entry = h.entry;
  u.symbolRecord = h.symbolRecord;
  u.recordBefore = h.recordBefore;
  u.haveRecordBefore = h.haveRecordBefore;
  u.writtenCount = h.writtenCount;
  u.currentDirectory = h.directory;
  u.figures = h.figures;
  io::SelectSymbolRecord(h.indexRecord);
}

}  // namespace

void UpdateStages::HoldForCommit(const std::string& symbol, const io::QuoteRecord& previous,
                                 const io::QuoteRecord& last, bool staged) {
  UpdateState& u = u_;
  HeldSecurity h;
  Keep(u, h);
  h.symbol = symbol;
  h.previous = previous;
  h.last = last;
  h.staged = staged;
  u.held.push_back(std::move(h));
  u.security = nullptr;
  if (u.held.size() >= kMaxHeldSecurities) CommitHeld();
}

void UpdateStages::CommitHeld() {
  UpdateState& u = u_;
  if (u.held.empty()) return;
  const io::DataFamily& drv = run_.family;
  // What is printed from here goes straight out: the batch is taken out
  // of the state first.
  std::vector<HeldSecurity> batch;
  batch.swap(u.held);
  std::vector<io::SecurityHandle> staged;
  for (const HeldSecurity& h : batch)
    if (h.staged) staged.push_back(h.security);
  std::vector<int> results;
  drv.CommitStaged(staged, results);
  std::vector<bool> placed;
  for (size_t i = 0, k = 0; i < batch.size(); ++i) placed.push_back(!batch[i].staged || results[k++] == 0);

  // The security being read now (a commit before output of its own) is
  // put back as it was.
  HeldSecurity current;
  Keep(u, current);
  size_t i = 0;
  try {
    for (; i < batch.size(); ++i) {
      const HeldSecurity& h = batch[i];
      Restore(u, h);
      if (placed[i]) {
        CompleteSecurity(h.symbol, h.previous, h.last);
      } else {
        drv.CloseSecurity(u.security);
        u.security = nullptr;
        NotUpdated(h.symbol, core::MessageText(kMsgWriteFailedReason), h.entry.name);
      }
    }
  } catch (const RunStopped&) {
    // The run stops: the security that met the stop and those after it
    // are closed as a stop closes the one being updated (a file in place
    // gets its master record, one that is not writes nothing more).
    if (u.security) drv.CloseSecurity(u.security);
    for (size_t j = i + 1; j < batch.size(); ++j) {
      drv.CloseSecurity(batch[j].security);
      if (!placed[j] && u.notUpdatedSymbols.insert(batch[j].symbol).second) ++u.notUpdated;
    }
    Restore(u, current);
    throw;
  }
  Restore(u, current);
}

void UpdateStages::CommitHeldBeforeOutput() {
  UpdateState& u = u_;
  if (u.held.empty()) return;
  try {
    CommitHeld();
  } catch (const RunStopped& stop) {
    if (!u.haveKeptStop) {
      u.haveKeptStop = true;
      u.keptStopReason = stop.reason;
      u.keptStopCode = stop.exitCode;
    }
  }
}

void UpdateStages::ThrowKeptStop() {
  UpdateState& u = u_;
  if (!u.haveKeptStop) return;
  u.haveKeptStop = false;
  throw RunStopped{u.keptStopReason, u.keptStopCode};
}

void UpdateStages::CommitHeldFor(const std::string& symbol) {
  ThrowKeptStop();
  for (const HeldSecurity& h : u_.held)
    if (h.symbol == symbol) {
      CommitHeld();
      return;
    }
}

void UpdateStages::DrainHeld() {
  UpdateState& u = u_;
  io::SecurityHandle current = u.security;
  u.security = nullptr;
  while (!u.held.empty()) {
    try {
      CommitHeld();
    } catch (const RunStopped&) {
      // Closed by CommitHeld; the stop is the run's already.
    }
  }
  u.security = current;
  u.haveKeptStop = false;
}

}  // namespace update
