// The directory summary: the securities of one data directory as a table
// (name, symbol, first and last date, data file, period, fields), read
// through the format driver so that it serves every data format. In a
// terminal the table is a full-screen pick list; without a screen its lines
// go to standard output, so that a script can read them. The list grows
// with the directory; it has no limit of its own.
#pragma once

#include <string>
#include <vector>

namespace io {

// ShowDirectorySummary: the directory could not be opened (a console line
// said which and why).
constexpr int kSummaryUnusable = -2;

// Why `path` could not be opened as a data directory of the selected
// family, in words for "(...)": not there, not a folder, no MASTER file in
// a MetaStock folder, or the system's reason `err` (errno after the open;
// 0 when it gave none).
std::string WhyNoDataDirectory(const std::string& path, int err);

// The directory an argument names: entry n of DATA_DIR (counted from 1)
// when the argument is a number n from 1 to 50, else the argument itself.
std::string SummaryDirectory(const std::string& argument);

// The table's three heading lines and one line per security of the open
// directory at `path`, through the selected driver. False, with no lines,
// when the directory cannot be opened (or is no directory at all).
bool DirectorySummaryLines(const std::string& path, std::vector<std::string>& lines);

// Shows the summary of the argument's directory. Returns the number of the
// line chosen, -1 when the user leaves without choosing (and always
// without a screen), or kSummaryUnusable.
int ShowDirectorySummary(const std::string& argument);

}  // namespace io
