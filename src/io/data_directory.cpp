#include "io/data_directory.h"

#include "io/extended_masters_layout.h"
#include "io/metastock.h"
#include "io/metastock_layout.h"

namespace io {

namespace {
bool MetaStockSelected() { return gDriver.OpenDirectory == metastock::OpenDirectory; }
}  // namespace

DirectoryHandle OpenDataDirectory(const char* path, OpenStatus& status, const LockWait& wait) {
  if (MetaStockSelected()) return metastock::OpenDirectoryWithStatus(path, status, wait);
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

std::string DataFileNameOf(const SecurityEntry& e) {
  return e.fileNumber > metastock::kMaxSecurities ? metastock::MwdFileName(e.fileNumber)
                                                  : metastock::DataFileName(e.fileNumber);
}

}  // namespace io
