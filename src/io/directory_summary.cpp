#include "io/directory_summary.h"

#include "io/data_directory.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/view.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/visible.h"

namespace io {

using namespace msg;

namespace {

constexpr int kFirstSecurityLine = 3;

std::string Cell(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 4) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string WhyNoDataDirectory(const std::string& path, int err) {
  platform::PathInfo info;
  if (!platform::CurrentEnv().Stat(path, info)) return dos::ErrorText(errno ? errno : ENOENT);
  if (info.type != platform::PathInfo::Type::kDirectory) return dos::ErrorText(ENOTDIR);
  // A family whose folders carry a file of its own says what is missing;
  // "No such file" would read as if the folder itself were missing.
  const DataFamily* family = FamilyFor(core::gConfig.dataFormat);
  if (family && (err == 0 || err == ENOENT)) {
    std::string why = family->WhyNotItsFolder(path);
    if (!why.empty()) return why;
  }
  return dos::ErrorText(err ? err : EIO);
}

std::string SummaryDirectory(const std::string& argument) {
  // Only a plain number names a configured directory; "3dstocks" is a path.
  if (AllDigits(argument)) {
    int n = std::atoi(argument.c_str());
    if (n >= 1 && n <= core::kMaxDataDirs)
      return Cell(core::gConfig.dataDir[n - 1], sizeof core::gConfig.dataDir[n - 1]);
  }
  return argument;
}

bool DirectorySummaryLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  // The CP and TT families open any path; a directory that is not there
  // must not pass for one without securities.
  if (!dos::StatFile(path).isDirectory) return false;
  // Read without the updaters' lock: a summary never waits behind a run.
  const DataFamily& family = SelectedFamily();
  DirectoryHandle d = family.OpenDataDirectoryToRead(path.c_str());
  if (!d) return false;
  // Dates after 1999 have seven digits (1261222): the date columns are
  // seven wide, their headings and rules with them.
  lines.push_back("                              Start     End          ");
  lines.push_back("COMPANY             SYMBOL    Date      Date     File     Period Fields");
  lines.push_back("----------------    ------    -------   -------  --------  ----  ------");
  SecurityEntry e;
  while (family.NextSecurity(d, e)) {
    char period = std::isprint(static_cast<unsigned char>(e.period)) ? e.period : ' ';
    // F<n>.DAT, or F<n>.MWD for a security of XMASTER (F0.DAT in CP and TT).
    std::string file = DataFileNameOf(e);
    lines.push_back(core::SafeSprintf("%-16s    %-8s  %7.0f   %7.0f  %-8s       %c    %d",
                                      Cell(e.name, sizeof e.name), Cell(e.symbol, sizeof e.symbol),
                                      double(e.firstDate), double(e.lastDate), file, period,
                                      int(e.fieldCount)));
    e = SecurityEntry{};
  }
  family.CloseDirectory(d);
  return true;
}

int ShowDirectorySummary(const std::string& argument) {
  std::string path = SummaryDirectory(argument);
  std::vector<std::string> lines;
  if (path.empty()) {
    // A number naming a DATA_DIR entry that is empty: nothing to look for.
    core::ConsoleWrite(core::FormatMessage(kMsgDirectoryNotSet, std::atoi(argument.c_str())));
    return kSummaryUnusable;
  }
  errno = 0;
  if (!DirectorySummaryLines(path, lines)) {
    int err = errno;
    core::ConsoleWrite(core::FormatMessage(kMsgCannotShowDirectory, platform::ShowControls(path), WhyNoDataDirectory(path, err)));
    return kSummaryUnusable;
  }
  int start = int(lines.size()) > kFirstSecurityLine ? kFirstSecurityLine : 0;
  return core::View().PickSummaryLine(path, lines, start);
}

}  // namespace io
