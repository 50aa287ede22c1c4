#include "io/data_directory.h"

#include "io/extended_masters_layout.h"
#include "io/metastock.h"
#include "io/metastock_layout.h"
#include "io/tt.h"

namespace io {

namespace {
bool MetaStockSelected() { return gDriver.OpenDirectory == metastock::OpenDirectory; }
}  // namespace

DirectoryHandle OpenDataDirectory(const char* path, OpenStatus& status, const LockWait& wait, bool forUpdate) {
  if (MetaStockSelected()) return metastock::OpenDirectoryWithStatus(path, status, wait, forUpdate);
  DirectoryHandle d = gDriver.OpenDirectory ? gDriver.OpenDirectory(path) : nullptr;
  status = d ? OpenStatus::kOpened : OpenStatus::kCannotOpen;
  return d;
}

DirectoryHandle OpenDataDirectoryToRead(const char* path) {
  if (MetaStockSelected()) return metastock::OpenDirectoryToRead(path);
  return gDriver.OpenDirectory ? gDriver.OpenDirectory(path) : nullptr;
}

std::vector<DirectoryNote> DirectoryNotes(DirectoryHandle d) {
  return metastock::IsMetaStockDirectory(d) ? metastock::Notes(d) : std::vector<DirectoryNote>();
}

DirectoryRoom RoomIn(DirectoryHandle d) {
  DirectoryRoom room;
  if (metastock::IsMetaStockDirectory(d)) {
    room.securities = metastock::CountSecurities(d);
    room.canTakeOneMore = metastock::CanTakeOneMore(d);
  }
  return room;
}

std::string RefusalIn(DirectoryHandle d) {
  if (metastock::IsMetaStockDirectory(d)) return metastock::Refusal(d);
  if (tt::IsTtDirectory(d)) return tt::Refusal(d);
  return std::string();
}

std::string MayHoldUnlisted(DirectoryHandle d) {
  return metastock::IsMetaStockDirectory(d) ? metastock::MayHoldUnlisted(d) : std::string();
}

std::string DataFileNameOf(const SecurityEntry& e) {
  return e.fileNumber > metastock::kMaxSecurities ? metastock::MwdFileName(e.fileNumber)
                                                  : metastock::DataFileName(e.fileNumber);
}

}  // namespace io
