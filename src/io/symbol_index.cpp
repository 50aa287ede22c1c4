#include "io/symbol_index.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/view.h"
#include "platform/dos.h"
#include "platform/env.h"

namespace io {

using namespace msg;

using namespace symindex;

namespace {

constexpr uint32_t kMismatchPauseTicks = 90;  // about five seconds
constexpr int16_t kMaxCount = 32767;

// Opens a file of the index, creating it only when it does not exist, so
// that a file which cannot be opened for another reason is never replaced.
bool OpenOrCreate(DirectoryNames& names, const char* name, File& file, std::vector<std::string>& created) {
  if (OpenExisting(names, name, File::Mode::kReadWrite, file)) return true;
  if (errno != ENOENT) return false;
  std::string path = dos::JoinPath(names.dir(), name);
  if (!file.Open(path, File::Mode::kCreateNew)) return false;
  created.push_back(path);
  return true;
}

// The key of a symbol, or of a symbol field as stored (its text runs to
// its first zero byte): its characters, the first lowest, and zero bytes
// above them in one word, and their number; key 0 when no entry can hold
// it (empty, or more than 8 characters). The characters hold no zero
// byte, so two texts have the same key exactly when they are the same.
// Reads no further than the zero that ends a short text, and at most 9
// bytes.
inline uint64_t TextKey(const uint8_t* text, size_t& length) {
  length = 0;
  uint64_t key = 0;
  while (length < kMaxIndexedSymbol && text[length] != 0) {
    key |= static_cast<uint64_t>(text[length]) << (8 * length);
    ++length;
  }
  return length == 0 || text[length] != 0 ? 0 : key;
}

uint64_t SymbolKey(const char* symbol, size_t& length) {
  length = 0;
  return symbol ? TextKey(reinterpret_cast<const uint8_t*>(symbol), length) : 0;
}

uint64_t FieldKey(const uint8_t* field) {
  size_t length = 0;
  return TextKey(field, length);
}

// True when a symbol field holds the symbol of `key` (`length`
// characters) as its text. The key's characters are its nonzero bytes, so
// its byte mask comes from the key itself.
bool FieldHoldsKey(const uint8_t* field, uint64_t key, size_t length) {
  if (field[length] != 0) return false;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t nonzero = (((key & kLow7) + kLow7) | key) & ~kLow7;  // each byte's top bit
  const uint64_t mask = (nonzero >> 7) * 0xFF;
  const uint64_t word = DecodeUint32(field) | static_cast<uint64_t>(DecodeUint32(field + 4)) << 32;
  return (word & mask) == key;
}

// The field an entry is written with: the key's characters, their zero,
// blanks to 9 bytes.
SymbolField KeyField(uint64_t key) {
  char text[sizeof key + 1] = {};
  for (size_t i = 0; i < sizeof key; ++i) text[i] = static_cast<char>((key >> (8 * i)) & 0xFF);
  return MakeSymbolField(text);
}

size_t SlotOf(uint64_t key, size_t slots) {
  // Fibonacci hashing: the high bits of the product mix every character.
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

constexpr size_t kMinSlots = 64;

// Room for `entries` keys at most half full.
size_t SlotsFor(size_t entries) {
  size_t slots = kMinSlots;
  while (slots < 2 * entries + 2) slots *= 2;
  return slots;
}

}  // namespace

bool SymbolFitsIndex(const char* symbol) {
  if (symbol == nullptr) return false;
  // Looking at one character more than the limit is enough to tell a fitting symbol from a longer
  // one: with a limit of 8, a longer symbol gives 9 and is declined.
  size_t n = ::strnlen(symbol, kMaxIndexedSymbol + 1);
  return n >= 1 && n <= kMaxIndexedSymbol;
}

void InitSymbolRecord(SymbolRecord& record, const char* symbol) {
  record = SymbolRecord{};
  SymbolField f = MakeSymbolField(symbol);
  for (int i = 0; i < kSymbolFieldSize; ++i) record.symbol[i] = f[i];
  record.lowestLow = kNoLowestLow;
}

std::string SymbolRecordText(const SymbolRecord& record) { return SymbolFieldText(record.symbol.data()); }

int SymbolIndex::Open(const std::string& dir) {
  if (IsOpen()) return 1;
  DirectoryNames names(dir);
  created_.clear();
  error_ = 0;
  // A failure leaves no file of its own behind (a full disk would leave an
  // empty QRVSYM1.IX), and never touches a file that was there.
  auto fail = [this]() {
    error_ = errno ? errno : EIO;
    RemoveCreated();
    errno = error_;
    return -1;
  };
  if (!OpenOrCreate(names, kIndexFileName, index_, created_)) return fail();
  if (!created_.empty()) {
    uint8_t h[kIndexHeaderSize] = {};
    errno = 0;
    if (index_.WriteAt(0, h, sizeof h) != kIndexHeaderSize) {
      if (errno == 0) errno = ENOSPC;
      return fail();
    }
  }
  if (!OpenOrCreate(names, kRecordFileName, records_, created_) || !ReadAll()) return fail();
  return 0;
}

void SymbolIndex::RemoveCreated() {
  std::vector<std::string> created = created_;
  Close();
  for (const std::string& path : created) platform::CurrentEnv().Remove(path);
  created_.clear();
}

bool SymbolIndex::CreatedAtOpen() const { return !created_.empty(); }

bool SymbolIndex::ReadAll() {
  // Counts and record numbers are 16-bit: nothing past what they can name
  // is read, however large a damaged file is.
  constexpr int64_t kMaxIndexBytes = kIndexHeaderSize + static_cast<int64_t>(kMaxCount) * kEntrySize;
  constexpr int64_t kMaxRecordBytes = static_cast<int64_t>(kMaxCount) * kRecordSize;
  int64_t size = index_.Size();
  if (size < 0) return false;
  size = std::min(size, kMaxIndexBytes);
  std::vector<uint8_t> ix(static_cast<size_t>(size));
  if (size > 0 && index_.ReadAt(0, ix.data(), ix.size()) != size) return false;
  uint8_t h[kIndexHeaderSize] = {};
  if (!ix.empty()) std::memcpy(h, ix.data(), std::min<size_t>(ix.size(), sizeof h));
  header_ = DecodeIndexHeader(h);
  const int64_t present = size > kIndexHeaderSize ? (size - kIndexHeaderSize) / kEntrySize : 0;
  const int64_t count = header_.count > 0 ? header_.count : 0;
  const size_t n = static_cast<size_t>(std::min(count, present));
  entries_.clear();
  entries_.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const uint8_t* p = ix.data() + kIndexHeaderSize + k * kEntrySize;
    entries_.push_back(Entry{FieldKey(p + kEntrySymbolOffset), DecodeInt16(p + kEntryRecordOffset)});
  }
  Rehash(SlotsFor(n));

  size = records_.Size();
  if (size < 0) return false;
  size = std::min(size, kMaxRecordBytes);
  db_.assign(static_cast<size_t>(size), 0);
  if (size > 0 && records_.ReadAt(0, db_.data(), db_.size()) != size) return false;
  tableCount_ = 0;
  current_ = -1;
  return true;
}

void SymbolIndex::Close() {
  // Statistics stored since the last flush; a failure here leaves them as
  // they were, which the next run sees as a file changed since (it then
  // reads that security whole and starts its statistics afresh).
  (void)Flush();
  dirtyFirst_ = dirtyEnd_ = 0;
  index_.Close();
  records_.Close();
  entries_.clear();
  table_.clear();
  keyed_ = 0;
  db_.clear();
  header_ = IndexHeader{};
  tableCount_ = 0;
  current_ = -1;
}

int SymbolIndex::Load() {
  tableCount_ = 0;
  if (!IsOpen()) return 0;
  const int count = header_.count > 0 ? header_.count : 0;
  // The entries were loaded by Open, so no file is read here. With a count of 10 and 7 entries
  // loaded, the line names record 7, the first one missing counting from 0, and the table is
  // reported empty.
  if (static_cast<int>(entries_.size()) < count) {
    core::ConsolePrint("\aError building symbol index..record %d\r\n", static_cast<int>(entries_.size()));
    return 0;
  }
  tableCount_ = count;
  return tableCount_;
}

bool SymbolIndex::ReadRecordAt(int64_t offset, SymbolRecord& record) const {
  // A record number of 0 or less in a damaged entry gives a negative offset, and one too high runs
  // past the end of db_; both are refused here.
  if (offset < 0 || offset + kRecordSize > static_cast<int64_t>(db_.size())) return false;
  record = DecodeSymbolRecord(db_.data() + offset);
  return true;
}

int SymbolIndex::Locate(const char* symbol, int64_t& offset) {
  offset = -1;
  size_t length = 0;
  const uint64_t key = SymbolKey(symbol, length);
  if (key == 0) return -1;
  const int32_t k = Lookup(key);
  if (k < 0) return 0;
  offset = (static_cast<int64_t>(entries_[static_cast<size_t>(k)].record) - 1) * kRecordSize;
  std::string found;
  if (offset >= 0 && offset + kRecordSize <= static_cast<int64_t>(db_.size())) {
    // SymbolRecordText(record) == symbol, without making the text: every
    // security of a run is looked up here. The symbol holds no zero byte
    // and is shorter than the field, so the text is the symbol exactly
    // when the field starts with it and a zero follows.
    const uint8_t* field = db_.data() + offset + kRecSymbolOffset;
    if (FieldHoldsKey(field, key, length)) return 1;
    found = SymbolFieldText(field);
  }
  core::ConsolePrint("\nINDEX FILE ERROR - DELETE *.IX AND *.DB\r\n");
  core::ConsolePrint("  SYMBOL IN ERROR IS %s - found %s\n\r", std::string(symbol), found);
  core::View().Pause(kMismatchPauseTicks);
  return 0;
}

int SymbolIndex::Find(const char* symbol, SymbolRecord& record) {
  current_ = -1;
  if (!IsOpen()) return 0;
  int64_t offset = -1;
  const int rc = Locate(symbol, offset);
  // A record that disagrees is still handed over, as read.
  (void)ReadRecordAt(offset, record);
  if (rc != 1) return 0;
  current_ = offset;
  return 1;
}

int32_t SymbolIndex::Lookup(uint64_t key) const {
  if (table_.empty()) return -1;
  const size_t mask = table_.size() - 1;
  for (size_t i = SlotOf(key, table_.size());; i = (i + 1) & mask) {
    const Slot& slot = table_[i];
    if (slot.key == key) return slot.entry;
    if (slot.key == 0) return -1;
  }
}

void SymbolIndex::Insert(size_t k) {
  if (entries_[k].key == 0) return;
  if (2 * (keyed_ + 1) > table_.size()) Rehash(SlotsFor(keyed_ + 1));
  Place(k);
}

void SymbolIndex::Place(size_t k) {
  const uint64_t key = entries_[k].key;
  const size_t mask = table_.size() - 1;
  for (size_t i = SlotOf(key, table_.size());; i = (i + 1) & mask) {
    Slot& slot = table_[i];
    if (slot.key == key) return;  // an earlier entry answers for it
    if (slot.key == 0) {
      slot = Slot{key, static_cast<int32_t>(k)};
      ++keyed_;
      return;
    }
  }
}

void SymbolIndex::Rehash(size_t slots) {
  // Entries in file order, so each key keeps its first entry.
  table_.assign(slots, Slot{});
  keyed_ = 0;
  for (size_t k = 0; k < entries_.size(); ++k)
    if (entries_[k].key != 0) Place(k);
}

int SymbolIndex::Reserve(const SymbolRecord& record) {
  const size_t n = entries_.size();
  const int64_t recordNumber = static_cast<int64_t>(db_.size()) / kRecordSize + 1;
  if (n + 1 > static_cast<size_t>(kMaxCount) || recordNumber > kMaxCount) return 1;
  const int64_t offset = (recordNumber - 1) * kRecordSize;
  RecordBytes rec = EncodeSymbolRecord(record);
  db_.resize(static_cast<size_t>(offset), 0);
  db_.insert(db_.end(), rec.begin(), rec.end());
  entries_.push_back(Entry{FieldKey(record.symbol.data()), static_cast<int16_t>(recordNumber)});
  Insert(n);
  header_.count = static_cast<int16_t>(n + 1);
  return 0;
}

int SymbolIndex::WriteReserved(const Reserved& from) {
  const size_t n = entries_.size();
  if (n == from.entries) return 0;
  // 1. The records, already holding their symbols: an entry never names a
  //    record of another symbol, even if nothing after this is written.
  const int64_t firstRecord = (static_cast<int64_t>(entries_[from.entries].record) - 1) * kRecordSize;
  const size_t recordBytes = db_.size() - static_cast<size_t>(firstRecord);
  bool written = records_.WriteAt(firstRecord, db_.data() + firstRecord, recordBytes) == static_cast<int64_t>(recordBytes);
  // 2. The entries, just after the counted ones (they replace any left
  //    there by an interrupted run, which no count ever named).
  if (written) {
    std::vector<uint8_t> e((n - from.entries) * kEntrySize);
    for (size_t k = from.entries; k < n; ++k) {
      IndexEntry entry;
      entry.symbol = KeyField(entries_[k].key);
      entry.record = entries_[k].record;
      EncodeIndexEntry(entry, e.data() + (k - from.entries) * kEntrySize);
    }
    const int64_t at = kIndexHeaderSize + static_cast<int64_t>(from.entries) * kEntrySize;
    written = index_.WriteAt(at, e.data(), e.size()) == static_cast<int64_t>(e.size());
  }
  // 3. The count, which makes the entries part of the index.
  if (written) {
    uint8_t h[kIndexHeaderSize];
    EncodeIndexHeader(header_, h);
    written = index_.WriteAt(0, h, sizeof h) == kIndexHeaderSize;
  }
  if (written) return 0;
  const int rc = WriteFailed();
  // The files still hold what the old count names: so does memory again.
  entries_.resize(from.entries);
  Rehash(table_.size());
  db_.resize(from.recordBytes);
  header_.count = from.count;
  return rc;
}

int SymbolIndex::Add(const char* symbol) {
  current_ = -1;
  if (!IsOpen() || !SymbolFitsIndex(symbol)) return 1;
  const Reserved from = Mark();
  SymbolRecord fresh;
  InitSymbolRecord(fresh, symbol);
  if (Reserve(fresh) != 0) return 1;
  if (WriteReserved(from) < 0) return -1;
  current_ = (static_cast<int64_t>(entries_.back().record) - 1) * kRecordSize;
  return 0;
}

int SymbolIndex::Store(const SymbolRecord& record) {
  if (!IsOpen() || current_ < 0) return 1;
  RecordBytes rec = EncodeSymbolRecord(record);
  if (db_.size() < static_cast<size_t>(current_ + kRecordSize)) db_.resize(static_cast<size_t>(current_ + kRecordSize), 0);
  std::memcpy(db_.data() + current_, rec.data(), rec.size());
  // An empty range is replaced, not widened, since taking the minimum with its 0 would stretch it
  // back to the start of the file. Otherwise it grows to cover both places, and records lying
  // between them are rewritten with the bytes db_ already holds.
  if (dirtyEnd_ <= dirtyFirst_) {
    dirtyFirst_ = current_;
    dirtyEnd_ = current_ + kRecordSize;
  } else {
    dirtyFirst_ = std::min<int64_t>(dirtyFirst_, current_);
    dirtyEnd_ = std::max<int64_t>(dirtyEnd_, current_ + kRecordSize);
  }
  return 0;
}

int SymbolIndex::Flush() {
  if (dirtyEnd_ <= dirtyFirst_) return 0;
  if (!records_.IsOpen()) {
    errno = EBADF;
    return WriteFailed();
  }
  const size_t n = static_cast<size_t>(dirtyEnd_ - dirtyFirst_);
  errno = 0;
  if (records_.WriteAt(dirtyFirst_, db_.data() + dirtyFirst_, n) != static_cast<int64_t>(n)) return WriteFailed();
  dirtyFirst_ = dirtyEnd_ = 0;
  return 0;
}

int SymbolIndex::WriteFailed() {
  // A short write sets no errno: what fills a disk.
  error_ = errno ? errno : ENOSPC;
  return -1;
}

int SymbolIndex::Build(const DirectoryHandle* directories, int count) {
  if (Load() != 0) core::ConsoleWrite(core::FormatMessage(kMsgIndexLoaded));
  const int16_t before = header_.count;
  core::ConsoleWrite(core::FormatMessage(kMsgIndexDirectories, count, count < 2 ? "y" : "ies"));
  int rc = 0;
  for (int i = 0; i < count && rc == 0; ++i) {
    DirectoryHandle d = directories[i];
    if (d == nullptr) continue;
    // A directory's new securities reach the files together, in the order
    // one alone would: their records, their entries, the count.
    const Reserved from = Mark();
    // From the first entry, whatever listed the directory before.
    const DataFamily& family = SelectedFamily();
    family.SeekDirectory(d, 0, kSeekSet);
    SecurityEntry e;
    while (family.NextSecurity(d, e) == 1) {
      if (e.period != 'D') continue;
      // Found, or never indexed: nothing to add. The record itself is not
      // needed here, only whether the index holds it.
      int64_t found = -1;
      if (Locate(e.symbol, found) != 0) continue;
      SymbolRecord record;
      InitSymbolRecord(record, e.symbol);
      record.directory = static_cast<uint8_t>(i);
      record.locator = e.locator;
      (void)Reserve(record);  // 1: the index is full, the security stays out
    }
    if (WriteReserved(from) < 0) rc = -1;
  }
  current_ = -1;
  // The new securities' places reach the file with the build.
  if (rc == 0 && Flush() < 0) rc = -1;
  // What the build did, as it is: a new index, securities added, or none.
  const int added = header_.count - before;
  if (rc == 0 && CreatedAtOpen() && before == 0)
    core::ConsoleWrite(core::FormatMessage(kMsgIndexCreated, added));
  else if (rc == 0 && added > 0)
    core::ConsoleWrite(core::FormatMessage(kMsgIndexAdded, added));
  else if (rc == 0)
    core::ConsoleWrite(core::FormatMessage(kMsgIndexBuilt));
  return rc;
}

SymbolIndex& TheSymbolIndex() {
  // Created at the first call. The class has no destructor that flushes, so stored records reach
  // the file only through FlushSymbolRecords, CloseSymbolIndex or a build.
  static SymbolIndex index;
  return index;
}

int OpenSymbolIndex() { return TheSymbolIndex().Open(); }
void CloseSymbolIndex() { TheSymbolIndex().Close(); }
int LoadSymbolIndex() { return TheSymbolIndex().Load(); }
void FreeSymbolTable() { TheSymbolIndex().FreeTable(); }
int FindSymbol(const char* symbol, SymbolRecord& record) { return TheSymbolIndex().Find(symbol, record); }
int AddSymbol(const char* symbol) { return TheSymbolIndex().Add(symbol); }
int StoreSymbolRecord(const SymbolRecord& record) { return TheSymbolIndex().Store(record); }
int64_t SelectedSymbolRecord() { return TheSymbolIndex().Selected(); }
void SelectSymbolRecord(int64_t selected) { TheSymbolIndex().Select(selected); }
int FlushSymbolRecords() { return TheSymbolIndex().Flush(); }
int SymbolIndexError() { return TheSymbolIndex().Error(); }
void DiscardNewSymbolIndex() {
  SymbolIndex& index = TheSymbolIndex();
  if (index.CreatedAtOpen() && index.Count() == 0) index.RemoveCreated();
  else index.Close();
}
int BuildSymbolIndex(const DirectoryHandle* directories, int count) {
  return TheSymbolIndex().Build(directories, count);
}

}  // namespace io
