// The security update (UpdateStages): the day buffer, merging a group's
// quotes into the tail of its data file, writing it back, the day's
// figures, and the reports-only mode.
#include "update/update_stages.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "convert/capture.h"
#include "convert/sort_records.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "core/view.h"
#include "io/codecs.h"
#include "io/data_directory.h"
#include "io/symbol_index.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/text.h"
#include "platform/visible.h"
#include "update/run_state.h"
#include "update/texts.h"

namespace update {

using namespace msg;

namespace {

// As many days as a data file holds (its record count is 16-bit, the
// header record among them): a history from the 1980s fits whole.
constexpr int kMaxBufferDays = 32766;
constexpr int kMinBufferDays = 32;

constexpr uint8_t kPlain = 7;
constexpr uint8_t kVolumeUp = 0x2F;
constexpr uint8_t kVolumeDown = 0x4F;
constexpr uint8_t kPriceUp = 0x2E;
constexpr uint8_t kPriceDown = 0x4E;

// The order must match the cases of FieldOf, because OnDamagedNumber uses one index for both.
const char* const kFieldNames[] = {"HIGH", "LOW", "CLOSE", "VOLUME", "OPEN", "OPEN INTEREST"};

// Conditions of the floating-point check, named as the messages show them.
constexpr int kInvalid = 129;
constexpr int kOverflow = 132;

const char* ConditionName(int code) {
  switch (code) {
    case 126: return "INT OVER FLOW\t ";
    case 127: return "INT DIV BY 0\t ";
    case 129: return "INVALID\t ";
    case 131: return "ZERO DIVIDE\t ";
    case 132: return "OVERFLOW\t ";
    case 133: return "UNDERFLOW\t ";
    case 134: return "INEXACT\t ";
    case 135: return "STACKFAULT\t ";
    case 140: return "EXPLICITGEN ";
    default: return "UNKNOWN";
  }
}

float* FieldOf(io::QuoteRecord& r, int field) {
  switch (field) {
    case 0: return &r.high;
    case 1: return &r.low;
    case 2: return &r.close;
    case 3: return &r.volume;
    case 4: return &r.open;
    default: return &r.openInterest;
  }
}

}  // namespace

// The data file of the security being updated, as the user finds it.
std::string UpdateStages::DataFileShown() {
  const UpdateState& u = u_;
  std::string name = run_.family.DataFileOf(u.entry);
  if (u.currentDirectory >= 0 && size_t(u.currentDirectory) < u.slots.size())
    name = dos::JoinPath(u.slots[size_t(u.currentDirectory)].path, name);
  return platform::ShowControls(name);
}

// The run's handler of a damaged number: the field still to be checked
// names it. Without verification the security is not updated (its file
// stays as it is) and the run goes on with the others: one bad number
// must not cost every later security its day.
void UpdateStages::OnDamagedNumber(int code, io::QuoteRecord& record) {
  UpdateState& u = u_;
  int field = 6 - u.checkField;
  core::ConsolePrint(core::MessageText(u.checkingStored ? kMsgDamaged : kMsgDamagedInQuote),
                     std::string(ConditionName(code)), code);
  core::ConsolePrint(core::MessageText(kMsgDamagedWhere), platform::ShowControls(u.currentSymbol), double(u.checkedCopy.date),
                     std::string(kFieldNames[field]));
  if (u.checkingStored) core::ConsolePrint(core::MessageText(kMsgDamagedAdvice));
  if (run_.settings.fullFileVerify != 1) {
    if (u.damagedReason.empty()) {
      u.damagedInFile = u.checkingStored;
      u.damagedReason = u.checkingStored ? core::FormatMessage(kMsgDamagedFile, DataFileShown())
                                         : core::FormatMessage(kMsgDamagedQuote, ShownDate(u.checkedCopy.date),
                                                               platform::ShowControls(u.currentFile));
    }
    return;
  }
  core::ConsolePrint(core::MessageText(kMsgTakenAsZero), std::string(kFieldNames[field]));
  *FieldOf(u.checkedCopy, field) = 0;
  // The record kept takes the 0 too, so that a verification repairs the
  // file instead of writing the damaged value back.
  *FieldOf(record, field) = 0;
  // A stored day mended so is where the file and the buffer part.
  if (u.checkingStored) u.buffer.inStep = false;
}

namespace {

// Orders by ascending date and, within a date, by descending volume. FinishSecurity skips every
// later record of a repeated date, so the one with the largest volume would be kept.
int CompareDays(const void* a, const void* b) {
  const io::QuoteRecord& x = *static_cast<const io::QuoteRecord*>(a);
  const io::QuoteRecord& y = *static_cast<const io::QuoteRecord*>(b);
  if (x.date != y.date) return x.date < y.date ? -1 : 1;
  if (x.volume != y.volume) return x.volume > y.volume ? -1 : 1;
  return 0;
}

void DebugLine(int index, const io::QuoteRecord& r) {
  core::ConsolePrint("%04d/", index);
  core::ConsolePrint(core::MessageText(kMsgListing), double(r.date), double(r.high), double(r.low), double(r.close),
                     double(r.openInterest));
  core::ConsolePrint("\r");
}

// Binary search of a date in the buffer; -1 when absent.
int FindDate(const DayBuffer& b, float date) {
  // The search relies on ascending dates. Comparing floats for equality works because dates are
  // whole numbers small enough for a float to hold exactly. An empty buffer gives hi = -1 and
  // falls straight through to -1.
  int lo = 0, hi = b.count - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (b.records[mid].date == date) return mid;
    if (b.records[mid].date < date) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

}  // namespace

bool UpdateStages::StopWhenFull(const io::QuoteRecord& record) {
  DayBuffer& b = u_.buffer;
  // A scanned verification fills the buffer as one that read every record.
  if (u_.scanned && u_.writePosition + b.count >= b.capacity) LeaveScan();
  if (b.count < b.capacity) return true;
  if (u_.writePosition == 0) {
    // The whole file is written from the buffer (a new security, a
    // verification): it keeps the latest days a file can hold, and the
    // days left out are counted and said when the security ends.
    const io::QuoteRecord* begin = b.records;
    const io::QuoteRecord* end = b.records + b.count;
    const io::QuoteRecord* at = std::lower_bound(
        begin, end, record.date, [](const io::QuoteRecord& r, float date) { return r.date < date; });
    if (at != end && at->date == record.date) return true;  // replaces a day: no room needed
    ++u_.daysLeftOut;
    if (record.date < b.records[0].date) return false;
    std::memmove(&b.records[0], &b.records[1], sizeof(io::QuoteRecord) * size_t(b.count - 1));
    --b.count;
    b.lastReplaced = b.lastInserted = -1;
    return true;
  }
  core::ConsolePrint(core::MessageText(kMsgBufferFull), b.count);
  DebugLine(b.count, record);
  for (int i = 0; i < b.count; ++i) DebugLine(i, b.records[i]);
  FatalStop(9);
}

namespace {

// The caller must make sure that count is below capacity, as AddRecord does before anything else;
// the move writes one record past the current end.
void InsertAt(DayBuffer& b, int at, const io::QuoteRecord& r) {
  std::memmove(&b.records[at + 1], &b.records[at], sizeof(io::QuoteRecord) * size_t(b.count - at));
  b.records[at] = r;
  ++b.count;
}

// Any key pressed while the line was printed pauses the list until the next.
void PauseOnKey() {
  core::View().PauseOnTypedKey([] { return core::MessageText(kMsgPaused); });
}

}  // namespace

// The security line's format, looked up once per run (FetchLineFormats).
const core::PrintfPlan& UpdateStages::SecurityLineFormat() {
  if (u_.securityLineFormat.empty()) u_.securityLineFormat = core::PrintfPlan(core::MessageText(kMsgSecurityLine));
  return u_.securityLineFormat;
}

void UpdateStages::ShowSecurityLine(const io::QuoteRecord& last) {
  UpdateState& u = u_;
  const DayFigures& f = u.figures;
  std::string shownName, shownSymbol;
  LineRoom room(u.lineText);
  std::string& line = room.text();
  core::AppendFormatted(line, SecurityLineFormat(), platform::ShowControls(u.entry.name, shownName),
                        platform::ShowControls(u.entry.symbol, shownSymbol), double(last.close),
                        double(f.priceChange), double(last.volume), double(f.volumeChangePct),
                        double(f.priceChangePct), int(u.entry.lastRecord) - 1);
  if (!core::View().OnScreen()) {
    // Plain lines have no colours: the line and its marks go out as one.
    if (!f.markHigh.empty()) line.append(f.markHigh).push_back(' ');
    if (!f.markLow.empty()) line.append(f.markLow).push_back(' ');
    line.append("\n\r");
    core::ConsoleWrite(line);
    return;
  }
  uint8_t before = core::ConsoleColour();
  core::SetConsoleColour(uint8_t(SecurityLineColour(f)));
  core::ConsoleWrite(line);
  if (!f.markHigh.empty()) {
    core::SetConsoleColour(kVolumeUp);
    core::ConsolePrint("%s ", f.markHigh);
  }
  if (!f.markLow.empty()) {
    core::SetConsoleColour(kVolumeDown);
    core::ConsolePrint("%s ", f.markLow);
  }
  core::SetConsoleColour(kPlain);
  core::View().ClearToLineEnd();
  core::ConsolePrint("\n\r");
  core::SetConsoleColour(before);
  PauseOnKey();
}

// The security could not be written: say so on the console and in the
// report, and leave its statistics as they were.
void UpdateStages::NotUpdated(const std::string& symbol, const std::string& reason, const std::string& name,
                const std::string& reportReason) {
  UpdateState& u = u_;
  // A symbol that comes back later in the quotes is still one security.
  if (u.notUpdatedSymbols.insert(symbol).second) ++u.notUpdated;
  core::ConsolePrint(core::MessageText(kMsgNotWritten), platform::ShowControls(symbol), reason);
  ReportNote(reportReason.empty()
                 ? core::FormatMessage(kMsgReportNotWritten, platform::ShowControls(name), platform::ShowControls(symbol))
                 : core::FormatMessage(kMsgReportNotUpdated, platform::ShowControls(name), platform::ShowControls(symbol), reportReason));
}

int UpdateStages::SecurityLineColour(const DayFigures& f) const {
  const core::Config& cfg = run_.settings;
  int colour = kPlain;
  if (f.volumeChangePct > float(cfg.averageChangePctg)) {
    if (f.priceChange > 0) colour = kVolumeUp;
    else if (f.priceChange < 0) colour = kVolumeDown;
  }
  if (std::fabs(f.priceChangePct) > float(cfg.flagPriceChangePctg))
    colour = f.priceChangePct < 0 ? kPriceDown : kPriceUp;
  return colour;
}

void UpdateStages::AllocateDayBuffer() {
  DayBuffer& b = u_.buffer;
  if (!heap::Check()) {
    core::ConsolePrint("\aHeap Corrupted");
    FatalStop(101);
  }
  size_t days = heap::FreeBytes() / sizeof(io::QuoteRecord) / 10 * 9;
  int capacity = days > size_t(kMaxBufferDays) ? kMaxBufferDays : int(days);
  void* block = nullptr;
  while (capacity > kMinBufferDays) {
    block = heap::AllocZeroed(size_t(capacity) * sizeof(io::QuoteRecord));
    if (block) break;
    capacity = capacity / 3 * 2;
  }
  if (!block) {
    core::ConsolePrint(core::MessageText(kMsgNoBuffer));
    FatalStop(5);
  }
  b.records = static_cast<io::QuoteRecord*>(block);
  b.capacity = capacity;
  EmptyDayBuffer();
  core::ConsolePrint(core::MessageText(kMsgBufferSize), capacity);
}

void UpdateStages::FreeDayBuffer() {
  DayBuffer& b = u_.buffer;
  heap::Free(b.records);
  b = DayBuffer{};
}

void UpdateStages::EmptyDayBuffer() {
  DayBuffer& b = u_.buffer;
  u_.daysLeftOut = 0;
  b.count = 0;
  b.lastReplaced = -1;
  b.lastInserted = -1;
  b.unchanged = 0;
  b.inStep = true;
  u_.scanned = false;
}

void UpdateStages::ListDayBuffer() {
  const DayBuffer& b = u_.buffer;
  for (int i = 0; i < b.count; ++i) DebugLine(i, b.records[i]);
}

namespace {

// Doubling a float is exact, so four times the value overflows exactly
// when the value is larger than a quarter of the largest float; NaN fails
// the comparison too. Every number a sound record holds passes.
bool FieldsSound(const io::QuoteRecord& r, int fields) {
  constexpr float kLimit = FLT_MAX / 4;
  bool sound = std::fabs(r.high) <= kLimit && std::fabs(r.low) <= kLimit && std::fabs(r.close) <= kLimit &&
               std::fabs(r.volume) <= kLimit;
  if (fields == 6) sound = sound && std::fabs(r.open) <= kLimit && std::fabs(r.openInterest) <= kLimit;
  return sound;
}

}  // namespace

bool UpdateStages::CheckRecord(io::QuoteRecord& record) {
  UpdateState& u = u_;
  u.checkedCopy = record;
  u.checkField = 6;
  int fields = u.entry.fieldCount == 7 ? 6 : 4;
  bool damaged = false;
  // The field-by-field check below runs only where a number is damaged:
  // it names the field and mends or refuses the record.
  if (FieldsSound(record, fields)) {
    u.checkField = int16_t(6 - fields);
    fields = 0;
  }
  for (int field = 0; field < fields; ++field) {
    float value = *FieldOf(u.checkedCopy, field);
    volatile float twice = value + value;
    volatile float fourfold = twice + twice;
    int code = 0;
    if (std::isnan(value) || std::isnan(fourfold)) code = kInvalid;
    else if (std::isinf(fourfold) || std::fabs(fourfold) > FLT_MAX) code = kOverflow;
    if (code != 0) {
      OnDamagedNumber(code, record);
      if (!u.damagedReason.empty()) damaged = true;
    }
    --u.checkField;
  }
  if (damaged) return false;
  io::DateParts d = io::SplitDateValue(record.date);
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.year >= 60 &&
         d.year <= run_.program.today.year;
}

// The backward search of FindInsertionPoint from the record index `from`.
int16_t UpdateStages::SearchBackFrom(const io::QuoteRecord& record, int16_t from) {
  UpdateState& u = u_;
  const io::DataFamily& drv = run_.family;
  io::SecurityHandle s = u.security;
  u.haveRecordBefore = false;
  drv.SeekRecord(s, from, io::kSeekSet);
  while (drv.TellRecord(s) > 0) {
    drv.SeekRecord(s, -1, io::kSeekCur);
    if (drv.ReadRecord(s, u.recordBefore) != 1) break;
    if (record.date > u.recordBefore.date) {
      u.haveRecordBefore = true;
      break;
    }
    drv.SeekRecord(s, -1, io::kSeekCur);
  }
  return drv.TellRecord(s);
}

// A quote earlier than the tail read so far (quotes out of date order, a
// per-symbol file written newest first): the tail grows backwards to take
// the quote's place in, so that the days between are read, kept and
// written back once, in order, instead of being written again after it.
void UpdateStages::ExtendTailBack(const io::QuoteRecord& record) {
  UpdateState& u = u_;
  const io::DataFamily& drv = run_.family;
  const int16_t oldStart = u.writePosition;
  const int16_t newStart = SearchBackFrom(record, oldStart);
  if (newStart >= oldStart) return;
  u.writePosition = newStart;
  // The tail read so far moves up: its records are no longer where they
  // were counted from.
  u.buffer.unchanged = 0;
  u.buffer.inStep = false;
  drv.SeekRecord(u.security, newStart, io::kSeekSet);
  io::QuoteRecord r;
  for (int16_t i = newStart; i < oldStart && u.damagedReason.empty(); ++i) {
    if (drv.ReadRecord(u.security, r) != 1) break;
    AddRecord(r, true);
  }
}

// Writes the merged tail from the write position. The days at its front
// that the file holds byte for byte already are not written again, so
// that a replace that changes nothing leaves the file (its inode, its
// times, its master record) alone, and a changed day rewrites only from
// itself on. False when a write failed.
bool UpdateStages::WriteTail(const std::vector<io::QuoteRecord>& taken, const std::string& symbol) {
  UpdateState& u = u_;
  const io::DataFamily& drv = run_.family;
  const int n = int(taken.size());
  if (n == 0) return true;
  drv.SeekRecord(u.security, 0, io::kSeekEnd);
  const int held = drv.TellRecord(u.security);
  const int start = u.writePosition;
  // The days read and kept as they were need only the family's word that
  // they encode as stored; the first other day is compared as written.
  int same = drv.RecordsKept(u.security, int16_t(start), std::min({u.buffer.unchanged, n, held - start}));
  while (same < n && start + same < held && drv.RecordHolds(u.security, int16_t(start + same), taken[size_t(same)]))
    ++same;
  // A tail shorter than the file's (a stored day left out) is still
  // written from its last day on, so that the file ends where it does;
  // so is one whose master record names other first or last dates (its
  // writes set them).
  if (same == n && (start + n < held || u.entry.lastDate != taken.back().date)) --same;
  if (start == 0 && u.entry.firstDate != taken.front().date) same = 0;
  if (same == n) return true;
  if (drv.SeekRecord(u.security, int16_t(start + same), io::kSeekSet) != 0) {
    core::ConsolePrint(core::MessageText(kMsgWritePosition), platform::ShowControls(symbol));
    FatalStop(7);
  }
  for (int i = same; i < n; ++i)
    if (drv.WriteRecord(u.security, taken[size_t(i)]) <= 0) return false;
  return true;
}

int16_t UpdateStages::FindInsertionPoint(const io::QuoteRecord& record) {
  const io::DataFamily& drv = run_.family;
  drv.SeekRecord(u_.security, 0, io::kSeekEnd);
  return SearchBackFrom(record, drv.TellRecord(u_.security));
}

// The family's scan of the whole file, for a verification: when the file
// passes, every record in front of the tail from FindInsertionPoint would
// be read and kept as stored, so only the tail is read, as the daily run
// does, and the scan's figures stand for the records in front of it.
bool UpdateStages::ScanWholeFile(const io::QuoteRecord& first) {
  UpdateState& u = u_;
  // The debug listing shows the whole buffer, and volumes in hundreds
  // change every record a verification writes.
  if (!run_.program.scanRecords || run_.program.debug || run_.options.volumeInHundreds) return false;
  const int16_t at = FindInsertionPoint(first);
  io::RecordScan& scan = u.scan;
  const io::SymbolRecord& sr = u.symbolRecord;
  scan = io::RecordScan{};
  scan.latestYear = run_.program.today.year;
  scan.figuresBefore = at;
  scan.lowestLow = sr.lowestLow;
  scan.lowestLowDate = sr.lowestLowDate;
  scan.highestHigh = sr.highestHigh;
  scan.highestHighDate = sr.highestHighDate;
  // A file longer than the buffer loses its earliest days to a whole
  // rewrite, and one whose master record names another first day is
  // rewritten from its first record: both as a reading of every record.
  const bool passed = run_.family.ScanRecords(u.security, scan) && scan.records + 1 == u.entry.lastRecord &&
                      scan.records < u.buffer.capacity &&
                      (scan.records == 0 || scan.firstDate == u.entry.firstDate);
  if (!passed) {
    u.haveRecordBefore = false;
    return false;
  }
  u.writePosition = at;
  u.scanned = true;
  return true;
}

void UpdateStages::LeaveScan() {
  UpdateState& u = u_;
  DayBuffer& b = u.buffer;
  const int front = u.writePosition;
  u.scanned = false;
  u.haveRecordBefore = false;
  u.writePosition = 0;
  b.lastReplaced = b.lastInserted = -1;
  if (front == 0) return;
  // The records in front passed the scan: they are the file's as read.
  b.unchanged += front;
  std::memmove(&b.records[front], &b.records[0], sizeof(io::QuoteRecord) * size_t(b.count));
  b.count += front;
  const io::DataFamily& drv = run_.family;
  drv.SeekRecord(u.security, 0, io::kSeekSet);
  for (int i = 0; i < front; ++i) {
    if (drv.ReadRecord(u.security, b.records[i]) != 1) {
      u.damagedInFile = true;
      u.damagedReason = core::FormatMessage(kMsgDamagedFile, DataFileShown());
      return;
    }
  }
}

void UpdateStages::PrepareSecurity(const io::QuoteRecord& first) {
  UpdateState& u = u_;
  const core::Config& cfg = run_.settings;
  const io::DataFamily& drv = run_.family;
  u.writePosition = 0;
  u.fullVerify = false;
  u.scanned = false;
  u.haveRecordBefore = false;
  u.writtenCount = 0;
  u.damagedReason.clear();
  if (!u.security) return;
  const io::SymbolRecord& sr = u.symbolRecord;
  if (cfg.fullFileVerify != 0) u.fullVerify = true;
  else if (cfg.onlyCreateRpts) u.fullVerify = sr.recordsAtUpdate + 1 < u.entry.lastRecord;
  else u.fullVerify = u.entry.lastRecord != sr.recordsAtUpdate;
  if (u.fullVerify) {
    io::InitSymbolRecord(u.symbolRecord, u.currentSymbol.c_str());
    core::View().ClearToLineEnd();
    core::ConsolePrint(core::MessageText(cfg.fullFileVerify ? kMsgVerifying : kMsgFileChanged),
                       platform::ShowControls(u.currentSymbol));
    ScanWholeFile(first);
  } else {
    u.writePosition = FindInsertionPoint(first);
  }
  drv.SeekRecord(u.security, u.writePosition, io::kSeekSet);
  io::QuoteRecord r;
  while (u.damagedReason.empty() && drv.ReadRecord(u.security, r) == 1) AddRecord(r, true);
}

void UpdateStages::AddRecord(const io::QuoteRecord& incoming, bool fromFile) {
  UpdateState& u = u_;
  DayBuffer& b = u.buffer;
  io::QuoteRecord record = incoming;
  // A security found damaged takes nothing more: it is not updated.
  if (!u.damagedReason.empty()) return;
  u.checkingStored = fromFile;
  const bool plausible = CheckRecord(record);
  u.checkingStored = false;
  if (!u.damagedReason.empty()) return;
  // A stored day left out is where the file and the buffer part.
  if (fromFile && !plausible) b.inStep = false;
  if (!plausible) {
    // Never in silence: a refused quote, or a stored day that the rewrite
    // of the tail leaves out, is named.
    core::ConsolePrint(core::MessageText(fromFile ? kMsgStoredRecordRefused : kMsgQuoteRefused),
                       platform::ShowControls(u.currentSymbol), ShownDate(record.date));
    return;
  }
  if (!StopWhenFull(record)) return;
  // A quote at or before the day in front of the tail read so far: the
  // tail first grows back to it.
  if (!fromFile && u.haveRecordBefore && u.security && record.date <= u.recordBefore.date) {
    if (u.scanned) LeaveScan();
    else ExtendTailBack(record);
    if (!u.damagedReason.empty()) return;
    if (!StopWhenFull(record)) return;
  }
  if (b.count == 0 || record.date > b.records[b.count - 1].date) {
    if (fromFile && b.inStep && b.unchanged == b.count) ++b.unchanged;
    b.records[b.count++] = record;
    b.lastInserted = 0;
    return;
  }
  // Every change below lies inside the buffer: the file and the buffer
  // part there at the latest.
  int same = -1;
  if (b.lastReplaced >= 0 && b.lastReplaced < b.count && b.records[b.lastReplaced].date == record.date)
    same = b.lastReplaced;
  else
    same = FindDate(b, record.date);
  if (same >= 0) {
    b.records[same] = record;
    b.lastReplaced = same;
    b.unchanged = std::min(b.unchanged, same);
    if (fromFile) b.inStep = false;
    return;
  }
  int p = b.lastInserted;
  int at = 0;
  if (p >= 0 && p + 1 < b.count && b.records[p].date < record.date && b.records[p + 1].date > record.date) {
    at = p + 1;
  } else {
    while (at < b.count && b.records[at].date < record.date) ++at;
  }
  InsertAt(b, at, record);
  b.lastInserted = at;
  b.unchanged = std::min(b.unchanged, at);
  if (fromFile) b.inStep = false;
}

void UpdateStages::ComputeChanges(const io::QuoteRecord& previous, const io::QuoteRecord& last) {
  UpdateState& u = u_;
  DayFigures& f = u.figures;
  io::SymbolRecord& sr = u.symbolRecord;
  f = DayFigures{};
  if (sr.averageCount > 0) f.averageVolume = sr.volumeTotal / float(sr.averageCount);
  f.priceChange = last.close - previous.close;
  if (f.averageVolume > 0) f.volumeChangePct = last.volume / f.averageVolume * 100.0f - 100.0f;
  if (previous.close != 0) f.priceChangePct = f.priceChange / previous.close * 100.0f;
  if (last.date == sr.highestHighDate) f.markHigh = "NH";
  if (last.date == sr.lowestLowDate) f.markLow = "NL";
  sr.priceChange = f.priceChangePct;
}

void UpdateStages::FinishSecurity(const std::string& symbol) {
  UpdateState& u = u_;
  const core::Config& cfg = run_.settings;
  const io::DataFamily& drv = run_.family;
  DayBuffer& b = u.buffer;
  io::SymbolRecord& sr = u.symbolRecord;
  if (!u.security) return;
  // A scanned verification with no day in its tail ends as one that read
  // every record.
  if (u.scanned && u.damagedReason.empty() && (b.count == 0 || u.writePosition != u.scan.figuresBefore))
    LeaveScan();
  if (!u.damagedReason.empty()) {
    // Nothing was written: the file stays as it is, and so do its
    // statistics.
    std::string reason = u.damagedReason;
    u.damagedReason.clear();
    drv.CloseSecurity(u.security);
    u.security = nullptr;
    NotUpdated(symbol, reason, u.entry.name,
               core::MessageText(u.damagedInFile ? kMsgReportDamagedFile : kMsgReportDamagedQuote));
    return;
  }
  // Records that the sort may move, or whose volumes are scaled, are no
  // longer the file's as read.
  if (u.outOfOrder || run_.options.volumeInHundreds) b.unchanged = 0;
  if (u.outOfOrder) {
    convert::SortRecords(b.records, b.count, int(sizeof(io::QuoteRecord)), CompareDays);
    if (run_.program.debug) core::ConsolePrint("%d sorted entries\n", b.count);
  }
  const bool reportsOnly = cfg.onlyCreateRpts != 0;
  if (!reportsOnly && drv.SeekRecord(u.security, u.writePosition, io::kSeekSet) != 0) {
    core::ConsolePrint(core::MessageText(kMsgWritePosition), platform::ShowControls(symbol));
    FatalStop(7);
  }
  sr.volumeTotal = 0;
  u.writtenCount = 0;
  if (u.scanned) {
    sr.lowestLow = u.scan.lowestLow;
    sr.lowestLowDate = u.scan.lowestLowDate;
    sr.highestHigh = u.scan.highestHigh;
    sr.highestHighDate = u.scan.highestHighDate;
    // The volumes of the average in front of the tail come first, in the
    // order a loop over the whole history adds them.
    const int from = std::max(0, u.writePosition + b.count - cfg.averageVolumeDays - 1);
    if (from < u.writePosition && drv.SeekRecord(u.security, int16_t(from), io::kSeekSet) == 0)
      AddVolumes(u.writePosition - from, sr.volumeTotal, nullptr);
  }
  io::QuoteRecord last{}, previous{};
  bool writeFailed = false;
  const int avd = cfg.averageVolumeDays;
  std::vector<io::QuoteRecord> taken;
  taken.reserve(size_t(b.count));
  for (int i = 0; i < b.count; ++i) {
    if (i > 0 && b.records[i].date == b.records[i - 1].date) continue;
    io::QuoteRecord copy = b.records[i];
    if (run_.options.volumeInHundreds) copy.volume /= 100.0f;
    if (b.count - i <= avd + 1) sr.volumeTotal += copy.volume;
    if (copy.low < sr.lowestLow) {
      sr.lowestLow = copy.low;
      sr.lowestLowDate = copy.date;
    }
    if (copy.high > sr.highestHigh) {
      sr.highestHigh = copy.high;
      sr.highestHighDate = copy.date;
    }
    taken.push_back(copy);
    previous = last;
    last = copy;
    ++u.writtenCount;
  }
  if (u.scanned) {
    // The days in front of the tail count as taken, as in a reading of
    // every record; the day before a one-day tail is the file's.
    if (u.writePosition > 0 && u.writtenCount == 1) previous = u.recordBefore;
    u.writtenCount += u.writePosition;
  }
  if (!reportsOnly) writeFailed = !WriteTail(taken, symbol);
  // A tail that was rewritten takes the file's place before anything is
  // said or kept of the day: one that cannot leaves the file as it was.
  // It does so with the others of its batch (HoldForCommit), and every
  // security after it waits with it, so that lines keep their order.
  if (!reportsOnly && !writeFailed && u.writtenCount > 0) {
    const int staged = drv.StageRecords(u.security);
    if (staged < 0) writeFailed = true;
    if (staged == 1 || (staged == 0 && !u.held.empty())) {
      HoldForCommit(symbol, previous, last, staged == 1);
      return;
    }
  }
  if (writeFailed) {
    std::string reason = core::MessageText(kMsgWriteFailedReason);
    drv.CloseSecurity(u.security);
    u.security = nullptr;
    NotUpdated(symbol, reason, u.entry.name);
    return;
  }
  if (u.writtenCount == 0) {
    // Every record was refused: nothing to report for this security.
    drv.CloseSecurity(u.security);
    u.security = nullptr;
    return;
  }
  CompleteSecurity(symbol, previous, last);
}

// Adds the volumes of the next `count` records to `total` in file order,
// counting them in `added`; a record that cannot be read is said and ends
// the window.
void UpdateStages::AddVolumes(int count, float& total, int16_t* added) {
  const io::DataFamily& drv = run_.family;
  float volumes[64];
  while (count > 0) {
    const int want = std::min(count, int(sizeof volumes / sizeof volumes[0]));
    const int got = drv.ReadVolumes(u_.security, want, volumes);
    for (int k = 0; k < got; ++k) total += volumes[k];
    if (added) *added = int16_t(*added + got);
    if (got < want) {
      core::ConsolePrint(core::MessageText(kMsgShortRead));
      return;
    }
    count -= got;
  }
}

void UpdateStages::CompleteSecurity(const std::string& symbol, io::QuoteRecord previous, const io::QuoteRecord& last) {
  UpdateState& u = u_;
  const io::DataFamily& drv = run_.family;
  io::SymbolRecord& sr = u.symbolRecord;
  const bool reportsOnly = run_.settings.onlyCreateRpts != 0;
  const int avd = run_.settings.averageVolumeDays;
  // With one day taken the previous day is the one before it in the file;
  // a file with no earlier day compares the day with itself (no change).
  if (u.writtenCount == 1) previous = u.haveRecordBefore ? u.recordBefore : last;
  sr.volumeTotal -= last.volume;
  drv.DescribeSecurity(u.security, u.entry);
  sr.recordsAtUpdate = u.entry.lastRecord;
  sr.averageCount = int16_t(std::min(u.writtenCount - 1, avd));
  // Older volumes of the average from the file, in front of the tail. The
  // window may begin at the first record (a short file).
  int start = u.entry.lastRecord - avd - 2;
  if (start < 0) start = 0;
  int end = u.entry.lastRecord - u.writtenCount - 1;
  if (start < end) {
    if (drv.SeekRecord(u.security, int16_t(start), io::kSeekSet) == 0) {
      int16_t added = 0;
      AddVolumes(end - start, sr.volumeTotal, &added);
      sr.averageCount = int16_t(sr.averageCount + added);
    }
  }
  // The day's figures, once for both lines.
  ComputeChanges(previous, last);
  ReportLine(last);
  ShowSecurityLine(last);
  sr.directory = uint8_t(u.currentDirectory < 0 ? 0 : u.currentDirectory);
  sr.locator = u.entry.locator;
  if (io::StoreSymbolRecord(sr) < 0) IndexWriteFailed();
  int rc = drv.CloseSecurity(u.security);
  u.security = nullptr;
  if (rc != 0 && !reportsOnly) NotUpdated(symbol, core::MessageText(kMsgWriteFailedReason), u.entry.name);
}

void UpdateStages::RecomputeAllSecurities() {
  UpdateState& u = u_;
  const io::DataFamily& drv = run_.family;
  for (size_t d = 0; d < u.slots.size() && !core::AbortFlag(); ++d) {
    u.currentDirectory = int(d);
    io::DirectoryHandle dir = u.slots[d].handle;
    drv.SeekDirectory(dir, 0, io::kSeekSet);
    io::SecurityEntry e;
    while (!core::AbortFlag() && drv.NextSecurity(dir, e) == 1) {
      if (e.period != 'D') continue;
      EmptyDayBuffer();
      u.security = drv.OpenSecurity(dir, e.symbol, e.locator);
      if (!u.security) {
        int err = errno;
        std::string text = core::FormatMessage(kMsgSecurityCannotOpen, platform::ShowControls(e.symbol)) + ": " + dos::ErrorText(err) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        continue;
      }
      drv.DescribeSecurity(u.security, u.entry);
      u.currentSymbol = u.entry.symbol;
      u.outOfOrder = false;
      drv.SeekRecord(u.security, -1, io::kSeekEnd);
      io::QuoteRecord last;
      if (drv.ReadRecord(u.security, last) != 1) {
        drv.CloseSecurity(u.security);
        u.security = nullptr;
        continue;
      }
      u.foundInIndex = io::FindSymbol(u.currentSymbol.c_str(), u.symbolRecord);
      if (!u.foundInIndex) io::InitSymbolRecord(u.symbolRecord, u.currentSymbol.c_str());
      PrepareSecurity(last);
      FinishSecurity(u.currentSymbol);
    }
  }
}

}  // namespace update
