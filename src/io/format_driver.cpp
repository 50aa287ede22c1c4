/*
 * Supplies the answers of a data-file family that leaves an optional operation alone, and holds
 * the family selected for the run. The record defaults go through the family's own virtual
 * ReadRecord and CommitRecords, so they move the same record index and fail the same way; the
 * remaining ones give empty or neutral values. SelectFormat stores a pointer that SelectedFamily
 * hands out as a reference, and until a known type arrives that reference is to kNoFamily.
 */
#include "io/format_driver.h"

#include "io/contract.h"

namespace io {

int DataFamily::StageRecords(SecurityHandle s) const { return CommitRecords(s); }

// Fits only the default StageRecords, which commits at once and leaves nothing staged. A family
// whose StageRecords can return 1 must override this too, or its staged files would be reported as
// in place.
void DataFamily::CommitStaged(const std::vector<SecurityHandle>& securities, std::vector<int>& results) const {
  results.assign(securities.size(), 0);
}

int DataFamily::ReadVolume(SecurityHandle s, float& volume) const {
  QuoteRecord r;
  int got = ReadRecord(s, r);
  // On any other result the caller's volume keeps its old value.
  if (got == 1) volume = r.volume;
  return got;
}

// With count 5 and a third read that gives 0, volumes[0] and volumes[1] are filled and 2 is
// returned. A count of 0 or less reads nothing.
int DataFamily::ReadVolumes(SecurityHandle s, int count, float* volumes) const {
  int n = 0;
  while (n < count && ReadVolume(s, volumes[n]) == 1) ++n;
  return n;
}

int DataFamily::RecordsKept(SecurityHandle, int16_t, int) const { return 0; }
bool DataFamily::ScanRecords(SecurityHandle, RecordScan&) const { return false; }

// Takes no lock, so the wait is ignored and kBusy is never reported.
DirectoryHandle DataFamily::OpenDataDirectory(const char* path, OpenStatus& status, const LockWait&, bool) const {
  DirectoryHandle d = OpenDirectory(path);
  status = d ? OpenStatus::kOpened : OpenStatus::kCannotOpen;
  return d;
}

DirectoryHandle DataFamily::OpenDataDirectoryToRead(const char* path) const { return OpenDirectory(path); }

std::vector<DirectoryNote> DataFamily::DirectoryNotes(DirectoryHandle) const { return {}; }

DirectoryRoom DataFamily::RoomIn(DirectoryHandle) const { return DirectoryRoom(); }

std::string DataFamily::RefusalIn(DirectoryHandle) const { return std::string(); }

std::string DataFamily::MayHoldUnlisted(DirectoryHandle) const { return std::string(); }

void DataFamily::FitSymbolToFileName(char*, size_t) const {}

bool DataFamily::Recognises(const std::string&) const { return false; }

std::string DataFamily::WhyNotItsFolder(const std::string&) const { return std::string(); }

int DataFamily::MakeEmptyDirectory(const std::string&) const { return 0; }

namespace {

// What the program has before a DATA_FORMAT that names a family was seen:
// no directory opens, so no handle ever reaches the other operations.
class NoFamily final : public DataFamily {
 public:
  int CloseSecurity(SecurityHandle) const override { Refuse(); }
  int WriteRecord(SecurityHandle, const QuoteRecord&) const override { Refuse(); }
  int ReadRecord(SecurityHandle, QuoteRecord&) const override { Refuse(); }
  int16_t TellRecord(SecurityHandle) const override { Refuse(); }
  void DescribeSecurity(SecurityHandle, SecurityEntry&) const override { Refuse(); }
  int SeekRecord(SecurityHandle, int16_t, int) const override { Refuse(); }
  SecurityHandle CreateSecurity(DirectoryHandle, const SecurityEntry&) const override { Refuse(); }
  SecurityHandle OpenSecurity(DirectoryHandle, const char*, int32_t) const override { Refuse(); }
  int SeekDirectory(DirectoryHandle, int16_t, int) const override { Refuse(); }
  int NextSecurity(DirectoryHandle, SecurityEntry&) const override { Refuse(); }
  int CloseDirectory(DirectoryHandle) const override { Refuse(); }
  DirectoryHandle OpenDirectory(const char*) const override { return nullptr; }
  int CommitRecords(SecurityHandle) const override { Refuse(); }
  bool RecordHolds(SecurityHandle, int16_t, const QuoteRecord&) const override { Refuse(); }
  NewSecurityRule NewSecurities() const override { return NewSecurityRule::kNever; }
  std::string DataFileOf(const SecurityEntry&) const override { Refuse(); }

 private:
  // Being noreturn lets the overrides above that have a result call it without a return statement.
  [[noreturn]] static void Refuse() { ContractViolation("no data format was selected: there is no handle of it"); }
};

const NoFamily kNoFamily;
// Null, not &kNoFamily, until a choice is made: DriverSelected tests for that.
const DataFamily* gSelected = nullptr;

}  // namespace

int SelectFormat(int16_t type) {
  // Type 0 followed by 9 keeps MetaStock; 9 as the first call leaves the pointer null.
  if (const DataFamily* family = FamilyFor(type)) gSelected = family;
  return 0;
}

bool DriverSelected() { return gSelected != nullptr; }

// A reference taken before a later SelectFormat still names the earlier family.
const DataFamily& SelectedFamily() { return gSelected ? *gSelected : kNoFamily; }

}  // namespace io
