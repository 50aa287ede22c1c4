#include "io/format_driver.h"

#include "io/cp.h"
#include "io/metastock.h"
#include "io/tt.h"

namespace io {

FormatDriver gDriver;

namespace {

FormatDriver Table(int (*closeSecurity)(SecurityHandle), int (*writeRecord)(SecurityHandle, const QuoteRecord&),
                   int (*readRecord)(SecurityHandle, QuoteRecord&), int16_t (*tellRecord)(SecurityHandle),
                   void (*describeSecurity)(SecurityHandle, SecurityEntry&),
                   int (*seekRecord)(SecurityHandle, int16_t, int),
                   SecurityHandle (*createSecurity)(DirectoryHandle, const SecurityEntry&),
                   SecurityHandle (*openSecurity)(DirectoryHandle, const char*, int32_t),
                   int (*seekDirectory)(DirectoryHandle, int16_t, int),
                   int (*nextSecurity)(DirectoryHandle, SecurityEntry&), int (*closeDirectory)(DirectoryHandle),
                   DirectoryHandle (*openDirectory)(const char*)) {
  FormatDriver t;
  t.CloseSecurity = closeSecurity;
  t.WriteRecord = writeRecord;
  t.ReadRecord = readRecord;
  t.TellRecord = tellRecord;
  t.DescribeSecurity = describeSecurity;
  t.SeekRecord = seekRecord;
  t.CreateSecurity = createSecurity;
  t.OpenSecurity = openSecurity;
  t.SeekDirectory = seekDirectory;
  t.NextSecurity = nextSecurity;
  t.CloseDirectory = closeDirectory;
  t.OpenDirectory = openDirectory;
  return t;
}

#define QRV_FAMILY_TABLE(ns)                                                                   \
  Table(ns::CloseSecurity, ns::WriteRecord, ns::ReadRecord, ns::TellRecord, ns::DescribeSecurity, \
        ns::SeekRecord, ns::CreateSecurity, ns::OpenSecurity, ns::SeekDirectory, ns::NextSecurity, \
        ns::CloseDirectory, ns::OpenDirectory)

}  // namespace

int SelectFormat(int16_t type) {
  switch (type) {
    case 0: gDriver = QRV_FAMILY_TABLE(metastock); break;
    case 1: gDriver = QRV_FAMILY_TABLE(cp); break;
    case 2: gDriver = QRV_FAMILY_TABLE(tt); break;
    default: break;  // the table stays as it was
  }
  return 0;
}

bool DriverSelected() { return gDriver.OpenDirectory != nullptr; }

int ReadRecordVolume(SecurityHandle s, float& volume) {
  if (gDriver.ReadRecord == &metastock::ReadRecord) return metastock::ReadVolume(s, volume);
  QuoteRecord r;
  int got = gDriver.ReadRecord(s, r);
  if (got == 1) volume = r.volume;
  return got;
}

bool RecordHolds(SecurityHandle s, int16_t index, const QuoteRecord& r) {
  if (gDriver.WriteRecord == &metastock::WriteRecord) return metastock::RecordHolds(s, index, r);
  if (gDriver.WriteRecord == &cp::WriteRecord) return cp::RecordHolds(s, index, r);
  if (gDriver.WriteRecord == &tt::WriteRecord) return tt::RecordHolds(s, index, r);
  return false;
}

int CommitRecords(SecurityHandle s) {
  if (gDriver.WriteRecord == &metastock::WriteRecord) return metastock::CommitRecords(s);
  if (gDriver.WriteRecord == &cp::WriteRecord) return cp::CommitRecords(s);
  if (gDriver.WriteRecord == &tt::WriteRecord) return tt::CommitRecords(s);
  return 0;
}

}  // namespace io
