#include "io/cp.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "io/contract.h"
#include "io/cp_layout.h"
#include "io/data_directory.h"
#include "io/family_common.h"
#include "io/file.h"
#include "platform/dos.h"

namespace io::cp {

using namespace msg;

namespace {

constexpr size_t kMaxSymbol = kMaxFileSymbol;

struct CpDirectory final : Directory {
  std::string path;
  DirectoryNames names;
  FileListing listing{kListPattern, nullptr};
  int openSecurities = 0;  // security handles that still refer to it
  bool closed = false;     // CloseDirectory came while some were open
  std::set<std::string> cutFilesSaid;  // files said to end inside a record
};

struct CpSecurity final : Security {
  CpDirectory* dir = nullptr;
  RecordFile file;
  std::string symbol;
  int64_t size = 0;      // bytes
  int64_t position = 0;  // bytes, as a stream position
  bool hasFirst = false, hasLast = false;
  int16_t firstDay = 0, lastDay = 0;  // as stored
  bool abandoned = false;  // a rewrite failed: the file stays as it was
};

OpenDirectories<CpDirectory> gOpen;

CpDirectory* AsDirectory(DirectoryHandle d) { return gOpen.Find(d, "CP directory handle that is not open"); }
CpSecurity* AsSecurity(SecurityHandle s) { return HandleAs<CpSecurity>(s, "CP security handle"); }

std::string FileNameFor(const std::string& symbol) { return SecurityFileName(symbol, kExtension); }

// Reads the first and last whole record; a file cut short inside its last
// record keeps the record before as its last.
bool LoadEnds(CpSecurity& s) {
  s.size = s.file.file().Size();
  if (s.size < 0) return false;
  const int32_t records = static_cast<int32_t>(std::min<int64_t>(s.size / kRecordSize, INT32_MAX));
  RecordBytes b{};
  if (records > 0 && s.file.ReadRecord(0, records, b.data()) == kRecordSize) {
    s.hasFirst = true;
    s.firstDay = DecodeStoredDay(b.data());
    if (s.file.ReadRecord(records - 1, records, b.data()) == kRecordSize) {
      s.hasLast = true;
      s.lastDay = DecodeStoredDay(b.data());
    }
  }
  s.position = 0;
  return true;
}

int32_t RecordCount(const CpSecurity& s) {
  return static_cast<int32_t>(std::min<int64_t>(s.size / kRecordSize, INT32_MAX));
}

}  // namespace

DirectoryHandle OpenDirectory(const char* path) {
  auto* d = new CpDirectory;
  d->path = path ? path : "";
  d->names = DirectoryNames(d->path);
  gOpen.Add(d);
  return d;
}

int CloseDirectory(DirectoryHandle handle) {
  gOpen.Close(AsDirectory(handle));
  return 0;
}

int NextSecurity(DirectoryHandle handle, SecurityEntry& e) {
  CpDirectory* d = AsDirectory(handle);
  ListedFile f;
  if (!d->listing.Next(d->path, f)) return 0;
  e = SecurityEntry{};
  CopyText(e.symbol, sizeof e.symbol, f.symbol);
  CopyText(e.name, sizeof e.name, f.symbol);
  e.period = 'D';
  e.flag = 0;
  e.fieldCount = kFieldCount;
  e.fileNumber = 0;
  dos::FileStatus st = dos::StatFile(dos::JoinPath(d->path, f.name));
  int64_t records = st.exists ? st.size / kRecordSize : 0;
  e.lastRecord = static_cast<int16_t>(std::min<int64_t>(records + 1, INT16_MAX));
  e.directory = nullptr;
  e.sequence = d->listing.counter();
  e.locator = d->listing.counter();
  d->listing.Advance();
  return 1;
}

int SeekDirectory(DirectoryHandle handle, int16_t offset, int whence) {
  CpDirectory* d = AsDirectory(handle);
  return SeekListing(d, d->listing, offset, whence, NextSecurity);
}

SecurityHandle OpenSecurity(DirectoryHandle handle, const char* symbol, int32_t) {
  CpDirectory* d = AsDirectory(handle);
  if (!SymbolIsFileName(symbol, kMaxSymbol)) return nullptr;
  File f;
  std::string path;
  if (!OpenExisting(d->names, FileNameFor(symbol), File::Mode::kReadWrite, f, &path)) return nullptr;
  auto* s = new CpSecurity;
  s->dir = d;
  s->symbol = symbol;
  s->file.Attach(std::move(f), kRecordSize, 0, path);
  if (!LoadEnds(*s)) {
    delete s;
    return nullptr;
  }
  // Bytes after the last whole record (a file cut short, or a write that
  // stopped) are no day: the next day goes over them. Said once.
  if (s->size % kRecordSize != 0 && d->cutFilesSaid.insert(UpperCase(path)).second)
    core::ConsoleWrite(core::FormatMessage(kMsgEndsInsideRecord, path, static_cast<int>(s->size % kRecordSize)));
  OpenDirectories<CpDirectory>::SecurityOpened(d);
  return s;
}

SecurityHandle CreateSecurity(DirectoryHandle handle, const SecurityEntry& e) {
  CpDirectory* d = AsDirectory(handle);
  const std::string symbol = CellText(e.symbol, sizeof e.symbol);
  File f;
  if (!CreateSecurityFile(d->names, d->path, symbol.c_str(), kExtension, std::string(), f)) return nullptr;
  auto* s = new CpSecurity;
  s->dir = d;
  s->symbol = symbol;
  s->file.Attach(std::move(f), kRecordSize, 0, dos::JoinPath(d->path, FileNameFor(symbol)));
  OpenDirectories<CpDirectory>::SecurityOpened(d);
  return s;
}

void DescribeSecurity(SecurityHandle handle, SecurityEntry& e) {
  CpSecurity* s = AsSecurity(handle);
  CopyText(e.symbol, sizeof e.symbol, s->symbol);
  CopyText(e.name, sizeof e.name, s->symbol);
  e.period = 'D';
  e.flag = 0;
  e.fieldCount = kFieldCount;
  e.fileNumber = 0;
  e.lastRecord = static_cast<int16_t>(std::min<int64_t>(s->size / kRecordSize + 1, INT16_MAX));
  e.firstDate = s->hasFirst ? DayToDateValue(static_cast<uint16_t>(s->firstDay), kCpDayBase) : 0.0f;
  e.lastDate = s->hasLast ? DayToDateValue(static_cast<uint16_t>(s->lastDay), kCpDayBase) : 0.0f;
  e.directory = nullptr;
  e.sequence = s->dir->listing.counter();
  e.locator = s->dir->listing.counter();
}

int SeekRecord(SecurityHandle handle, int16_t offset, int whence) {
  CpSecurity* s = AsSecurity(handle);
  int64_t base;
  switch (whence) {
    case kSeekSet: base = 0; break;
    case kSeekCur: base = s->position; break;
    // From the end of the whole records: a file cut inside its last record
    // is sought, read and appended to as if the cut bytes were not there.
    case kSeekEnd: base = static_cast<int64_t>(RecordCount(*s)) * kRecordSize; break;
    default: return -1;
  }
  int64_t target = base + static_cast<int64_t>(offset) * kRecordSize;
  if (target < 0) return -1;
  s->position = target;
  return 0;
}

int16_t TellRecord(SecurityHandle handle) {
  CpSecurity* s = AsSecurity(handle);
  return static_cast<int16_t>(std::min<int64_t>(s->position / kRecordSize, INT16_MAX));
}

int ReadRecord(SecurityHandle handle, QuoteRecord& r) {
  CpSecurity* s = AsSecurity(handle);
  RecordBytes b{};
  int64_t got;
  if (s->position % kRecordSize == 0) {
    got = s->file.ReadRecord(static_cast<int32_t>(s->position / kRecordSize), RecordCount(*s), b.data());
  } else {
    got = s->file.file().ReadAt(s->position, b.data(), b.size());
  }
  // A part of a record is no record, and the position stays on whole records.
  if (got < kRecordSize) return 0;
  s->position += got;
  DecodeRecord(b.data(), r);
  return 1;
}

int WriteRecord(SecurityHandle handle, const QuoteRecord& r) {
  CpSecurity* s = AsSecurity(handle);
  // Record indexes are 16-bit: past them TellRecord cannot say where the
  // update stands, and its writes would land on other records.
  // lastRecord (records + 1) stays within 16 bits too.
  if (RecordCount(*s) > INT16_MAX || s->position / kRecordSize >= INT16_MAX - 1) return 0;
  if (s->abandoned) return 0;
  RecordBytes b{};
  EncodeRecord(r, b.data());
  const int64_t at = s->position;
  const bool whole = at % kRecordSize == 0 && at / kRecordSize < INT32_MAX;
  // Over a record the file holds, the file is rewritten beside the old one.
  if (whole && at / kRecordSize < RecordCount(*s) && !s->file.rewriting() && !s->file.BeginRewrite(s->size))
    return 0;
  bool ok;
  if (whole) {
    ok = s->file.WriteRecord(static_cast<int32_t>(at / kRecordSize), b.data());
  } else {
    ok = !s->file.rewriting() && s->file.file().WriteAt(at, b.data(), b.size()) == kRecordSize;
  }
  if (!ok) return 0;
  s->position = at + kRecordSize;
  s->size = std::max(s->size, s->position);
  const int16_t day = DecodeStoredDay(b.data());
  if (at == 0) {
    s->hasFirst = true;
    s->firstDay = day;
  }
  if (at % kRecordSize == 0 && at / kRecordSize == RecordCount(*s) - 1) {  // the last whole record
    s->hasLast = true;
    s->lastDay = day;
  }
  return 1;
}

bool RecordHolds(SecurityHandle handle, int16_t index, const QuoteRecord& r) {
  CpSecurity* s = AsSecurity(handle);
  if (s->abandoned || index < 0 || index >= INT16_MAX - 1 || RecordCount(*s) > INT16_MAX) return false;
  RecordBytes want{}, held{};
  EncodeRecord(r, want.data());
  return index < RecordCount(*s) && s->file.ReadRecord(index, RecordCount(*s), held.data()) == kRecordSize &&
         want == held;
}

namespace {
// A rewritten file takes the old one's place; the records after the last
// one written stay, as they do in place.
bool CommitFile(CpSecurity* s) {
  if (s->abandoned) return false;
  if (!s->file.Flush()) return false;  // records held back reach the file first
  if ((s->file.staged() && !s->file.PlaceStaged(false)) ||
      (s->file.rewriting() && !s->file.CommitRewrite(nullptr, 0, -1))) {
    s->abandoned = true;
    return false;
  }
  return true;
}
}  // namespace

int CommitRecords(SecurityHandle handle) { return CommitFile(AsSecurity(handle)) ? 0 : -1; }

namespace {
int StageRecords(SecurityHandle handle) {
  CpSecurity* s = AsSecurity(handle);
  if (s->abandoned) return -1;
  // The tail's held records are written now: one that fails is a failed
  // write of the tail.
  if (!s->file.Flush()) return -1;
  if (!s->file.rewriting()) return s->file.staged() ? 1 : 0;
  if (!s->file.StageRewrite(nullptr, 0, -1)) {
    s->abandoned = true;
    return -1;
  }
  return 1;
}

void CommitStaged(const std::vector<SecurityHandle>& securities, std::vector<int>& results) {
  CommitStagedFiles(securities, results, AsSecurity, &CpSecurity::file);
}
}  // namespace

int CloseSecurity(SecurityHandle handle) {
  CpSecurity* s = AsSecurity(handle);
  CpDirectory* d = s->dir;
  int rc = CommitFile(s) ? 0 : -1;
  if (!s->file.Close()) rc = -1;
  delete s;
  OpenDirectories<CpDirectory>::SecurityClosed(d);
  return rc;
}

namespace {

class CpFamily final : public DataFamily {
 public:
  int CloseSecurity(SecurityHandle s) const override { return cp::CloseSecurity(s); }
  int WriteRecord(SecurityHandle s, const QuoteRecord& r) const override { return cp::WriteRecord(s, r); }
  int ReadRecord(SecurityHandle s, QuoteRecord& r) const override { return cp::ReadRecord(s, r); }
  int16_t TellRecord(SecurityHandle s) const override { return cp::TellRecord(s); }
  void DescribeSecurity(SecurityHandle s, SecurityEntry& e) const override { cp::DescribeSecurity(s, e); }
  int SeekRecord(SecurityHandle s, int16_t offset, int whence) const override {
    return cp::SeekRecord(s, offset, whence);
  }
  SecurityHandle CreateSecurity(DirectoryHandle d, const SecurityEntry& e) const override {
    return cp::CreateSecurity(d, e);
  }
  SecurityHandle OpenSecurity(DirectoryHandle d, const char* symbol, int32_t locator) const override {
    return cp::OpenSecurity(d, symbol, locator);
  }
  int SeekDirectory(DirectoryHandle d, int16_t offset, int whence) const override {
    return cp::SeekDirectory(d, offset, whence);
  }
  int NextSecurity(DirectoryHandle d, SecurityEntry& e) const override { return cp::NextSecurity(d, e); }
  int CloseDirectory(DirectoryHandle d) const override { return cp::CloseDirectory(d); }
  DirectoryHandle OpenDirectory(const char* path) const override { return cp::OpenDirectory(path); }
  int CommitRecords(SecurityHandle s) const override { return cp::CommitRecords(s); }
  int StageRecords(SecurityHandle s) const override { return cp::StageRecords(s); }
  void CommitStaged(const std::vector<SecurityHandle>& s, std::vector<int>& results) const override {
    cp::CommitStaged(s, results);
  }
  bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r) const override {
    return cp::RecordHolds(s, index, r);
  }
  NewSecurityRule NewSecurities() const override { return NewSecurityRule::kSymbolInFirstDirectory; }
  std::string DataFileOf(const SecurityEntry& e) const override { return SecurityFileName(e.symbol, ".PRO"); }
  // The symbol becomes a file name: no blanks, and no directory separator.
  void FitSymbolToFileName(char* symbol, size_t size) const override {
    for (size_t i = 0; i < size; ++i) {
      if (symbol[i] == ' ') symbol[i] = '_';
      if (symbol[i] == '/') symbol[i] = '-';
    }
  }
};

}  // namespace

const DataFamily& Family() {
  static const CpFamily family;
  return family;
}

}  // namespace io::cp
