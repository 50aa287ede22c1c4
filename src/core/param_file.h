// The parameter-file reader and writer: text files of "KEYWORD = value"
// lines described by a KeywordTable ("qrv.cnf", "ticker.cnf", ".FMT").
//
// The table says where each value lives; the reader converts values
// straight into those variables and the writer prints them back in table
// order. Text values are cut to their cell, except paths (entries marked
// whole), which are stored whole or refused; numbers too large for their
// variable are refused; nothing is ever written past a target.
#pragma once

#include <cstdint>
#include <string>

namespace core {

struct KeywordEntry {
  const char* name;    // nullptr ends a table; compared case-blind (ASCII)
  const char* format;  // "%d" (16-bit signed) or "%s" (one word)
  void* target;        // scalar variable, or the first element of a list
  uint8_t count;         // 0 or 1 scalar, 2 or more list
  uint16_t elementSize;  // bytes per list element; 0 for scalars
  uint16_t capacity;     // bytes of a text scalar's cell, NUL included
  bool whole = false;    // a text (a path) that is refused rather than cut
};

// Receives a message format with one text argument (keyword or token).
using MessageSink = void (*)(const char* format, const char* argument);
// Receives one composed sentence naming the file and the line, for a line
// whose value was refused or a list that was never closed. Such faults
// would change what the file means, so a caller may want them said even
// where the other messages are not.
using FaultSink = void (*)(const std::string& text);

// How a file's lines are read and written. ".FMT" files and ticker.cnf
// keep the grammar they have always had (kWords): a value is one word.
// qrv.cnf (kSettings) is the user's own file, edited by hand as well as by
// the setup forms:
//  - a line whose first character other than a blank or tab is ";" or "#"
//    is a comment: neither used nor said;
//  - a line whose keyword is not in the table is said with the file and the
//    line (through `faults`), and so is a number that cannot be read;
//  - a text value is the rest of its line without the blanks around it, so
//    it may hold blanks and "=" (what an earlier writer wrote reads the
//    same);
//  - a list value may be written in double quotes, to hold blanks, commas,
//    "=" or parentheses (a double quote inside is written twice); an
//    unquoted one ends at a blank or a comma as before;
//  - the writer keeps every line it does not own (comments, keys it does
//    not know, blank lines) where it stood, writes each key it owns in
//    place of its old line and appends the keys the file did not hold.
enum class Grammar { kWords, kSettings };

// Both find an existing file whatever the case of its name, and go through
// the platform Env.
// 1 after reading, -1 with errno when the file cannot be opened (nothing
// changed), 0 with errno when a read error cut it short (the lines before
// it are taken). A file that is there but cannot be read (no permission, a
// folder), and a read error part-way, are said through `faults`, or on the
// run console when there is no sink; a missing file is not.
// Lines are read whole. A list opened with "(" runs on over later lines up
// to its ")", or up to a line that begins with a keyword of the table and
// "=" (a fault: the list was not closed), or to the end of the file. A line
// longer than any setting, whose keyword is unknown or a text that is not
// a path, is refused as a fault rather than cut.
int ReadParameterFile(const std::string& fileName, const KeywordEntry* table,
                      MessageSink sink = nullptr, FaultSink faults = nullptr,
                      Grammar grammar = Grammar::kWords);
// Rewrites the file from the table's variables. Creates it readable by its
// owner only and replaces it in one step; when it cannot be written the
// old file stays as it was, no temporary file is left, and the reason is
// said through `faults` or, without a sink, in an error box. True when the
// new file is in place. With kSettings the old file's other lines are kept
// (see Grammar): an old file that is there but cannot be read whole is not
// replaced, since its lines would be lost.
bool WriteParameterFile(const std::string& fileName, const KeywordEntry* table, FaultSink faults = nullptr,
                        Grammar grammar = Grammar::kWords);
// The first entry whose name equals the token ignoring ASCII case.
const KeywordEntry* FindKeyword(const KeywordEntry* table, const std::string& token);

}  // namespace core
