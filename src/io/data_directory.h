// What the data-file layer says about an opened data directory, whatever
// its family: the message numbers of its console lines, and the data-file
// name the directory summary shows. What a family itself tells of one of
// its directories (opening with a status, notes, room, refusals) is its
// DataFamily (format_driver.h).
#pragma once

#include <string>

#include "io/format_driver.h"

namespace io {

// The data file of a listed or described security as the directory
// summary shows it: F12.DAT, F300.MWD (XMASTER securities), F0.DAT in CP
// and TT.
std::string DataFileNameOf(const SecurityEntry& e);

}  // namespace io
