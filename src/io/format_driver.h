// The format driver: twelve operations over the data-file families
// (MetaStock, CP, TT), chosen once by SelectFormat, and the two records that
// cross it. Nothing outside src/io touches a data file directly.
//
// Handles are created by a family and released only by its close
// operations; a null handle means failure.
#pragma once

#include <cstdint>

namespace io {

// One day of one security, in memory order (every file layout differs).
struct QuoteRecord {
  float date = 0;  // date value YYMMDD, YY = year - 1900
  float high = 0;
  float low = 0;
  float close = 0;
  float volume = 0;
  float open = 0;
  float openInterest = 0;
};

struct Directory {
  virtual ~Directory() = default;
};
struct Security {
  virtual ~Security() = default;
};
using DirectoryHandle = Directory*;
using SecurityHandle = Security*;

struct SecurityEntry {
  char symbol[15] = {};
  char name[17] = {};
  float firstDate = 0;
  float lastDate = 0;
  char period = 0;
  uint8_t fieldCount = 0;
  uint16_t fileNumber = 0;  // MetaStock: n of F<n>.DAT, or of F<n>.MWD above 255
  uint8_t flag = 0;
  int16_t lastRecord = 0;  // records + 1
  DirectoryHandle directory = nullptr;
  int32_t locator = 0;
  int16_t sequence = 0;
};

struct FormatDriver {
  int (*CloseSecurity)(SecurityHandle s) = nullptr;
  int (*WriteRecord)(SecurityHandle s, const QuoteRecord& r) = nullptr;
  int (*ReadRecord)(SecurityHandle s, QuoteRecord& r) = nullptr;
  int16_t (*TellRecord)(SecurityHandle s) = nullptr;
  void (*DescribeSecurity)(SecurityHandle s, SecurityEntry& e) = nullptr;
  int (*SeekRecord)(SecurityHandle s, int16_t offset, int whence) = nullptr;
  SecurityHandle (*CreateSecurity)(DirectoryHandle d, const SecurityEntry& e) = nullptr;
  SecurityHandle (*OpenSecurity)(DirectoryHandle d, const char* symbol, int32_t locator) = nullptr;
  int (*SeekDirectory)(DirectoryHandle d, int16_t offset, int whence) = nullptr;
  int (*NextSecurity)(DirectoryHandle d, SecurityEntry& e) = nullptr;
  int (*CloseDirectory)(DirectoryHandle d) = nullptr;
  DirectoryHandle (*OpenDirectory)(const char* path) = nullptr;
};

constexpr int kSeekSet = 0;
constexpr int kSeekCur = 1;
constexpr int kSeekEnd = 2;

// ReadRecord for its volume alone, through the selected family (MetaStock
// decodes that one field); the same results as ReadRecord.
int ReadRecordVolume(SecurityHandle s, float& volume);

// True when record `index` of the file holds exactly the bytes WriteRecord
// would store for `r` there: writing it would change nothing. A record the
// file does not hold, one that cannot be read, and one that WriteRecord
// would refuse, give false. The record index is left where the read left
// it: seek before the next read or write.
bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r);

// Makes the records written so far the file's. Appended days are in the
// file already; a write over a day the file held began a rewrite of the
// file beside it, which now takes the file's name in one step. 0 when the
// records are in the file; otherwise the file is as it was before the
// writes, nothing more is written through the handle, and its
// CloseSecurity writes nothing (the master record neither). CloseSecurity
// does the same for a rewrite not committed yet.
int CommitRecords(SecurityHandle s);

// The program-wide driver, empty until SelectFormat fills it.
extern FormatDriver gDriver;

// 0 MetaStock, 1 CP, 2 TT; any other type leaves the table as it was.
// Returns 0.
int SelectFormat(int16_t type);
bool DriverSelected();

}  // namespace io
