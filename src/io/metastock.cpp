#include "io/metastock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "io/contract.h"
#include "io/family_common.h"
#include "io/file.h"
#include "io/metastock_layout.h"
#include "platform/dos.h"

namespace io::metastock {
namespace {

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

constexpr int32_t kMaxRecordIndex = kMaxCountedRecordIndex;  // the count word is 16-bit

struct MsDirectory : Directory {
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
  int16_t listIndex = 0;
  int opens = 0;            // OpenDirectory calls not yet closed
  int openSecurities = 0;  // security handles of this directory
  bool linked = false;

  MasterHeader header() const { return DecodeMasterHeader(image.data()); }
};

struct MsSecurity : Security {
  MsDirectory* dir = nullptr;
  int32_t masterOffset = 0;
  MasterRecord master;
  DataBytes header{};
  int headerLength = 0;
  int fields = 0;
  RecordFile data;
  bool dirty = false;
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
MsSecurity* AsSecurity(SecurityHandle s) {
  return HandleAs<MsSecurity>(s, "MetaStock security handle");
}

// The header counts at most 32767 securities; what lies beyond their
// records is never read, so a damaged, huge MASTER costs no more memory.
constexpr int64_t kMaxMasterBytes = static_cast<int64_t>(kMaxRecordIndex + 1) * kMasterRecordSize;

bool ReadImage(MsDirectory& d) {
  int64_t size = d.master.Size();
  if (size < 0) return false;
  size = std::min(size, kMaxMasterBytes);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int64_t got = size > 0 ? d.master.ReadAt(0, bytes.data(), bytes.size()) : 0;
  if (got < 0) return false;
  bytes.resize(static_cast<size_t>(got));
  d.fileSize = got;
  if (bytes.size() < static_cast<size_t>(kMasterRecordSize)) bytes.resize(kMasterRecordSize, 0);
  d.image = std::move(bytes);
  return true;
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

bool CanRead(const MsDirectory& d, int64_t at) { return at >= 0 && at + kMasterRecordSize <= d.fileSize; }

void FillEntry(const MasterRecord& r, MsDirectory* d, SecurityEntry& e) {
  CopyText(e.symbol, sizeof e.symbol, RecordSymbol(r));
  CopyText(e.name, sizeof e.name, RecordName(r));
  e.period = r.period();
  e.flag = r.flag();
  e.fieldCount = r.fieldCount();
  e.fileNumber = r.fileNumber();
  e.firstDate = r.firstDate;
  e.lastDate = r.lastDate;
  e.lastRecord = 0;
  e.directory = d;
  e.sequence = d->listIndex;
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
  const int32_t count = d.header().count;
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
    if (IsUpperLetter(r.period()) && RecordSymbol(r) == symbol) {
      found = r;
      offset = static_cast<int32_t>(pos - kMasterRecordSize);
      return true;
    }
  }
  return false;
}

void ReleaseDirectory(MsDirectory* d) {
  d->master.Close();
  delete d;
}

void ReleaseSecurity(MsSecurity* s) {
  MsDirectory* d = s->dir;
  s->data.Close();
  delete s;
  if (--d->openSecurities == 0 && d->opens == 0 && !d->linked) ReleaseDirectory(d);
}

std::string SymbolText(const char* symbol, size_t size) { return std::string(symbol, ::strnlen(symbol, size)); }

}  // namespace

DirectoryHandle OpenDirectory(const char* path) {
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
        if (!ReadImage(*d)) return nullptr;
        ++d->opens;
        d->listIndex = 0;
        d->position = kMasterRecordSize;
        return d;
      }
    }
  }
  auto* d = new MsDirectory;
  d->path = path;
  d->names = std::move(names);
  d->master = std::move(master);
  d->device = device;
  d->inode = inode;
  if (!ReadImage(*d)) {
    ReleaseDirectory(d);
    return nullptr;
  }
  d->opens = 1;
  d->linked = true;
  gState.open.insert(gState.open.begin(), d);
  return d;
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
  while (d->listIndex < d->header().count) {
    int64_t p = d->position;
    ++d->listIndex;
    if (!CanRead(*d, p)) {
      d->position = std::max<int64_t>(p, d->fileSize);
      std::fprintf(stderr, "read error: %s\n", dos::ErrorText(EIO).c_str());
      return 0;
    }
    MasterRecord r = DecodeMasterRecord(d->image.data() + p);
    d->position = p + kMasterRecordSize;
    if (IsLowerLetter(r.period())) continue;
    FillEntry(r, d, e);
    e.locator = static_cast<int32_t>(p);
    return 1;
  }
  return 0;
}

int SeekDirectory(DirectoryHandle handle, int16_t offset, int whence) {
  MsDirectory* d = AsDirectory(handle);
  int32_t target;
  switch (whence) {
    case kSeekSet: target = offset; break;
    case kSeekCur: target = d->listIndex + offset; break;
    case kSeekEnd: target = d->header().count + offset - 1; break;
    default: StopProgram("MSP_MASTER_SEEK - error in direction\n", 255);
  }
  if (target < 0 || target > kMaxRecordIndex) {
    // Before the first record lies the header, which is no security.
    std::fprintf(stderr, "MSP_MASTER_SEEK: %s\n", dos::ErrorText(EINVAL).c_str());
    return static_cast<int16_t>(d->position);
  }
  d->listIndex = static_cast<int16_t>(target);
  d->position = static_cast<int64_t>(target + 1) * kMasterRecordSize;
  return static_cast<int16_t>(d->position);
}

int16_t CountSecurities(DirectoryHandle handle) {
  auto* d = handle ? dynamic_cast<MsDirectory*>(handle) : nullptr;
  return d ? d->header().count : 0;
}

SecurityHandle OpenSecurity(DirectoryHandle handle, const char* symbol, int32_t locator) {
  MsDirectory* d = AsDirectory(handle);
  if (symbol == nullptr) return nullptr;
  const std::string sought(symbol);
  MasterRecord r;
  int32_t offset = 0;
  bool found = Search(*d, sought, locator, r, offset);
  if (!found && locator != 0) found = Search(*d, sought, 0, r, offset);
  if (!found) return nullptr;

  const int fields = r.fieldCount();
  const int length = r.recordLength();
  // The header copy holds 28 bytes, and a record length that is not four
  // bytes per field would read values across records.
  if (fields < 1 || fields > kMaxFields || length != 4 * fields) return nullptr;

  File file;
  if (!OpenExisting(d->names, DataFileName(r.fileNumber()), File::Mode::kReadWrite, file)) return nullptr;
  auto* s = new MsSecurity;
  s->dir = d;
  s->masterOffset = offset;
  s->master = r;
  s->headerLength = length;
  s->fields = fields;
  int64_t got = file.ReadAt(0, s->header.data(), static_cast<size_t>(length));
  if (got < 0) {
    delete s;
    return nullptr;
  }
  s->data.Attach(std::move(file), length, length);
  ++d->openSecurities;
  return s;
}

SecurityHandle CreateSecurity(DirectoryHandle handle, const SecurityEntry& e) {
  MsDirectory* d = AsDirectory(handle);
  const std::string symbol = SymbolText(e.symbol, sizeof e.symbol);
  const char period = static_cast<char>(std::toupper(static_cast<unsigned char>(e.period)));

  // The same symbol may exist under other periods (weekly beside daily).
  int32_t start = 0;
  MasterRecord hit;
  int32_t hitOffset = 0;
  while (Search(*d, symbol, start, hit, hitOffset)) {
    if (hit.period() == period) return nullptr;
    start = hitOffset + kMasterRecordSize;
  }

  if (e.fieldCount < 1 || e.fieldCount > kMaxFields) return nullptr;
  const MasterHeader old = d->header();
  // A 256th security would get a file number that wraps to another
  // security's F<n>.DAT; so would a number already in use.
  if (old.count < 0 || old.count >= kMaxSecurities) return nullptr;
  const int number = old.highest + 1;
  if (number < 1 || number > 255) return nullptr;
  for (int32_t i = 1; i <= old.count; ++i) {
    int64_t at = static_cast<int64_t>(i) * kMasterRecordSize;
    if (CanRead(*d, at) && d->image[static_cast<size_t>(at) + kFileNumberOffset] == number) return nullptr;
  }

  const MasterHeader next{static_cast<int16_t>(old.count + 1), static_cast<int16_t>(number)};
  MasterRecord r = NewMasterRecord(e, static_cast<uint8_t>(number));
  const int length = 4 * e.fieldCount;

  // The data file comes first: MASTER names the security only once its
  // files exist, and the header's count is the last byte written.
  const std::string datName = DataFileName(number);
  std::string datPath = d->names.Find(datName);
  if (datPath.empty()) datPath = dos::JoinPath(d->path, datName);
  File file;
  if (!file.Open(datPath, File::Mode::kCreateTruncate)) return nullptr;
  d->names.Remember(dos::FileNamePart(datPath));

  const std::string dopName = DopFileName(number);
  std::string dopPath = d->names.Find(dopName);
  if (dopPath.empty()) dopPath = dos::JoinPath(d->path, dopName);
  {
    File dop;
    std::string text = DopText(e.fieldCount);
    bool ok = dop.Open(dopPath, File::Mode::kCreateTruncate) &&
              (text.empty() || dop.WriteAt(0, text.data(), text.size()) == static_cast<int64_t>(text.size()));
    if (ok) {
      d->names.Remember(dos::FileNamePart(dopPath));
    } else {
      core::ConsolePrint("QRV - Unable to create %s\r\n", UpperCase(dopPath));
    }
  }

  auto* s = new MsSecurity;
  s->dir = d;
  s->master = r;
  s->headerLength = length;
  s->fields = e.fieldCount;
  s->header.fill(0);
  EncodeInt16(s->header.data() + kDataCountOffset, 1);
  if (file.WriteAt(0, s->header.data(), static_cast<size_t>(length)) != length) {
    delete s;
    return nullptr;
  }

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
  s->masterOffset = offset;
  s->data.Attach(std::move(file), length, length);
  ++d->openSecurities;
  return s;
}

void DescribeSecurity(SecurityHandle handle, SecurityEntry& e) {
  MsSecurity* s = AsSecurity(handle);
  FillEntry(s->master, s->dir, e);
  e.lastRecord = static_cast<int16_t>(s->countWord());
  e.locator = s->masterOffset;
}

int SeekRecord(SecurityHandle handle, int16_t offset, int whence) {
  MsSecurity* s = AsSecurity(handle);
  return SeekCountedRecord(s->index, s->countWord(), offset, whence);
}

int16_t TellRecord(SecurityHandle handle) { return AsSecurity(handle)->index; }

int ReadRecord(SecurityHandle handle, QuoteRecord& r) {
  MsSecurity* s = AsSecurity(handle);
  const int32_t count = s->countWord();
  if (s->index < 0 || s->index + 1 >= count) return 0;
  DataBytes buf{};
  int got = s->data.ReadRecord(s->index, count - 1, buf.data());
  if (got < 0) return got;
  if (got < s->headerLength) return 0;
  DecodeDataRecord(buf.data(), s->fields, r);
  ++s->index;
  return 1;
}

int WriteRecord(SecurityHandle handle, const QuoteRecord& r) {
  MsSecurity* s = AsSecurity(handle);
  // The count word (index + 1 after the write) must stay a 16-bit number.
  if (s->index < 0 || s->index >= kMaxRecordIndex) return 0;
  DataBytes buf{};
  EncodeDataRecord(r, s->fields, buf.data());
  if (!s->data.WriteRecord(s->index, buf.data())) return 0;
  ++s->index;
  if (s->index == 1) s->master.firstDate = r.date;
  EncodeInt16(s->header.data() + kDataCountOffset, static_cast<int16_t>(s->index + 1));
  s->master.lastDate = r.date;
  s->dirty = true;
  return s->headerLength;
}

int CloseSecurity(SecurityHandle handle) {
  MsSecurity* s = AsSecurity(handle);
  if (!s->data.file().IsOpen()) ContractViolation("CloseSecurity of a security whose data file is not open");
  int rc = 0;
  if (s->dirty) {
    MasterBytes bytes = EncodeMasterRecord(s->master);
    if (!WriteMaster(*s->dir, s->masterOffset, bytes.data(), bytes.size())) rc = -1;
    if (s->data.file().WriteAt(0, s->header.data(), static_cast<size_t>(s->headerLength)) != s->headerLength)
      rc = -1;
  }
  ReleaseSecurity(s);
  return rc;
}

}  // namespace io::metastock
