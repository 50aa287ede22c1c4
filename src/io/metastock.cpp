#include "io/metastock.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "io/contract.h"
#include "io/extended_masters_layout.h"
#include "io/family_common.h"
#include "io/file.h"
#include "io/metastock_layout.h"
#include "platform/dos.h"

namespace io::metastock {

using namespace msg;

namespace {

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

constexpr int32_t kMaxRecordIndex = kMaxCountedRecordIndex;  // the count word is 16-bit
constexpr int kMaxXmasterFileNumber = 65534;  // the next number after it must fit 16 bits
// The tail a data file's opening reads: the records before the last one
// counted that an update reads first (the read window's reach back), and
// room for records past the count, to see where the file ends.
constexpr int32_t kTailBefore = 64;
constexpr int32_t kTailPast = 64;
constexpr size_t kSpareWindowBytes = 16 * 1024;

// EMASTER or XMASTER as the directory holds it.
struct ExtendedFile {
  bool present = false;  // the directory holds the file
  bool kept = false;     // read, and written in step with MASTER
  std::string name;      // as the directory holds it
  File file;
  std::vector<uint8_t> image;  // as on disk (what was read of it)
  int64_t fileSize = 0;
};

struct MsDirectory final : Directory {
  std::string path;
  DirectoryNames names;
  File master;
  uint64_t device = 0, inode = 0;
  // MASTER as it is on disk (at least the header's 53 bytes; fileSize is
  // what the file really holds). Every write goes to the file and here.
  std::vector<uint8_t> image;
  int64_t fileSize = 0;
  // Where the next sequential read of MASTER would start: the listing
  // reads there, and the search, the write-back and the creation move it,
  // so that a listing which opens and closes each entry visits each once.
  int64_t position = kMasterRecordSize;
  int32_t listIndex = 0;  // over MASTER's records, then XMASTER's
  int opens = 0;            // OpenDirectory calls not yet closed
  int openSecurities = 0;  // security handles of this directory
  bool linked = false;
  bool locked = false;     // MASTER's lock is held (not by a reader's open)

  // The read window of the last data file closed, for the next one opened
  // (at most kSpareWindowBytes: a file read whole keeps nothing back).
  std::unique_ptr<uint8_t[]> spareWindow;
  size_t spareWindowBytes = 0;
  ExtendedFile emaster, xmaster;
  std::map<int, int64_t> emasterRecordOf;  // file number -> its EMASTER record's offset
  std::vector<DirectoryNote> notes;
  std::set<std::string> cutFilesSaid;  // data files whose count was said to be too large
  // MASTER counts more securities than it holds whole records (a file cut
  // short): the ones there are updated, none is added after the gap.
  bool masterShort = false;
  // Not even MASTER's header is whole: its count means nothing, so no
  // MASTER security is listed or found (XMASTER's still are).
  bool masterHeaderCut = false;
  // Data files that more than one security record names (upper-cased
  // name -> the symbols naming it): written for none of them, since each
  // would write its days into the others' history.
  std::map<std::string, std::vector<std::string>> sharedFiles;
  // Why the last OpenSecurity found its security but would not open it
  // (empty when it did, or found none).
  std::string refusal;
  // Opened for reading alone (a reports-only run): a count mended on
  // opening stays in memory.
  bool readOnly = true;

  MasterHeader header() const { return DecodeMasterHeader(image.data()); }
  // The securities MASTER's header counts, as far as a header is there.
  int32_t storedCount() const { return masterHeaderCut ? 0 : header().count; }
  int32_t masterCount() const { return std::max<int32_t>(storedCount(), 0); }
  int32_t xmasterCount() const {
    if (!xmaster.kept) return 0;
    int32_t n = DecodeXmasterHeader(xmaster.image.data()).count;
    // The listing's sequence numbers are 16-bit.
    return std::min<int32_t>(n, std::max<int32_t>(kMaxRecordIndex - masterCount(), 0));
  }
};

enum class Place { kMaster, kXmaster };

struct MsSecurity final : Security {
  MsDirectory* dir = nullptr;
  Place place = Place::kMaster;
  int32_t masterOffset = 0;  // of its record in MASTER or XMASTER
  MasterRecord master;       // a MASTER security's record
  XmasterRecord xrecord;     // an XMASTER security's record
  float xFirst = 0, xLast = 0;  // its dates as date values while open
  bool firstChanged = false;
  DataBytes header{};
  int headerLength = 0;
  int fields = 0;
  int volumeAt = -1;  // where DataRecordVolume finds the volume in a record; -1: none
  RecordFile data;
  bool dirty = false;
  bool headerOnDisk = false;  // the data file's header holds `header` (a rewrite wrote it)
  // The header counted fewer records than the file holds in date order:
  // the count, and the dates of the records it now takes in.
  bool countMended = false;
  bool mendedFirst = false;  // the count took in the first record too
  float mendFirst = 0, mendLast = 0;
  bool abandoned = false;     // a rewrite failed: nothing more reaches the files
  // The data file's size when it was opened (-1: not known), as long as
  // nothing has been written to it since.
  int64_t openedSize = -1;
  int16_t index = 0;

  int32_t countWord() const { return DecodeInt16(header.data() + kDataCountOffset); }
};

// The program-wide list of open directories, newest first.
struct MetaStockState {
  std::vector<MsDirectory*> open;
};
MetaStockState gState;

MsDirectory* AsDirectory(DirectoryHandle d) {
  return HandleAs<MsDirectory>(d, "MetaStock directory handle");
}
// The check HandleAs makes, in line (every record read passes here); a
// handle of another kind goes to HandleAs to be said.
inline MsSecurity* AsSecurity(SecurityHandle s) {
  if (__builtin_expect(s != nullptr && typeid(*s) == typeid(MsSecurity), 1)) return static_cast<MsSecurity*>(s);
  return HandleAs<MsSecurity>(s, "MetaStock security handle");
}

// The header counts at most 32767 securities; what lies beyond their
// records is never read, so a damaged, huge MASTER costs no more memory.
constexpr int64_t kMaxMasterBytes = static_cast<int64_t>(kMaxRecordIndex + 1) * kMasterRecordSize;
// EMASTER counts in a byte, XMASTER in 16 bits.
constexpr int64_t kMaxEmasterBytes = 256LL * kEmasterRecordSize;
constexpr int64_t kMaxXmasterBytes = 65536LL * kXmasterRecordSize;

// Reads a file whole, up to `limit` bytes, and at least `minimum` bytes of
// image (zeros past its end).
bool ReadWhole(File& f, int64_t limit, size_t minimum, std::vector<uint8_t>& image, int64_t& fileSize) {
  int64_t size = f.Size();
  if (size < 0) return false;
  size = std::min(size, limit);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int64_t got = size > 0 ? f.ReadAt(0, bytes.data(), bytes.size()) : 0;
  if (got < 0) return false;
  bytes.resize(static_cast<size_t>(got));
  fileSize = got;
  if (bytes.size() < minimum) bytes.resize(minimum, 0);
  image = std::move(bytes);
  return true;
}

bool ReadImage(MsDirectory& d) {
  return ReadWhole(d.master, kMaxMasterBytes, kMasterRecordSize, d.image, d.fileSize);
}

// Writes bytes of MASTER at an offset, keeping the image equal to the file.
bool WriteMaster(MsDirectory& d, int64_t offset, const uint8_t* bytes, size_t n) {
  if (d.master.WriteAt(offset, bytes, n) != static_cast<int64_t>(n)) return false;
  size_t end = static_cast<size_t>(offset) + n;
  if (d.image.size() < end) d.image.resize(end, 0);
  std::memcpy(d.image.data() + offset, bytes, n);
  d.fileSize = std::max<int64_t>(d.fileSize, static_cast<int64_t>(end));
  d.position = static_cast<int64_t>(end);
  return true;
}

bool WriteExtended(ExtendedFile& x, int64_t offset, const uint8_t* bytes, size_t n) {
  if (x.file.WriteAt(offset, bytes, n) != static_cast<int64_t>(n)) return false;
  size_t end = static_cast<size_t>(offset) + n;
  if (x.image.size() < end) x.image.resize(end, 0);
  std::memcpy(x.image.data() + offset, bytes, n);
  x.fileSize = std::max<int64_t>(x.fileSize, static_cast<int64_t>(end));
  return true;
}

bool CanRead(const MsDirectory& d, int64_t at) { return at >= 0 && at + kMasterRecordSize <= d.fileSize; }
bool CanReadX(const ExtendedFile& x, int64_t at, int size) { return at >= 0 && at + size <= x.fileSize; }

// --- the extended master files ---------------------------------------------

template <typename... Args>
void Note(MsDirectory& d, const ExtendedFile& x, int message, const Args&... args) {
  d.notes.push_back(DirectoryNote{x.name, core::FormatMessage(message, x.name, d.path, args...)});
}

// Opens and reads EMASTER or XMASTER when the directory holds one.
void LoadExtended(MsDirectory& d, const char* name, int64_t limit, size_t minimum, ExtendedFile& x) {
  x = ExtendedFile{};
  x.name = name;
  std::string path = d.names.Find(name);
  if (path.empty()) return;
  x.present = true;
  x.name = dos::FileNamePart(path);
  if (!x.file.Open(path, File::Mode::kReadWrite) || !ReadWhole(x.file, limit, minimum, x.image, x.fileSize)) {
    const int err = errno;
    x.file.Close();
    Note(d, x, kMsgExtendedCannotWrite, dos::ErrorText(err));
  }
}

// EMASTER is kept only when it describes MASTER's securities as a whole.
void CheckEmaster(MsDirectory& d) {
  ExtendedFile& x = d.emaster;
  if (!x.present || !x.file.IsOpen()) return;
  if (x.fileSize < kEmasterRecordSize) {
    Note(d, x, kMsgTooShortForHeader, static_cast<int>(x.fileSize));
    return;
  }
  const int count = DecodeEmasterHeader(x.image.data()).count;
  const int32_t masterCount = d.storedCount();
  if (count != masterCount) {
    Note(d, x, kMsgCountDiffers, count, static_cast<int>(masterCount));
    return;
  }
  if (x.fileSize < static_cast<int64_t>(count + 1) * kEmasterRecordSize) {
    Note(d, x, kMsgShorterThanCount, count);
    return;
  }
  std::map<int, int64_t> recordOf;
  for (int k = 1; k <= count; ++k) {
    const int64_t at = static_cast<int64_t>(k) * kEmasterRecordSize;
    const int number = x.image[static_cast<size_t>(at) + kEmFileNumberOffset];
    if (!recordOf.emplace(number, at).second) {
      Note(d, x, kMsgListsTwice, number);
      return;
    }
  }
  for (int k = 1; k <= count; ++k) {
    const int64_t at = static_cast<int64_t>(k) * kMasterRecordSize;
    if (!CanRead(d, at)) {
      // MASTER itself is cut short; its listing says so.
      Note(d, x, kMsgCountDiffers, count, static_cast<int>((d.fileSize / kMasterRecordSize) - 1));
      return;
    }
    MasterRecord r = DecodeMasterRecord(d.image.data() + at);
    const std::string symbol = FieldText(&r.bytes[kSymbolOffset], kSymbolSize);
    auto it = recordOf.find(r.fileNumber());
    if (it == recordOf.end()) {
      Note(d, x, kMsgLacksRecord, static_cast<int>(r.fileNumber()), symbol);
      return;
    }
    const std::string theirs = FieldText(x.image.data() + it->second + kEmSymbolOffset, kEmSymbolSize);
    if (theirs != symbol) {
      Note(d, x, kMsgOtherSymbol, static_cast<int>(r.fileNumber()), theirs, symbol);
      return;
    }
  }
  d.emasterRecordOf = std::move(recordOf);
  x.kept = true;
}

// XMASTER is used only when its header is whole.
void CheckXmaster(MsDirectory& d) {
  ExtendedFile& x = d.xmaster;
  if (!x.present || !x.file.IsOpen()) return;
  if (x.fileSize < kXmasterRecordSize) {
    Note(d, x, kMsgTooShortForHeader, static_cast<int>(x.fileSize));
    return;
  }
  const XmasterHeader h = DecodeXmasterHeader(x.image.data());
  if (!h.marker) {
    Note(d, x, kMsgNoMarker);
    return;
  }
  if (h.count != h.countAgain) {
    Note(d, x, kMsgCountsDiffer, static_cast<int>(h.count), static_cast<int>(h.countAgain));
    return;
  }
  if (x.fileSize < (static_cast<int64_t>(h.count) + 1) * kXmasterRecordSize) {
    Note(d, x, kMsgShorterThanCount, static_cast<int>(h.count));
    return;
  }
  x.kept = true;
}

// Every data file named by more than one security record of MASTER (its
// whole records) or of XMASTER (when it is kept) is noted, once for each
// record naming it. Hidden records (a lower-case period) are never opened,
// so they claim nothing.
void FindSharedFiles(MsDirectory& d) {
  // Every directory open looks, so the records are compared by file number
  // (F<n>.DAT for MASTER, F<n>.MWD for XMASTER); names and symbols are
  // made only for a file that is named twice.
  struct Claim {
    int32_t key;     // file number, twice, plus 1 for an .MWD file
    int32_t record;  // the record's number in its master file
    bool xmaster;
  };
  std::vector<Claim> claims;
  const int64_t whole = d.fileSize / kMasterRecordSize - 1;
  const int64_t records = std::min<int64_t>(d.masterCount(), std::max<int64_t>(whole, 0));
  claims.reserve(size_t(records) + size_t(std::max<int32_t>(d.xmasterCount(), 0)));
  for (int64_t k = 1; k <= records; ++k) {
    MasterRecord r = DecodeMasterRecord(d.image.data() + k * kMasterRecordSize);
    if (IsLowerLetter(r.period())) continue;
    claims.push_back(Claim{int32_t(r.fileNumber()) * 2, int32_t(k), false});
  }
  for (int32_t k = 1; k <= d.xmasterCount(); ++k) {
    const int64_t at = static_cast<int64_t>(k) * kXmasterRecordSize;
    if (!CanReadX(d.xmaster, at, kXmasterRecordSize)) break;
    XmasterRecord r = DecodeXmasterRecord(d.xmaster.image.data() + at);
    if (IsLowerLetter(r.period)) continue;
    claims.push_back(Claim{int32_t(r.fileNumber) * 2 + 1, k, true});
  }
  std::vector<size_t> byKey(claims.size());
  for (size_t i = 0; i < byKey.size(); ++i) byKey[i] = i;
  std::stable_sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) { return claims[a].key < claims[b].key; });
  // The claims of each file named twice, the files in the order first named.
  std::vector<std::vector<size_t>> shared;
  for (size_t i = 0; i < byKey.size();) {
    size_t j = i + 1;
    while (j < byKey.size() && claims[byKey[j]].key == claims[byKey[i]].key) ++j;
    if (j - i >= 2) shared.emplace_back(byKey.begin() + long(i), byKey.begin() + long(j));
    i = j;
  }
  std::sort(shared.begin(), shared.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  auto symbolOf = [&](const Claim& c) {
    if (!c.xmaster) return RecordSymbol(DecodeMasterRecord(d.image.data() + int64_t(c.record) * kMasterRecordSize));
    XmasterRecord r = DecodeXmasterRecord(d.xmaster.image.data() + static_cast<int64_t>(c.record) * kXmasterRecordSize);
    return FieldText(reinterpret_cast<const uint8_t*>(r.symbol.data()), r.symbol.size());
  };
  for (const std::vector<size_t>& group : shared) {
    const Claim& first = claims[group.front()];
    const std::string file = first.xmaster ? MwdFileName(first.key / 2) : DataFileName(first.key / 2);
    std::vector<std::string> symbols;
    for (size_t i : group) symbols.push_back(symbolOf(claims[i]));
    for (size_t i = 0; i < group.size(); ++i) {
      ExtendedFile named;
      named.name = claims[group[i]].xmaster ? d.xmaster.name.c_str() : kMasterName;
      Note(d, named, kMsgSharedFile, symbols[i], symbols[i == 0 ? 1 : 0], file);
    }
    d.sharedFiles[file] = std::move(symbols);
  }
}

bool LoadDirectory(MsDirectory& d) {
  if (!ReadImage(d)) return false;
  d.notes.clear();
  d.sharedFiles.clear();
  ExtendedFile master;
  master.name = kMasterName;
  const int64_t whole = d.fileSize / kMasterRecordSize - 1;
  d.masterHeaderCut = d.fileSize < kMasterRecordSize;
  d.masterShort = d.masterHeaderCut || d.header().count > whole;
  if (d.masterHeaderCut) {
    Note(d, master, kMsgMasterHeaderCut, static_cast<int>(d.fileSize), kMasterRecordSize);
  } else if (d.masterShort) {
    Note(d, master, kMsgMasterShort, static_cast<int>(d.header().count), static_cast<int>(std::max<int64_t>(whole, 0)));
  }
  d.emasterRecordOf.clear();
  LoadExtended(d, kEmasterName, kMaxEmasterBytes, kEmasterRecordSize, d.emaster);
  LoadExtended(d, kXmasterName, kMaxXmasterBytes, kXmasterRecordSize, d.xmaster);
  CheckEmaster(d);
  CheckXmaster(d);
  FindSharedFiles(d);
  return true;
}

// --- entries and the search ------------------------------------------------

// A stored field as FieldText reads it (cut at its first zero byte,
// trailing blanks removed), as a length: the search and the entry of every
// security opened compare and copy it in place.
size_t FieldLength(const uint8_t* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : size;
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

// The bytes of RecordSymbol(r): the symbol field, or the start of the name
// when that is empty.
const uint8_t* SymbolBytes(const MasterRecord& r, size_t& n) {
  n = FieldLength(&r.bytes[kSymbolOffset], kSymbolSize);
  if (n > 0) return &r.bytes[kSymbolOffset];
  n = FieldLength(&r.bytes[kNameOffset], kNameAsSymbolSize);
  return &r.bytes[kNameOffset];
}

// CopyText of those bytes.
void CopyField(char* cell, size_t size, const uint8_t* text, size_t n) {
  n = std::min(n, size - 1);
  std::memcpy(cell, text, n);
  std::memset(cell + n, 0, size - n);
}

void FillEntry(const MasterRecord& r, MsDirectory* d, SecurityEntry& e) {
  size_t n = 0;
  const uint8_t* symbol = SymbolBytes(r, n);
  CopyField(e.symbol, sizeof e.symbol, symbol, n);
  CopyField(e.name, sizeof e.name, &r.bytes[kNameOffset], FieldLength(&r.bytes[kNameOffset], kNameSize));
  e.period = r.period();
  e.flag = r.flag();
  e.fieldCount = r.fieldCount();
  e.fileNumber = r.fileNumber();
  e.firstDate = r.firstDate;
  e.lastDate = r.lastDate;
  e.lastRecord = 0;
  e.directory = d;
  e.sequence = static_cast<int16_t>(d->listIndex);
}

std::string XSymbol(const XmasterRecord& r) {
  return FieldText(reinterpret_cast<const uint8_t*>(r.symbol.data()), r.symbol.size());
}

void FillEntry(const XmasterRecord& r, float first, float last, MsDirectory* d, SecurityEntry& e) {
  CopyText(e.symbol, sizeof e.symbol, XSymbol(r));
  CopyText(e.name, sizeof e.name, FieldText(reinterpret_cast<const uint8_t*>(r.name.data()), r.name.size()));
  e.period = r.period;
  e.flag = ' ';
  e.fieldCount = static_cast<uint8_t>(FieldCountOfBitset(r.bitset));
  e.fileNumber = r.fileNumber;
  e.firstDate = first;
  e.lastDate = last;
  e.lastRecord = 0;
  e.directory = d;
  e.sequence = static_cast<int16_t>(d->listIndex);
}

// The master-file search: from the record at byte `start` (a locator), or
// from the first record when start is 0. A locator that is not the offset
// of a security record (one from another family's index, say) would read
// records across their boundaries; it is taken as no hint.
bool Search(MsDirectory& d, const std::string& symbol, int32_t start, MasterRecord& found,
            int32_t& offset) {
  if (start < kMasterRecordSize || start % kMasterRecordSize != 0) start = 0;
  int64_t pos = start == 0 ? kMasterRecordSize : start;
  int32_t i = start == 0 ? 0 : start / kMasterRecordSize - 1;
  const int32_t count = d.storedCount();
  d.position = pos;
  while (i < count) {
    if (!CanRead(d, pos)) {
      d.position = std::max<int64_t>(pos, d.fileSize);
      return false;
    }
    MasterRecord r = DecodeMasterRecord(d.image.data() + pos);
    pos += kMasterRecordSize;
    d.position = pos;
    if (r.nameStartsWithZero()) return false;
    ++i;
    size_t n = 0;
    const uint8_t* text = IsUpperLetter(r.period()) ? SymbolBytes(r, n) : nullptr;
    if (text && n == symbol.size() && std::memcmp(text, symbol.data(), n) == 0) {
      found = r;
      offset = static_cast<int32_t>(pos - kMasterRecordSize);
      return true;
    }
  }
  return false;
}

// The same in XMASTER, from the record at byte `start` (0: the first).
bool SearchX(MsDirectory& d, const std::string& symbol, int32_t start, XmasterRecord& found, int32_t& offset) {
  if (!d.xmaster.kept) return false;
  if (start < kXmasterRecordSize || start % kXmasterRecordSize != 0) start = kXmasterRecordSize;
  const int64_t end = (static_cast<int64_t>(d.xmasterCount()) + 1) * kXmasterRecordSize;
  for (int64_t at = start; at < end; at += kXmasterRecordSize) {
    if (!CanReadX(d.xmaster, at, kXmasterRecordSize)) return false;
    XmasterRecord r = DecodeXmasterRecord(d.xmaster.image.data() + at);
    if (IsUpperLetter(r.period) && XSymbol(r) == symbol) {
      found = r;
      offset = static_cast<int32_t>(at);
      return true;
    }
  }
  return false;
}

void ReleaseDirectory(MsDirectory* d) {
  d->master.Close();
  d->emaster.file.Close();
  d->xmaster.file.Close();
  delete d;
}

// False when closing the data file reported a failed write.
bool ReleaseSecurity(MsSecurity* s) {
  MsDirectory* d = s->dir;
  size_t bytes = 0;
  std::unique_ptr<uint8_t[]> room = s->data.TakeWindowRoom(kSpareWindowBytes, bytes);
  if (room && bytes > d->spareWindowBytes) {
    d->spareWindow = std::move(room);
    d->spareWindowBytes = bytes;
  }
  bool closed = s->data.Close();
  delete s;
  if (--d->openSecurities == 0 && d->opens == 0 && !d->linked) ReleaseDirectory(d);
  return closed;
}

// The dates of records [from, to) of a data file, in order; false when
// they cannot be read.
bool ReadDates(File& file, int length, int64_t from, int64_t to, std::vector<float>& dates) {
  dates.clear();
  if (to <= from) return true;
  std::vector<uint8_t> bytes(static_cast<size_t>((to - from) * length));
  if (file.ReadAt(length + from * length, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
    return false;
  for (int64_t k = 0; k < to - from; ++k) {
    const uint8_t* p = bytes.data() + k * length;
    dates.push_back(MbfToIeee({p[0], p[1], p[2], p[3]}));
  }
  return true;
}

// Refuses a security that was found: OpenSecurity gives null, the reason
// is kept for the caller to say, and errno tells it apart from a security
// that is not there.
std::nullptr_t Refuse(MsDirectory* d, std::string reason) {
  d->refusal = std::move(reason);
  errno = EUCLEAN;
  return nullptr;
}

// Opens the data file of a found security and reads its header. A header
// that counts more records than the file holds (a file cut short, or a
// count damaged) is taken at the whole records there are, so that the
// next day goes right after the last of them; that is said once. One that
// counts fewer (0, negative, or a run stopped after appending a day and
// before writing its count) must not let the next day go over a record
// the file holds: when every record after the count follows on in date
// they are taken in, the count is mended (on disk at the close, unless
// the directory is only read) and that is said; otherwise the security is
// refused and nothing of it is written.
MsSecurity* OpenDataFile(MsDirectory* d, const std::string& fileName, int fields) {
  const int length = 4 * fields;
  File file;
  std::string opened;
  if (!OpenExisting(d->names, fileName, File::Mode::kReadWrite, file, &opened)) return nullptr;
  auto* s = new MsSecurity;
  s->dir = d;
  s->headerLength = length;
  s->fields = fields;
  s->volumeAt = fields == 7 || fields == 6 ? 20 : fields > 4 ? 16 : -1;
  int64_t got = file.ReadAt(0, s->header.data(), static_cast<size_t>(length));
  if (got < 0) {
    delete s;
    return nullptr;
  }
  s->data.Attach(std::move(file), length, length, std::move(opened));
  if (d->spareWindow) {
    s->data.GiveWindowRoom(std::move(d->spareWindow), d->spareWindowBytes);
    d->spareWindowBytes = 0;
  }
  const std::string& path = s->data.path();
  // The file's size comes from what is read anyway where it can: a read
  // comes back short only at the end of the file. A header cut short ends
  // the file there; otherwise the tail the update reads first (the read
  // window before the last record counted) is read now, with room for
  // records past the count, and a read that stops inside it, or one from
  // right after the header that finds nothing, gives the size exactly.
  // Only a file that goes on past that room (or a failed read, left to the
  // reads after it) asks the system.
  int64_t size = -1;
  if (got < length) {
    size = got;
  } else {
    const int32_t counted = std::min<int32_t>(std::max<int32_t>(s->countWord() - 1, 0), kMaxRecordIndex);
    const int32_t first = std::max<int32_t>(counted - kTailBefore, 0);
    const int32_t records = counted - first + kTailPast;
    const int64_t at = length + static_cast<int64_t>(first) * length;
    const int64_t tail = s->data.FillWindow(first, records);
    if (tail >= 0 && tail < static_cast<int64_t>(records) * length && (tail > 0 || first == 0)) size = at + tail;
  }
  if (size < 0) size = s->data.file().Size();
  if (size < 0) {
    delete s;
    return nullptr;
  }
  s->openedSize = size;
  int64_t whole = std::min<int64_t>(size >= length ? (size - length) / length : 0, kMaxRecordIndex - 1);
  // Space a writer left after the records it counts (whole records of
  // zero bytes) holds no day: it is not taken in, and a day appended
  // writes over it as before.
  if (size >= length && s->countWord() - 1 < whole) {
    std::vector<uint8_t> record(static_cast<size_t>(length));
    while (whole > std::max<int32_t>(s->countWord() - 1, 0)) {
      const uint8_t* bytes = s->data.CachedRecord(static_cast<int32_t>(whole - 1));
      if (!bytes) {
        if (s->data.file().ReadAt(whole * length, record.data(), record.size()) != length) break;
        bytes = record.data();
      }
      if (std::any_of(bytes, bytes + length, [](uint8_t b) { return b != 0; })) break;
      --whole;
    }
  }
  if (size < length) {
    // Not even the header is whole (an emptied or cut file): no record is
    // there, and the first day written makes the header again.
    std::fill(s->header.begin(), s->header.end(), uint8_t(0));
    EncodeInt16(s->header.data() + kDataCountOffset, 1);
    if (d->cutFilesSaid.insert(UpperCase(fileName)).second)
      core::ConsoleWrite(core::FormatMessage(kMsgHeaderCut, path, static_cast<int>(size), length));
  } else if (s->countWord() - 1 > whole) {
    if (d->cutFilesSaid.insert(UpperCase(fileName)).second)
      core::ConsoleWrite(core::FormatMessage(kMsgCountBeyondFile, path, static_cast<int>(s->countWord() - 1),
                                             static_cast<int>(whole)));
    EncodeInt16(s->header.data() + kDataCountOffset, static_cast<int16_t>(whole + 1));
  } else if (s->countWord() - 1 < whole) {
    const int32_t counted = s->countWord() - 1;
    const int64_t from = std::max<int32_t>(counted, 0);
    // From the last record counted, so that the first one taken in must
    // follow it.
    std::vector<float> dates;
    if (!ReadDates(s->data.file(), length, from > 0 ? from - 1 : 0, whole, dates)) {
      delete s;
      return nullptr;
    }
    bool inOrder = true;
    for (size_t k = 0; k < dates.size() && inOrder; ++k)
      inOrder = k == 0 ? dates[k] > 0 : dates[k] > dates[k - 1];
    if (!inOrder) {
      // The reason first: `path` is the security's own.
      std::string reason =
          core::FormatMessage(kMsgCountOutOfOrder, path, static_cast<int>(counted), static_cast<int>(whole));
      delete s;
      return Refuse(d, std::move(reason));
    }
    if (d->cutFilesSaid.insert(UpperCase(fileName)).second)
      core::ConsoleWrite(core::FormatMessage(kMsgCountTakesIn, path, static_cast<int>(counted), static_cast<int>(whole)));
    EncodeInt16(s->header.data() + kDataCountOffset, static_cast<int16_t>(whole + 1));
    s->countMended = true;
    s->mendedFirst = from == 0;
    s->mendFirst = dates.front();
    s->mendLast = dates.back();
  }
  ++d->openSecurities;
  return s;
}

// The symbol of another record naming the same data file, or null.
const std::string* OtherClaimer(const MsDirectory& d, const std::string& fileName, const std::string& symbol) {
  auto it = d.sharedFiles.find(fileName);
  if (it == d.sharedFiles.end()) return nullptr;
  for (const std::string& other : it->second)
    if (other != symbol) return &other;
  return &it->second.front();
}

// A count mended on opening: the master record's dates follow the records
// taken in, and both reach the files at the close as after a write, so
// that the directory reads as an uninterrupted run would have left it.
void ApplyMend(MsSecurity& s, float& first, float& last) {
  if (!s.countMended) return;
  last = s.mendLast;
  if (s.mendedFirst) {
    first = s.mendFirst;
    s.firstChanged = true;
  }
  if (!s.dir->readOnly) s.dirty = true;
}

SecurityHandle OpenMasterSecurity(MsDirectory* d, const MasterRecord& r, int32_t offset) {
  const int fields = r.fieldCount();
  const int length = r.recordLength();
  // The header copy holds 28 bytes, and a record length that is not four
  // bytes per field would read values across records.
  if (fields < 1 || fields > kMaxFields || length != 4 * fields) return nullptr;
  const std::string fileName = DataFileName(r.fileNumber());
  if (const std::string* other = d->sharedFiles.empty() ? nullptr : OtherClaimer(*d, fileName, RecordSymbol(r)))
    return Refuse(d, core::FormatMessage(kMsgSharedFileReason, dos::JoinPath(d->path, fileName), *other));
  MsSecurity* s = OpenDataFile(d, fileName, fields);
  if (!s) return nullptr;
  s->place = Place::kMaster;
  s->masterOffset = offset;
  s->master = r;
  ApplyMend(*s, s->master.firstDate, s->master.lastDate);
  return s;
}

SecurityHandle OpenXmasterSecurity(MsDirectory* d, const XmasterRecord& r, int32_t offset) {
  const int fields = FieldCountOfBitset(r.bitset);
  if (fields < 1 || fields > kMaxFields) return nullptr;
  const std::string fileName = MwdFileName(r.fileNumber);
  if (const std::string* other = d->sharedFiles.empty() ? nullptr : OtherClaimer(*d, fileName, XSymbol(r)))
    return Refuse(d, core::FormatMessage(kMsgSharedFileReason, dos::JoinPath(d->path, fileName), *other));
  MsSecurity* s = OpenDataFile(d, fileName, fields);
  if (!s) return nullptr;
  s->place = Place::kXmaster;
  s->masterOffset = offset;
  s->xrecord = r;
  s->xFirst = DateValueOfFullYear(r.firstDate);
  s->xLast = DateValueOfFullYear(r.lastDate);
  ApplyMend(*s, s->xFirst, s->xLast);
  return s;
}

// --- creation ----------------------------------------------------------------

// The lowest MASTER file number that no record uses and whose F<n>.DAT
// does not exist; 0 when there is none.
int LowestFreeNumber(MsDirectory& d) {
  bool used[kMaxSecurities + 1] = {};
  for (int32_t i = 1; i <= d.masterCount(); ++i) {
    int64_t at = static_cast<int64_t>(i) * kMasterRecordSize;
    if (CanRead(d, at)) used[d.image[static_cast<size_t>(at) + kFileNumberOffset]] = true;
  }
  for (int n = 1; n <= kMaxSecurities; ++n)
    if (!used[n] && d.names.Find(DataFileName(n)).empty()) return n;
  return 0;
}

// The number a new MASTER security gets: 0 when MASTER has no room, -1
// when the number after the highest is taken (a damaged header).
int NextMasterNumber(MsDirectory& d) {
  const MasterHeader h = d.header();
  if (h.count < 0 || h.count >= kMaxSecurities || h.highest < 0) return 0;
  if (h.highest >= kMaxSecurities) return LowestFreeNumber(d);
  const int number = h.highest + 1;
  for (int32_t i = 1; i <= h.count; ++i) {
    int64_t at = static_cast<int64_t>(i) * kMasterRecordSize;
    if (CanRead(d, at) && d.image[static_cast<size_t>(at) + kFileNumberOffset] == number) return -1;
  }
  return number;
}

// Whether XMASTER can take a security: read and whole, or not there yet.
bool XmasterUsable(const MsDirectory& d) {
  if (d.xmaster.present) return d.xmaster.kept;
  return true;
}

int NextXmasterNumber(MsDirectory& d) {
  if (!d.xmaster.kept) return kXmFirstFileNumber;
  const XmasterHeader h = DecodeXmasterHeader(d.xmaster.image.data());
  if (h.count >= 65535 || h.next < kXmFirstFileNumber || h.next > kMaxXmasterFileNumber) return 0;
  for (int32_t k = 1; k <= h.count; ++k) {
    int64_t at = static_cast<int64_t>(k) * kXmasterRecordSize;
    if (CanReadX(d.xmaster, at, kXmasterRecordSize) &&
        DecodeUint16(d.xmaster.image.data() + at + kXmFileNumberOffset) == h.next)
      return 0;
  }
  return h.next;
}

// Creates the data file of a new security, with its header record.
bool CreateDataFile(MsDirectory& d, const std::string& name, int length, bool mayReplace, RecordFile& out,
                    DataBytes& header) {
  std::string path = d.names.Find(name);
  if (!path.empty() && !mayReplace) return false;
  if (path.empty()) path = dos::JoinPath(d.path, name);
  File file;
  if (!file.Open(path, mayReplace ? File::Mode::kCreateTruncate : File::Mode::kCreateNew)) return false;
  d.names.Remember(dos::FileNamePart(path));
  header.fill(0);
  EncodeInt16(header.data() + kDataCountOffset, 1);
  if (file.WriteAt(0, header.data(), static_cast<size_t>(length)) != length) return false;
  out.Attach(std::move(file), length, length, path);
  return true;
}

void WriteDop(MsDirectory& d, int number, int fields) {
  const std::string dopName = DopFileName(number);
  std::string dopPath = d.names.Find(dopName);
  if (dopPath.empty()) dopPath = dos::JoinPath(d.path, dopName);
  File dop;
  std::string text = DopText(fields);
  bool ok = dop.Open(dopPath, File::Mode::kCreateTruncate) &&
            (text.empty() || dop.WriteAt(0, text.data(), text.size()) == static_cast<int64_t>(text.size()));
  if (ok) {
    d.names.Remember(dos::FileNamePart(dopPath));
  } else {
    core::ConsolePrint("QRV - Unable to create %s\r\n", UpperCase(dopPath));
  }
}

// The EMASTER record of a new MASTER security, and the header's counters.
// A failure leaves EMASTER disagreeing with MASTER, so it is no longer
// kept (the next opening says so).
void AddEmasterRecord(MsDirectory& d, const SecurityEntry& e, int number, const MasterHeader& next) {
  ExtendedFile& x = d.emaster;
  if (!x.kept) return;
  EmasterRecord r;
  r.bytes.fill(0);
  if (next.count > 1 && CanReadX(x, kEmasterRecordSize, kEmasterRecordSize))
    std::memcpy(r.bytes.data() + kEmVersionOffset, x.image.data() + kEmasterRecordSize + kEmVersionOffset,
                kEmVersionSize);
  r.fileNumber = static_cast<uint8_t>(number);
  r.fieldCount = e.fieldCount;
  r.bitset = FieldBitset(e.fieldCount);
  r.flag = ' ';
  r.symbol = CellText(e.symbol, sizeof e.symbol);
  r.name = CellText(e.name, sizeof e.name);
  r.period = 'D';
  r.firstDate = e.firstDate;
  r.lastDate = e.lastDate;
  r.firstDateFull = FullYearDate(e.firstDate);
  const int64_t at = static_cast<int64_t>(next.count) * kEmasterRecordSize;
  EmasterBytes bytes = EncodeEmasterRecord(r);
  uint8_t header[kEmasterRecordSize];
  std::memcpy(header, x.image.data(), sizeof header);
  EncodeEmasterHeader(EmasterHeader{static_cast<uint8_t>(next.count), static_cast<uint8_t>(next.highest)}, header);
  if (!WriteExtended(x, at, bytes.data(), bytes.size()) || !WriteExtended(x, 0, header, sizeof header)) {
    x.kept = false;
    return;
  }
  d.emasterRecordOf[number] = at;
}

SecurityHandle CreateInMaster(MsDirectory* d, const SecurityEntry& e, int number) {
  const MasterHeader old = d->header();
  const MasterHeader next{static_cast<int16_t>(old.count + 1), std::max<int16_t>(old.highest, static_cast<int16_t>(number))};
  MasterRecord r = NewMasterRecord(e, static_cast<uint8_t>(number));
  const int length = 4 * e.fieldCount;

  // The data file comes first: MASTER names the security only once its
  // files exist, and the header's count is the last byte written.
  auto* s = new MsSecurity;
  s->dir = d;
  s->place = Place::kMaster;
  s->master = r;
  s->headerLength = length;
  s->fields = e.fieldCount;
  if (!CreateDataFile(*d, DataFileName(number), length, true, s->data, s->header)) {
    delete s;
    return nullptr;
  }
  WriteDop(*d, number, e.fieldCount);

  const int32_t offset = static_cast<int32_t>(next.count) * kMasterRecordSize;
  MasterBytes bytes = EncodeMasterRecord(r);
  uint8_t headerBytes[kMasterRecordSize];
  std::memcpy(headerBytes, d->image.data(), kMasterRecordSize);
  EncodeMasterHeader(next, headerBytes);
  if (!WriteMaster(*d, offset, bytes.data(), bytes.size()) ||
      !WriteMaster(*d, 0, headerBytes, sizeof headerBytes)) {
    delete s;
    return nullptr;
  }
  AddEmasterRecord(*d, e, number, next);
  s->masterOffset = offset;
  ++d->openSecurities;
  return s;
}

bool CreateXmasterFile(MsDirectory& d) {
  ExtendedFile& x = d.xmaster;
  const std::string path = dos::JoinPath(d.path, kXmasterName);
  x = ExtendedFile{};
  x.name = kXmasterName;
  if (!x.file.Open(path, File::Mode::kCreateNew)) return false;
  d.names.Remember(kXmasterName);
  XmasterBytes h = NewXmasterHeader();
  x.present = true;
  if (!WriteExtended(x, 0, h.data(), h.size())) return false;  // present, not kept: never used
  x.kept = true;
  core::ConsoleWrite(core::FormatMessage(kMsgXmasterCreated, std::string(kXmasterName), d.path));
  return true;
}

// The three master files of a directory without securities: each header
// alone, counting none. New files only, so that nothing of another
// program's is ever written over; a failure takes back what it made.
int MakeEmptyMasters(const std::string& dir) {
  uint8_t master[kMasterRecordSize] = {};
  uint8_t emaster[kEmasterRecordSize] = {};
  const XmasterBytes xmaster = NewXmasterHeader();
  const struct {
    const char* name;
    const uint8_t* bytes;
    size_t size;
  } files[] = {{kMasterName, master, sizeof master},
               {kEmasterName, emaster, sizeof emaster},
               {kXmasterName, xmaster.data(), xmaster.size()}};
  std::vector<std::string> made;
  for (const auto& f : files) {
    const std::string path = dos::JoinPath(dir, f.name);
    File file;
    bool ok = file.Open(path, File::Mode::kCreateNew);
    if (ok) {
      made.push_back(path);
      ok = file.WriteAt(0, f.bytes, f.size) == int64_t(f.size) && file.Sync();
      ok = file.Close() && ok;
    }
    if (!ok) {
      const int err = errno ? errno : EIO;
      for (const std::string& m : made) platform::CurrentEnv().Remove(m);
      errno = err;
      return -1;
    }
  }
  return 0;
}

SecurityHandle CreateInXmaster(MsDirectory* d, const SecurityEntry& e) {
  const int number = NextXmasterNumber(*d);
  if (number == 0) return nullptr;
  const int length = 4 * e.fieldCount;
  // An F<n>.MWD that exists belongs to someone: it is never replaced.
  if (!d->names.Find(MwdFileName(number)).empty()) return nullptr;
  if (!d->xmaster.present && !CreateXmasterFile(*d)) return nullptr;
  if (!d->xmaster.kept) return nullptr;

  auto* s = new MsSecurity;
  s->dir = d;
  s->place = Place::kXmaster;
  s->headerLength = length;
  s->fields = e.fieldCount;
  if (!CreateDataFile(*d, MwdFileName(number), length, false, s->data, s->header)) {
    delete s;
    return nullptr;
  }

  XmasterRecord r;
  r.bytes.fill(0);
  r.kind = kXmRecordKind;
  r.symbol = CellText(e.symbol, sizeof e.symbol);
  r.name = CellText(e.name, sizeof e.name);
  r.period = 'D';
  r.frame = 0;
  r.fileNumber = static_cast<uint16_t>(number);
  r.bitset = FieldBitset(e.fieldCount);
  r.firstDate = FullYearDate(e.firstDate);
  r.lastDate = FullYearDate(e.lastDate);
  r.collectionDate = r.lastDate;

  ExtendedFile& x = d->xmaster;
  XmasterHeader h = DecodeXmasterHeader(x.image.data());
  const int64_t at = (static_cast<int64_t>(h.count) + 1) * kXmasterRecordSize;
  XmasterBytes bytes = EncodeXmasterRecord(r);
  uint8_t header[kXmasterRecordSize];
  std::memcpy(header, x.image.data(), sizeof header);
  h.count = static_cast<uint16_t>(h.count + 1);
  h.next = static_cast<uint16_t>(number + 1);
  EncodeXmasterHeader(h, header);
  if (!WriteExtended(x, at, bytes.data(), bytes.size()) || !WriteExtended(x, 0, header, sizeof header)) {
    delete s;
    return nullptr;
  }
  s->masterOffset = static_cast<int32_t>(at);
  s->xrecord = DecodeXmasterRecord(bytes.data());
  s->xFirst = e.firstDate;
  s->xLast = e.lastDate;
  ++d->openSecurities;
  return s;
}

// --- write-back ----------------------------------------------------------------

bool WriteBackMaster(MsSecurity& s) {
  MsDirectory& d = *s.dir;
  MasterBytes bytes = EncodeMasterRecord(s.master);
  if (!WriteMaster(d, s.masterOffset, bytes.data(), bytes.size())) return false;
  // EMASTER's dates follow MASTER's, in the record of the same security.
  if (!d.emaster.kept) return true;
  auto it = d.emasterRecordOf.find(s.master.fileNumber());
  if (it == d.emasterRecordOf.end() || !CanReadX(d.emaster, it->second, kEmasterRecordSize)) return true;
  EmasterRecord r = DecodeEmasterRecord(d.emaster.image.data() + it->second);
  if (FieldText(reinterpret_cast<const uint8_t*>(r.symbol.data()), r.symbol.size()) !=
      FieldText(&s.master.bytes[kSymbolOffset], kSymbolSize))
    return true;
  r.lastDate = s.master.lastDate;
  if (s.firstChanged) {
    r.firstDate = s.master.firstDate;
    // Some writers leave the date there unset; it stays so.
    if (r.firstDateFull != 0 && r.firstDateFull != 19000101) r.firstDateFull = FullYearDate(s.master.firstDate);
  }
  EmasterBytes out = EncodeEmasterRecord(r);
  return WriteExtended(d.emaster, it->second, out.data(), out.size());
}

bool WriteBackXmaster(MsSecurity& s) {
  MsDirectory& d = *s.dir;
  if (!d.xmaster.kept || !CanReadX(d.xmaster, s.masterOffset, kXmasterRecordSize)) return false;
  // From the file as it is now, so that only the two dates change.
  XmasterRecord r = DecodeXmasterRecord(d.xmaster.image.data() + s.masterOffset);
  r.lastDate = FullYearDate(s.xLast);
  if (s.firstChanged) r.firstDate = FullYearDate(s.xFirst);
  XmasterBytes out = EncodeXmasterRecord(r);
  return WriteExtended(d.xmaster, s.masterOffset, out.data(), out.size());
}

// One updater at a time: takes MASTER's lock, waiting for a lock held
// elsewhere as `wait` says. False (status kBusy, errno EAGAIN) when it did
// not come free. A filesystem that cannot lock at all does not make the
// directory unusable; only a lock held elsewhere keeps it out.
bool TakeLock(File& master, const char* path, const LockWait& wait, OpenStatus& status, bool& locked) {
  platform::Env& env = platform::CurrentEnv();
  int64_t waited = 0;
  int64_t last = env.NowNs();
  bool said = false;
  while (!master.TryLockExclusive()) {
    if (errno != EAGAIN) return true;
    if (waited >= wait.limitNs || (wait.keepWaiting && !wait.keepWaiting())) {
      status = OpenStatus::kBusy;
      errno = EAGAIN;
      return false;
    }
    if (!said) {
      said = true;
      if (wait.onWaiting) wait.onWaiting(path);
    }
    env.SleepNs(wait.stepNs);
    // The wall clock set back does not make the wait longer.
    const int64_t now = env.NowNs();
    if (now > last) waited += now - last;
    last = now;
  }
  locked = true;
  return true;
}

// `wait` null: opened to be read, without the lock.
DirectoryHandle Open(const char* path, OpenStatus& status, const LockWait* wait, bool forUpdate) {
  status = OpenStatus::kCannotOpen;
  if (path == nullptr) return nullptr;
  DirectoryNames names(path);
  File master;
  if (!OpenExisting(names, kMasterName, File::Mode::kReadWrite, master)) return nullptr;
  uint64_t device = 0, inode = 0;
  bool known = master.Identity(device, inode);
  // One MASTER, one handle: two handles on one file would each keep their
  // own image and hand out the same new file number twice.
  if (known) {
    for (MsDirectory* d : gState.open) {
      if (d->device == device && d->inode == inode) {
        if (wait && !d->locked && !TakeLock(d->master, path, *wait, status, d->locked)) return nullptr;
        if (!LoadDirectory(*d)) return nullptr;
        ++d->opens;
        if (forUpdate) d->readOnly = false;
        d->listIndex = 0;
        d->position = kMasterRecordSize;
        status = OpenStatus::kOpened;
        return d;
      }
    }
  }
  bool locked = false;
  if (wait && !TakeLock(master, path, *wait, status, locked)) return nullptr;
  auto* d = new MsDirectory;
  d->locked = locked;
  d->path = path;
  d->names = std::move(names);
  d->master = std::move(master);
  d->device = device;
  d->inode = inode;
  if (!LoadDirectory(*d)) {
    ReleaseDirectory(d);
    return nullptr;
  }
  d->opens = 1;
  d->readOnly = !forUpdate;
  d->linked = true;
  gState.open.insert(gState.open.begin(), d);
  status = OpenStatus::kOpened;
  return d;
}

}  // namespace

DirectoryHandle OpenDirectory(const char* path) {
  OpenStatus status;
  const LockWait wait;
  return Open(path, status, &wait, true);
}

DirectoryHandle OpenDirectoryWithStatus(const char* path, OpenStatus& status, const LockWait& wait, bool forUpdate) {
  return Open(path, status, &wait, forUpdate);
}

DirectoryHandle OpenDirectoryToRead(const char* path) {
  OpenStatus status;
  return Open(path, status, nullptr, false);
}

int CloseDirectory(DirectoryHandle handle) {
  // Looked up before it is touched: a handle closed already is gone.
  auto it = std::find_if(gState.open.begin(), gState.open.end(),
                         [handle](MsDirectory* d) { return static_cast<Directory*>(d) == handle; });
  if (handle == nullptr || it == gState.open.end() || !(*it)->master.IsOpen())
    ContractViolation("CloseDirectory of a directory that is not open");
  MsDirectory* d = *it;
  if (--d->opens > 0) return 0;
  gState.open.erase(it);
  d->linked = false;
  // Securities still open keep the directory (and MASTER) until they close.
  if (d->openSecurities == 0) ReleaseDirectory(d);
  return 0;
}

int NextSecurity(DirectoryHandle handle, SecurityEntry& e) {
  MsDirectory* d = AsDirectory(handle);
  const int32_t masterCount = d->storedCount();
  while (d->listIndex < masterCount) {
    int64_t p = d->position;
    ++d->listIndex;
    if (!CanRead(*d, p)) {
      // MASTER is cut short (its note says so): the records it lost are
      // no securities, and XMASTER's come next all the same.
      d->position = std::max<int64_t>(p, d->fileSize);
      d->listIndex = masterCount;
      break;
    }
    MasterRecord r = DecodeMasterRecord(d->image.data() + p);
    d->position = p + kMasterRecordSize;
    if (IsLowerLetter(r.period())) continue;
    FillEntry(r, d, e);
    e.locator = static_cast<int32_t>(p);
    return 1;
  }
  // Then the securities past the first 255, record by record.
  const int32_t first = std::max<int32_t>(masterCount, 0);
  while (d->listIndex >= first && d->listIndex < first + d->xmasterCount()) {
    const int64_t at = static_cast<int64_t>(d->listIndex - first + 1) * kXmasterRecordSize;
    ++d->listIndex;
    if (!CanReadX(d->xmaster, at, kXmasterRecordSize)) return 0;
    XmasterRecord r = DecodeXmasterRecord(d->xmaster.image.data() + at);
    if (IsLowerLetter(r.period)) continue;
    FillEntry(r, DateValueOfFullYear(r.firstDate), DateValueOfFullYear(r.lastDate), d, e);
    e.locator = kXmasterLocator + static_cast<int32_t>(at);
    return 1;
  }
  return 0;
}

int SeekDirectory(DirectoryHandle handle, int16_t offset, int whence) {
  MsDirectory* d = AsDirectory(handle);
  const int32_t total = d->masterCount() + d->xmasterCount();
  int32_t target;
  switch (whence) {
    case kSeekSet: target = offset; break;
    case kSeekCur: target = d->listIndex + offset; break;
    case kSeekEnd: target = total + offset - 1; break;
    default: StopProgram("MSP_MASTER_SEEK - error in direction\n", 255);
  }
  if (target < 0 || target > kMaxRecordIndex) {
    // Before the first record lies the header, which is no security.
    std::fprintf(stderr, "MSP_MASTER_SEEK: %s\n", dos::ErrorText(EINVAL).c_str());
    return static_cast<int16_t>(d->position);
  }
  d->listIndex = target;
  d->position = static_cast<int64_t>(target + 1) * kMasterRecordSize;
  return static_cast<int16_t>(d->position);
}

bool IsMetaStockDirectory(DirectoryHandle handle) {
  return handle != nullptr && dynamic_cast<MsDirectory*>(handle) != nullptr;
}

int16_t CountSecurities(DirectoryHandle handle) {
  auto* d = handle ? dynamic_cast<MsDirectory*>(handle) : nullptr;
  if (!d) return 0;
  return static_cast<int16_t>(std::min<int32_t>(d->storedCount() + d->xmasterCount(), kMaxRecordIndex));
}

bool CanTakeOneMore(DirectoryHandle handle) {
  MsDirectory* d = AsDirectory(handle);
  if (d->masterShort) return false;
  if (NextMasterNumber(*d) > 0) return true;
  if (d->header().count < kMaxSecurities) return false;  // MASTER has room but its header is damaged
  if (!XmasterUsable(*d)) return false;
  const int number = NextXmasterNumber(*d);
  return number > 0 && d->names.Find(MwdFileName(number)).empty();
}

std::vector<DirectoryNote> Notes(DirectoryHandle handle) { return AsDirectory(handle)->notes; }

std::string Refusal(DirectoryHandle handle) { return AsDirectory(handle)->refusal; }

std::string MayHoldUnlisted(DirectoryHandle handle) {
  MsDirectory* d = AsDirectory(handle);
  if (d->masterShort) return core::FormatMessage(kMsgMayHoldIt, std::string(kMasterName), d->path);
  // An XMASTER left alone lists nothing, though it may hold records; one
  // too short for a single record holds none.
  const ExtendedFile& x = d->xmaster;
  if (x.present && !x.kept && (!x.file.IsOpen() || x.fileSize > kXmasterRecordSize))
    return core::FormatMessage(kMsgMayHoldIt, x.name, d->path);
  return std::string();
}

SecurityHandle OpenSecurity(DirectoryHandle handle, const char* symbol, int32_t locator) {
  MsDirectory* d = AsDirectory(handle);
  d->refusal.clear();
  if (symbol == nullptr) return nullptr;
  const std::string sought(symbol);
  MasterRecord r;
  XmasterRecord x;
  int32_t offset = 0;
  if (locator >= kXmasterLocator) {
    if (SearchX(*d, sought, locator - kXmasterLocator, x, offset)) return OpenXmasterSecurity(d, x, offset);
    locator = 0;
  }
  bool found = Search(*d, sought, locator, r, offset);
  if (!found && locator != 0) found = Search(*d, sought, 0, r, offset);
  if (found) return OpenMasterSecurity(d, r, offset);
  if (SearchX(*d, sought, 0, x, offset)) return OpenXmasterSecurity(d, x, offset);
  return nullptr;
}

SecurityHandle CreateSecurity(DirectoryHandle handle, const SecurityEntry& e) {
  MsDirectory* d = AsDirectory(handle);
  const std::string symbol = CellText(e.symbol, sizeof e.symbol);
  const char period = UpperAscii(e.period);

  // The same symbol may exist under other periods (weekly beside daily).
  int32_t start = 0;
  MasterRecord hit;
  int32_t hitOffset = 0;
  while (Search(*d, symbol, start, hit, hitOffset)) {
    if (hit.period() == period) return nullptr;
    start = hitOffset + kMasterRecordSize;
  }
  XmasterRecord xhit;
  start = 0;
  while (SearchX(*d, symbol, start, xhit, hitOffset)) {
    if (xhit.period == period) return nullptr;
    start = hitOffset + kXmasterRecordSize;
  }

  if (e.fieldCount < 1 || e.fieldCount > kMaxFields) return nullptr;
  // A record added after the gap of a MASTER cut short would count the
  // lost records as securities for every other reader of the directory.
  if (d->masterShort) return nullptr;
  const int number = NextMasterNumber(*d);
  if (number > 0) return CreateInMaster(d, e, number);
  // A number another security already uses would share its F<n>.DAT.
  if (number < 0 || d->header().count < kMaxSecurities) return nullptr;
  if (!XmasterUsable(*d)) return nullptr;
  return CreateInXmaster(d, e);
}

void DescribeSecurity(SecurityHandle handle, SecurityEntry& e) {
  MsSecurity* s = AsSecurity(handle);
  if (s->place == Place::kMaster) {
    FillEntry(s->master, s->dir, e);
  } else {
    FillEntry(s->xrecord, s->xFirst, s->xLast, s->dir, e);
  }
  e.lastRecord = static_cast<int16_t>(s->countWord());
  e.locator = s->place == Place::kMaster ? s->masterOffset : kXmasterLocator + s->masterOffset;
}

int SeekRecord(SecurityHandle handle, int16_t offset, int whence) {
  MsSecurity* s = AsSecurity(handle);
  return SeekCountedRecord(s->index, s->countWord(), offset, whence);
}

int16_t TellRecord(SecurityHandle handle) { return AsSecurity(handle)->index; }

namespace {
// The bytes of the record at the security's index, which then moves on:
// 1, 0 at the end, negative on a read error.
int ReadRecordBytes(MsSecurity* s, DataBytes& buf) {
  const int32_t count = s->countWord();
  if (s->index < 0 || s->index + 1 >= count) return 0;
  int got = s->data.ReadRecord(s->index, count - 1, buf.data());
  if (got < 0) return got;
  if (got < s->headerLength) return 0;
  ++s->index;
  return 1;
}
}  // namespace

int ReadRecord(SecurityHandle handle, QuoteRecord& r) {
  MsSecurity* s = AsSecurity(handle);
  DataBytes buf{};
  int got = ReadRecordBytes(s, buf);
  if (got == 1) DecodeDataRecord(buf.data(), s->fields, r);
  return got;
}

namespace {
// A volume read outside the read window, as any record is read.
[[gnu::noinline]] int ReadVolumeRecord(MsSecurity* s, float& volume) {
  DataBytes buf{};
  int got = ReadRecordBytes(s, buf);
  if (got == 1) volume = DataRecordVolume(buf.data(), s->fields);
  return got;
}

// Straight from the read window when it holds the record (the averaging
// window mostly does): the volume's four bytes alone are decoded, where
// DataRecordVolume finds them, as MbfToIeee decodes them. In line in the
// family's call: an update reads some fifty of them a security.
inline float VolumeOfBits(uint32_t u) {
  return (u >> 24) == 0 ? 0.0f
                        : BitsFloat(((u & 0x00800000u) << 8) | ((((u >> 24) - 2) & 0xFFu) << 23) | (u & 0x007FFFFFu));
}

inline int ReadVolumeAt(MsSecurity* s, float& volume) {
  const int32_t i = s->index;
  if (i >= 0 && i + 1 < s->countWord() && s->volumeAt >= 0) {
    if (const uint8_t* p = s->data.CachedRecord(i)) {
      volume = VolumeOfBits(DecodeUint32(p + s->volumeAt));
      s->index = static_cast<int16_t>(i + 1);
      return 1;
    }
  }
  return ReadVolumeRecord(s, volume);
}

inline int ReadVolumeOf(SecurityHandle handle, float& volume) { return ReadVolumeAt(AsSecurity(handle), volume); }
}  // namespace

int ReadVolume(SecurityHandle handle, float& volume) { return ReadVolumeOf(handle, volume); }

namespace {
// The averaging window's volumes in one call: the handle checked once, and
// each volume that the read window holds decoded in line.
int ReadVolumesOf(SecurityHandle handle, int count, float* volumes) {
  MsSecurity* s = AsSecurity(handle);
  int n = 0;
  while (n < count) {
    // The records the read window holds from here on, in one loop.
    const int32_t i = s->index;
    const int32_t counted = s->countWord() - 1;
    const int32_t held = i >= 0 && i < counted && s->volumeAt >= 0 ? s->data.CachedRun(i) : 0;
    if (held > 0) {
      const int32_t take = std::min({count - n, counted - i, held});
      const uint8_t* p = s->data.CachedRecord(i) + s->volumeAt;
      const int length = s->headerLength;
      for (int32_t k = 0; k < take; ++k, p += length) volumes[n + k] = VolumeOfBits(DecodeUint32(p));
      n += take;
      s->index = static_cast<int16_t>(i + take);
      continue;
    }
    if (ReadVolumeAt(s, volumes[n]) != 1) break;
    ++n;
  }
  return n;
}
}  // namespace

int WriteRecord(SecurityHandle handle, const QuoteRecord& r) {
  MsSecurity* s = AsSecurity(handle);
  // The count word (index + 1 after the write) must stay a 16-bit number:
  // one that wrapped to a negative count would hide the whole history.
  if (s->index < 0 || s->index >= kMaxRecordIndex - 1) return 0;
  if (s->abandoned) return 0;
  // A record the file counts is part of its history: the tail from here
  // is rewritten beside the file, not over it.
  if (s->index < s->countWord() - 1 && !s->data.rewriting() &&
      !s->data.BeginRewrite(s->headerLength + static_cast<int64_t>(s->countWord() - 1) * s->headerLength))
    return 0;
  DataBytes buf{};
  EncodeDataRecord(r, s->fields, buf.data());
  if (!s->data.WriteRecord(s->index, buf.data())) return 0;
  ++s->index;
  s->headerOnDisk = false;
  float& first = s->place == Place::kMaster ? s->master.firstDate : s->xFirst;
  float& last = s->place == Place::kMaster ? s->master.lastDate : s->xLast;
  if (s->index == 1) {
    first = r.date;
    s->firstChanged = true;
  }
  EncodeInt16(s->header.data() + kDataCountOffset, static_cast<int16_t>(s->index + 1));
  last = r.date;
  s->dirty = true;
  return s->headerLength;
}

bool RecordHolds(SecurityHandle handle, int16_t index, const QuoteRecord& r) {
  MsSecurity* s = AsSecurity(handle);
  if (s->abandoned || index < 0 || index >= kMaxRecordIndex - 1) return false;
  DataBytes want{}, held{};
  EncodeDataRecord(r, s->fields, want.data());
  s->index = index;
  return ReadRecordBytes(s, held) == 1 && std::memcmp(want.data(), held.data(), size_t(s->headerLength)) == 0;
}

int RecordsKept(SecurityHandle handle, int16_t from, int count) {
  MsSecurity* s = AsSecurity(handle);
  if (s->abandoned || from < 0 || s->headerLength != 4 * s->fields) return 0;
  int kept = 0;
  DataBytes held{};
  s->index = from;
  while (kept < count && s->index < kMaxRecordIndex - 1) {
    const uint8_t* p = s->index + 1 < s->countWord() ? s->data.CachedRecord(s->index) : nullptr;
    if (p) {
      ++s->index;
    } else {
      if (ReadRecordBytes(s, held) != 1) break;
      p = held.data();
    }
    if (!DataRecordRoundTrips(p, s->fields)) break;
    ++kept;
  }
  return kept;
}

bool ScanRecords(SecurityHandle handle, RecordScan& scan) {
  MsSecurity* s = AsSecurity(handle);
  // A file already being rewritten, or one whose count was mended on
  // opening, is read record by record.
  if (s->abandoned || s->data.rewriting() || s->data.staged() || s->countMended) return false;
  const int length = s->headerLength;
  if (s->fields < 5 || length != 4 * s->fields) return false;
  const int32_t count = s->countWord() - 1;
  if (count < 0) return false;
  File& file = s->data.file();
  // Bytes past the counted records (or fewer than they need) are for the
  // record-by-record reading to judge. The size found on opening holds
  // while nothing has been written since.
  const int64_t size = s->openedSize >= 0 && !s->dirty && !s->headerOnDisk ? s->openedSize : file.Size();
  if (size != static_cast<int64_t>(length) * (count + 1)) return false;
  scan.records = 0;
  // Large reads (a history of ten years in one), the memory bounded
  // whatever the file's length.
  constexpr int kChunkBytes = 1 << 17;
  uint8_t chunk[kChunkBytes];
  const int32_t perChunk = kChunkBytes / length;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(perChunk, count - done);
    const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(length);
    if (file.ReadAt(length + static_cast<int64_t>(done) * length, chunk, bytes) != static_cast<int64_t>(bytes))
      return false;
    if (!ScanDataRecords(chunk, n, s->fields, scan)) return false;
    done += n;
  }
  return true;
}

namespace {
// A rewritten data file takes the place of the old one, its header (the
// new record count) inside; the master record follows at the close. It
// ends at its count: records a write left behind it would be taken in
// again at the next opening, which takes in whole records beyond the
// count that follow on in date.
bool CommitData(MsSecurity* s) {
  if (s->abandoned) return false;
  // Records the data file still holds back reach it before the master
  // record that counts them; without them the security is given up.
  if (!s->data.Flush()) {
    s->abandoned = true;
    return false;
  }
  if (s->data.staged() && !s->data.PlaceStaged(false)) {
    s->abandoned = true;
    return false;
  }
  if (!s->data.rewriting()) return true;
  const int64_t end = static_cast<int64_t>(s->headerLength) * std::max<int32_t>(s->countWord(), 1);
  if (!s->data.CommitRewrite(s->header.data(), static_cast<size_t>(s->headerLength), end)) {
    s->abandoned = true;
    return false;
  }
  s->headerOnDisk = true;
  return true;
}
}  // namespace

int CommitRecords(SecurityHandle handle) { return CommitData(AsSecurity(handle)) ? 0 : -1; }

namespace {
int StageRecords(SecurityHandle handle) {
  MsSecurity* s = AsSecurity(handle);
  if (s->abandoned) return -1;
  // The tail's held records are written now: one that fails is a failed
  // write of the tail.
  if (!s->data.Flush()) {
    s->abandoned = true;
    return -1;
  }
  if (!s->data.rewriting()) return s->data.staged() ? 1 : 0;
  const int64_t end = static_cast<int64_t>(s->headerLength) * std::max<int32_t>(s->countWord(), 1);
  if (!s->data.StageRewrite(s->header.data(), static_cast<size_t>(s->headerLength), end)) {
    s->abandoned = true;
    return -1;
  }
  s->headerOnDisk = true;  // in the new file, which is the one read now
  return 1;
}

void CommitStaged(const std::vector<SecurityHandle>& securities, std::vector<int>& results) {
  CommitStagedFiles(securities, results, AsSecurity, &MsSecurity::data);
}
}  // namespace

int CloseSecurity(SecurityHandle handle) {
  MsSecurity* s = AsSecurity(handle);
  if (!s->data.file().IsOpen()) ContractViolation("CloseSecurity of a security whose data file is not open");
  int rc = 0;
  if (s->abandoned) {
    // The files are as they were before the rewrite: the master record
    // and header in memory describe records that never reached them.
    rc = -1;
  } else if (s->dirty) {
    if (!CommitData(s)) {
      rc = -1;
    } else {
      bool ok = s->place == Place::kMaster ? WriteBackMaster(*s) : WriteBackXmaster(*s);
      if (!ok) rc = -1;
      if (!s->headerOnDisk &&
          s->data.file().WriteAt(0, s->header.data(), static_cast<size_t>(s->headerLength)) != s->headerLength)
        rc = -1;
    }
  }
  if (!ReleaseSecurity(s)) rc = -1;
  return rc;
}

namespace {

class MetaStockFamily final : public DataFamily {
 public:
  int CloseSecurity(SecurityHandle s) const override { return metastock::CloseSecurity(s); }
  int WriteRecord(SecurityHandle s, const QuoteRecord& r) const override { return metastock::WriteRecord(s, r); }
  int ReadRecord(SecurityHandle s, QuoteRecord& r) const override { return metastock::ReadRecord(s, r); }
  int16_t TellRecord(SecurityHandle s) const override { return metastock::TellRecord(s); }
  void DescribeSecurity(SecurityHandle s, SecurityEntry& e) const override { metastock::DescribeSecurity(s, e); }
  int SeekRecord(SecurityHandle s, int16_t offset, int whence) const override {
    return metastock::SeekRecord(s, offset, whence);
  }
  SecurityHandle CreateSecurity(DirectoryHandle d, const SecurityEntry& e) const override {
    return metastock::CreateSecurity(d, e);
  }
  SecurityHandle OpenSecurity(DirectoryHandle d, const char* symbol, int32_t locator) const override {
    return metastock::OpenSecurity(d, symbol, locator);
  }
  int SeekDirectory(DirectoryHandle d, int16_t offset, int whence) const override {
    return metastock::SeekDirectory(d, offset, whence);
  }
  int NextSecurity(DirectoryHandle d, SecurityEntry& e) const override { return metastock::NextSecurity(d, e); }
  int CloseDirectory(DirectoryHandle d) const override { return metastock::CloseDirectory(d); }
  DirectoryHandle OpenDirectory(const char* path) const override { return metastock::OpenDirectory(path); }
  int CommitRecords(SecurityHandle s) const override { return metastock::CommitRecords(s); }
  int StageRecords(SecurityHandle s) const override { return metastock::StageRecords(s); }
  void CommitStaged(const std::vector<SecurityHandle>& s, std::vector<int>& results) const override {
    metastock::CommitStaged(s, results);
  }
  bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r) const override {
    return metastock::RecordHolds(s, index, r);
  }
  int ReadVolume(SecurityHandle s, float& volume) const override { return ReadVolumeOf(s, volume); }
  int ReadVolumes(SecurityHandle s, int count, float* volumes) const override {
    return ReadVolumesOf(s, count, volumes);
  }
  bool ScanRecords(SecurityHandle s, RecordScan& scan) const override { return metastock::ScanRecords(s, scan); }
  int RecordsKept(SecurityHandle s, int16_t from, int count) const override {
    return metastock::RecordsKept(s, from, count);
  }
  DirectoryHandle OpenDataDirectory(const char* path, OpenStatus& status, const LockWait& wait,
                                    bool forUpdate) const override {
    return OpenDirectoryWithStatus(path, status, wait, forUpdate);
  }
  DirectoryHandle OpenDataDirectoryToRead(const char* path) const override { return OpenDirectoryToRead(path); }
  // The directory queries answer for a foreign or null handle as for a
  // directory of a family that has none of these files.
  std::vector<DirectoryNote> DirectoryNotes(DirectoryHandle d) const override {
    return IsMetaStockDirectory(d) ? Notes(d) : std::vector<DirectoryNote>();
  }
  DirectoryRoom RoomIn(DirectoryHandle d) const override {
    DirectoryRoom room;
    if (IsMetaStockDirectory(d)) {
      room.securities = CountSecurities(d);
      room.canTakeOneMore = CanTakeOneMore(d);
    }
    return room;
  }
  std::string RefusalIn(DirectoryHandle d) const override {
    return IsMetaStockDirectory(d) ? Refusal(d) : std::string();
  }
  std::string MayHoldUnlisted(DirectoryHandle d) const override {
    return IsMetaStockDirectory(d) ? metastock::MayHoldUnlisted(d) : std::string();
  }
  NewSecurityRule NewSecurities() const override { return NewSecurityRule::kAskNameAndDirectory; }
  int MakeEmptyDirectory(const std::string& path) const override { return MakeEmptyMasters(path); }
  std::string DataFileOf(const SecurityEntry& e) const override { return DataFileNameOf(e); }
  bool Recognises(const std::string& path) const override { return !dos::FindExisting(path, kMasterName).empty(); }
  std::string WhyNotItsFolder(const std::string& path) const override {
    int lookError = 0;
    if (dos::FindExisting(path, kMasterName, &lookError).empty() && lookError == 0)
      return core::MessageText(kMsgNoMasterFile);
    return lookError != 0 ? dos::ErrorText(lookError) : std::string();
  }
};

}  // namespace

const DataFamily& Family() {
  static const MetaStockFamily family;
  return family;
}

}  // namespace io::metastock
