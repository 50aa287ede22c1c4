/*
 * Picks a security's displayed file name from its file number alone.
 */
#include "io/data_directory.h"

#include "io/extended_masters_layout.h"
#include "io/metastock_layout.h"

namespace io {

std::string DataFileNameOf(const SecurityEntry& e) {
  // A number equal to kMaxSecurities still gets the DataFileName form.
  return e.fileNumber > metastock::kMaxSecurities ? metastock::MwdFileName(e.fileNumber)
                                                  : metastock::DataFileName(e.fileNumber);
}

}  // namespace io
