// Applying the converted quote file: each line becomes a record and a
// symbol, consecutive lines of one symbol form a group, and each group's
// security is found through the symbol index, by a search of the open
// directories, or created after asking the user; the security update then
// merges the group (security_update.h).
#pragma once

#include <string>

#include "io/format_driver.h"

namespace update {

// Every file the name matches (directory part and DOS wildcards allowed).
// 0, or -1 when a matching file could not be opened.
int ApplyConvertedQuotes(const std::string& name);

// A line's record and symbol through the line format of the run (or the
// user's format file). True when both were found.
bool ReadQuoteLine(const std::string& line, io::QuoteRecord& record, std::string& symbol);

// The symbol a file's name gives: the base name of a ".PRN" file, or what
// the user types (up to 15 characters, upper case); false for none.
bool SymbolFromFileName(const std::string& fileName, std::string& symbol);

// Opens the group's security (found or created) into gUpdate; false when
// the group is skipped.
bool FindSecurity(const std::string& symbol, const io::QuoteRecord& record);

// Asks where a new security goes; true with gUpdate.entry prepared and the
// chosen slot in `slot`.
bool AskForNewSecurity(const std::string& symbol, const io::QuoteRecord& record, int& slot);

}  // namespace update
