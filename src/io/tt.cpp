#include "io/tt.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "io/contract.h"
#include "io/data_directory.h"
#include "io/family_common.h"
#include "io/file.h"
#include "io/tt_layout.h"
#include "platform/dos.h"

namespace io::tt {

using namespace msg;

int SeekRecord(SecurityHandle s, int16_t offset, int whence);
int ReadRecord(SecurityHandle s, QuoteRecord& r);

namespace {

constexpr size_t kMaxSymbol = kMaxFileSymbol;
constexpr int32_t kMaxRecordIndex = kMaxCountedRecordIndex;

bool Listed(const std::string& name) {
  if (name.empty()) return false;
  char last = UpperAscii(name.back());
  if (last != 'D' && last != 'M' && last != 'W' && last != 'Y') return false;
  // Names like ABCDE000.TTD are not securities of their own.
  if (name.size() >= 9 && name.compare(name.size() - 7, 3, "000") == 0) return false;
  return true;
}

struct TtDirectory final : Directory {
  std::string path;
  DirectoryNames names;
  FileListing listing{kListPattern, Listed};
  int openSecurities = 0;  // security handles that still refer to it
  bool closed = false;     // CloseDirectory came while some were open
  std::set<std::string> cutFilesSaid;  // files said to be cut short
  std::string refusal;  // why the last OpenSecurity gave null for a file it found
};

struct TtSecurity final : Security {
  TtDirectory* dir = nullptr;
  std::string symbol;
  RecordFile file;
  HeaderBytes header{};
  int16_t priceCode = 0;
  int32_t countWord = 0;  // records + 1
  float firstDate = 0, lastDate = 0;
  int16_t index = 0;
  bool dirty = false;
  bool writeFailed = false;
  bool abandoned = false;    // a rewrite failed: the file stays as it was
  bool countedWhole = true;  // the file's records fit the 16-bit count
};

OpenDirectories<TtDirectory> gOpen;

TtDirectory* AsDirectory(DirectoryHandle d) { return gOpen.Find(d, "TT directory handle that is not open"); }
TtSecurity* AsSecurity(SecurityHandle s) { return HandleAs<TtSecurity>(s, "TT security handle"); }

std::string FileNameFor(const std::string& symbol) { return SecurityFileName(symbol, kDailyExtension); }

// Price codes whose prices can be read back: those that store prices, and
// the few that only read. Any other (bytes that are no TT header, say)
// gives no price at all.
bool KnownPriceCode(int16_t code) { return TtPriceCodeWritable(code) || code <= -19; }

// Opens the daily file of a symbol. Only creation accepts a file without
// records (its header alone): it has no last record to describe.
TtSecurity* OpenFile(TtDirectory* d, const std::string& symbol, bool acceptEmpty) {
  File f;
  std::string path;
  if (!OpenExisting(d->names, FileNameFor(symbol), File::Mode::kReadWrite, f, &path)) return nullptr;
  int64_t size = f.Size();
  if (size < 0) return nullptr;
  // A file cut short is said once: without a whole day it is not used (its
  // quotes are said to be skipped), and bytes after its last whole day are
  // written over by the next one.
  if (!acceptEmpty && size < kHeaderSize + kRecordSize) {
    if (d->cutFilesSaid.insert(UpperCase(path)).second)
      core::ConsoleWrite(core::FormatMessage(kMsgNoWholeDay, path, static_cast<int>(size), kHeaderSize));
  } else if (size % kRecordSize != 0 && d->cutFilesSaid.insert(UpperCase(path)).second) {
    core::ConsoleWrite(core::FormatMessage(kMsgEndsInsideRecord, path, static_cast<int>(size % kRecordSize)));
  }
  auto* s = new TtSecurity;
  s->dir = d;
  s->symbol = symbol;
  // lastRecord is 16-bit: a longer file is described (and used) up to there.
  s->countWord = static_cast<int32_t>(std::min<int64_t>(size / kRecordSize, kMaxRecordIndex));
  s->countedWhole = size / kRecordSize <= kMaxRecordIndex;
  if (f.ReadAt(0, s->header.data(), s->header.size()) < 0) {
    delete s;
    return nullptr;
  }
  s->priceCode = DecodePriceCode(s->header.data());
  if (!KnownPriceCode(s->priceCode)) {
    // Neither read nor written: it is said as what it is, not as a write
    // that failed.
    d->refusal = core::FormatMessage(kMsgNotATtFile, path, static_cast<int>(s->priceCode));
    delete s;
    errno = EUCLEAN;
    return nullptr;
  }
  s->file.Attach(std::move(f), kRecordSize, kHeaderSize, path);
  QuoteRecord r;
  if (SeekRecord(s, -1, kSeekEnd) != 0 || ReadRecord(s, r) != 1) {
    if (!acceptEmpty || s->countWord > 1) {
      delete s;
      return nullptr;
    }
    s->index = 0;
    OpenDirectories<TtDirectory>::SecurityOpened(d);
    return s;
  }
  s->lastDate = r.date;
  SeekRecord(s, 0, kSeekSet);
  ReadRecord(s, r);
  s->firstDate = r.date;
  OpenDirectories<TtDirectory>::SecurityOpened(d);
  return s;
}

}  // namespace

DirectoryHandle OpenDirectory(const char* path) {
  auto* d = new TtDirectory;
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
  TtDirectory* d = AsDirectory(handle);
  ListedFile f;
  if (!d->listing.Next(d->path, f)) return 0;
  e = SecurityEntry{};
  CopyText(e.symbol, sizeof e.symbol, f.symbol);
  CopyText(e.name, sizeof e.name, f.symbol);
  dos::FileStatus st = dos::StatFile(dos::JoinPath(d->path, f.name));
  e.lastRecord = st.exists ? static_cast<int16_t>(std::min<int64_t>(st.size / kRecordSize, INT16_MAX)) : 0;
  e.period = UpperAscii(f.name.back());
  e.flag = 0;
  e.fieldCount = kFieldCount;
  e.fileNumber = 0;
  e.firstDate = 0;
  e.lastDate = 0;
  e.directory = d;
  e.sequence = d->listing.counter();
  e.locator = d->listing.counter();
  d->listing.Advance();
  return 1;
}

int SeekDirectory(DirectoryHandle handle, int16_t offset, int whence) {
  TtDirectory* d = AsDirectory(handle);
  return SeekListing(d, d->listing, offset, whence, NextSecurity);
}

SecurityHandle OpenSecurity(DirectoryHandle handle, const char* symbol, int32_t) {
  TtDirectory* d = AsDirectory(handle);
  d->refusal.clear();
  if (!SymbolIsFileName(symbol, kMaxSymbol)) return nullptr;
  return OpenFile(d, symbol, false);
}

SecurityHandle CreateSecurity(DirectoryHandle handle, const SecurityEntry& e) {
  TtDirectory* d = AsDirectory(handle);
  const std::string symbol = CellText(e.symbol, sizeof e.symbol);
  HeaderBytes h = NewHeader();
  {
    File f;
    if (!CreateSecurityFile(d->names, d->path, symbol.c_str(), kDailyExtension,
                            std::string(reinterpret_cast<const char*>(h.data()), h.size()), f))
      return nullptr;
  }
  return OpenFile(d, symbol, true);
}

void DescribeSecurity(SecurityHandle handle, SecurityEntry& e) {
  TtSecurity* s = AsSecurity(handle);
  CopyText(e.symbol, sizeof e.symbol, s->symbol);
  CopyText(e.name, sizeof e.name, s->symbol);
  e.period = 'D';
  e.lastRecord = static_cast<int16_t>(s->countWord);
  e.firstDate = s->firstDate;
  e.lastDate = s->lastDate;
  e.flag = 0;
  e.fieldCount = kFieldCount;
  e.fileNumber = 0;
  e.directory = s->dir;
  e.sequence = s->dir->listing.counter();
  e.locator = s->dir->listing.counter();
}

int SeekRecord(SecurityHandle handle, int16_t offset, int whence) {
  TtSecurity* s = AsSecurity(handle);
  return SeekCountedRecord(s->index, s->countWord, offset, whence);
}

int16_t TellRecord(SecurityHandle handle) { return AsSecurity(handle)->index; }

int ReadRecord(SecurityHandle handle, QuoteRecord& r) {
  TtSecurity* s = AsSecurity(handle);
  if (s->index < 0 || s->index + 1 >= s->countWord) return 0;
  RecordBytes b{};
  int got = s->file.ReadRecord(s->index, s->countWord - 1, b.data());
  if (got < 0) return got;
  if (got < kRecordSize) return 0;
  DecodeRecord(b.data(), s->priceCode, r);
  ++s->index;
  return 1;
}

int WriteRecord(SecurityHandle handle, const QuoteRecord& r) {
  TtSecurity* s = AsSecurity(handle);
  // Under such a code every price would be stored as 65535.
  if (!TtPriceCodeWritable(s->priceCode)) return 0;
  // The record count word (index + 1 after the write) stays a 16-bit number.
  if (s->index < 0 || s->index >= kMaxRecordIndex - 1) return 0;
  // Past the 16-bit count "the end" is not the file's end: a write there
  // would overwrite a record instead of appending.
  if (!s->countedWhole || s->abandoned) return 0;
  // Over a record the file counts, the tail is rewritten beside the file.
  if (s->index < s->countWord - 1 && !s->file.rewriting() &&
      !s->file.BeginRewrite(static_cast<int64_t>(s->countWord) * kRecordSize)) {
    s->writeFailed = true;
    return 0;
  }
  RecordBytes b{};
  EncodeRecord(r, s->priceCode, b.data());
  if (!s->file.WriteRecord(s->index, b.data())) {
    s->writeFailed = true;
    return 0;
  }
  ++s->index;
  if (s->index == 1) s->firstDate = r.date;
  s->countWord = s->index + 1;
  s->lastDate = r.date;
  s->dirty = true;
  return kRecordSize;
}

bool RecordHolds(SecurityHandle handle, int16_t index, const QuoteRecord& r) {
  TtSecurity* s = AsSecurity(handle);
  if (!TtPriceCodeWritable(s->priceCode) || !s->countedWhole || s->abandoned) return false;
  if (index < 0 || index + 1 >= s->countWord) return false;
  RecordBytes want{}, held{};
  EncodeRecord(r, s->priceCode, want.data());
  return s->file.ReadRecord(index, s->countWord - 1, held.data()) == kRecordSize && want == held;
}

namespace {
// A rewritten file takes the old one's place, ending at its last counted
// record. One whose rewrite lost a write is not used: the old file stays.
bool CommitFile(TtSecurity* s) {
  if (s->abandoned) return false;
  if (!s->file.Flush()) {  // records held back reach the file first
    s->writeFailed = true;
    return false;
  }
  if (s->file.staged() && !s->file.PlaceStaged(false)) {
    s->abandoned = true;
    return false;
  }
  if (!s->file.rewriting()) return true;
  if (s->writeFailed ||
      !s->file.CommitRewrite(nullptr, 0, static_cast<int64_t>(s->countWord) * kRecordSize)) {
    s->file.AbandonRewrite();
    s->abandoned = true;
    return false;
  }
  return true;
}
}  // namespace

int CommitRecords(SecurityHandle handle) { return CommitFile(AsSecurity(handle)) ? 0 : -1; }

namespace {
int StageRecords(SecurityHandle handle) {
  TtSecurity* s = AsSecurity(handle);
  if (s->abandoned) return -1;
  // The tail's held records are written now: one that fails is a failed
  // write of the tail.
  if (!s->file.Flush()) {
    s->writeFailed = true;
    return -1;
  }
  if (!s->file.rewriting()) return s->file.staged() ? 1 : 0;
  if (s->writeFailed || !s->file.StageRewrite(nullptr, 0, static_cast<int64_t>(s->countWord) * kRecordSize)) {
    s->file.AbandonRewrite();
    s->abandoned = true;
    return -1;
  }
  return 1;
}

void CommitStaged(const std::vector<SecurityHandle>& securities, std::vector<int>& results) {
  CommitStagedFiles(securities, results, AsSecurity, &TtSecurity::file);
}
}  // namespace

int CloseSecurity(SecurityHandle handle) {
  TtSecurity* s = AsSecurity(handle);
  if (!s->file.file().IsOpen()) ContractViolation("CloseSecurity of a security whose file is not open");
  int rc = 0;
  // The file's size is its record count: bytes of records that no longer
  // count would count again at the next open. After a failed write those
  // bytes are the history the update had not yet written back, and they
  // stay for the next open to count; so do records past what the 16-bit
  // count could reach. A rewrite ends at the count already.
  if (s->abandoned || ((s->file.rewriting() || s->file.staged()) && !CommitFile(s))) {
    rc = -1;
  } else if (s->dirty && !s->writeFailed && s->countedWhole) {
    const int64_t end = static_cast<int64_t>(s->countWord) * kRecordSize;
    if (s->file.file().Size() > end && !s->file.file().Truncate(end)) rc = -1;
  }
  TtDirectory* d = s->dir;
  if (!s->file.Close()) rc = -1;
  delete s;
  OpenDirectories<TtDirectory>::SecurityClosed(d);
  return rc;
}

bool IsTtDirectory(DirectoryHandle handle) {
  return handle != nullptr && dynamic_cast<TtDirectory*>(handle) != nullptr;
}

std::string Refusal(DirectoryHandle handle) { return AsDirectory(handle)->refusal; }

namespace {

class TtFamily final : public DataFamily {
 public:
  int CloseSecurity(SecurityHandle s) const override { return tt::CloseSecurity(s); }
  int WriteRecord(SecurityHandle s, const QuoteRecord& r) const override { return tt::WriteRecord(s, r); }
  int ReadRecord(SecurityHandle s, QuoteRecord& r) const override { return tt::ReadRecord(s, r); }
  int16_t TellRecord(SecurityHandle s) const override { return tt::TellRecord(s); }
  void DescribeSecurity(SecurityHandle s, SecurityEntry& e) const override { tt::DescribeSecurity(s, e); }
  int SeekRecord(SecurityHandle s, int16_t offset, int whence) const override {
    return tt::SeekRecord(s, offset, whence);
  }
  SecurityHandle CreateSecurity(DirectoryHandle d, const SecurityEntry& e) const override {
    return tt::CreateSecurity(d, e);
  }
  SecurityHandle OpenSecurity(DirectoryHandle d, const char* symbol, int32_t locator) const override {
    return tt::OpenSecurity(d, symbol, locator);
  }
  int SeekDirectory(DirectoryHandle d, int16_t offset, int whence) const override {
    return tt::SeekDirectory(d, offset, whence);
  }
  int NextSecurity(DirectoryHandle d, SecurityEntry& e) const override { return tt::NextSecurity(d, e); }
  int CloseDirectory(DirectoryHandle d) const override { return tt::CloseDirectory(d); }
  DirectoryHandle OpenDirectory(const char* path) const override { return tt::OpenDirectory(path); }
  int CommitRecords(SecurityHandle s) const override { return tt::CommitRecords(s); }
  int StageRecords(SecurityHandle s) const override { return tt::StageRecords(s); }
  void CommitStaged(const std::vector<SecurityHandle>& s, std::vector<int>& results) const override {
    tt::CommitStaged(s, results);
  }
  bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r) const override {
    return tt::RecordHolds(s, index, r);
  }
  std::string RefusalIn(DirectoryHandle d) const override { return IsTtDirectory(d) ? Refusal(d) : std::string(); }
  NewSecurityRule NewSecurities() const override { return NewSecurityRule::kNever; }
  std::string DataFileOf(const SecurityEntry& e) const override { return SecurityFileName(e.symbol, ".TTD"); }
};

}  // namespace

const DataFamily& Family() {
  static const TtFamily family;
  return family;
}

}  // namespace io::tt
