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

// Both find an existing file whatever the case of its name.
// 1 after reading, -1 when the file cannot be opened (nothing changed).
// Lines are read whole. A list opened with "(" runs on over later lines up
// to its ")", or up to a line that begins with a keyword of the table and
// "=" (a fault: the list was not closed), or to the end of the file.
int ReadParameterFile(const std::string& fileName, const KeywordEntry* table,
                      MessageSink sink = nullptr, FaultSink faults = nullptr);
// Rewrites the file from the table's variables. Creates it with mode 0600
// and replaces it atomically; when it cannot be written nothing changes.
void WriteParameterFile(const std::string& fileName, const KeywordEntry* table);
// The first entry whose name equals the token ignoring ASCII case.
const KeywordEntry* FindKeyword(const KeywordEntry* table, const std::string& token);

}  // namespace core
