// The parameter-file reader and writer: text files of "KEYWORD = value"
// lines described by a KeywordTable ("qrv.cnf", "ticker.cnf", ".FMT").
//
// The table says where each value lives; the reader converts values
// straight into those variables and the writer prints them back in table
// order. Text values are cut to their cell; nothing is ever written past
// a target.
#pragma once

#include <cstdint>
#include <string>

namespace core {

struct KeywordEntry {
  const char* name;    // nullptr ends a table; compared case-blind (ASCII)
  const char* format;  // "%d" (16-bit signed) or "%s" (one word)
  void* target;        // scalar variable, or the first element of a list
  uint8_t count;       // 0 or 1 scalar, 2 or more list
  uint8_t elementSize; // bytes per list element; 0 for scalars
  uint16_t capacity;   // bytes of a text scalar's cell, NUL included
};

// Receives a message format with one text argument (keyword or token).
using MessageSink = void (*)(const char* format, const char* argument);

// Both find an existing file whatever the case of its name.
// 1 after reading, -1 when the file cannot be opened (nothing changed).
int ReadParameterFile(const std::string& fileName, const KeywordEntry* table,
                      MessageSink sink = nullptr);
// Rewrites the file from the table's variables. Creates it with mode 0600
// and replaces it atomically; when it cannot be written nothing changes.
void WriteParameterFile(const std::string& fileName, const KeywordEntry* table);
// The first entry whose name equals the token ignoring ASCII case.
const KeywordEntry* FindKeyword(const KeywordEntry* table, const std::string& token);

}  // namespace core
