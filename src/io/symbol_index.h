// The symbol index "QRVSYM1.IX" + "QRVSYM1.DB": for each daily security
// the directory slot and locator where the update run finds it again, and
// the statistics it keeps from day to day. Both files are read whole when
// the index opens and kept in memory, so a lookup reads no file and costs
// constant time; every change reaches the files at once.
//
// Lookups give the answers of a linear search over the entries in file
// order (the first entry whose symbol matches). Entries and records are
// written in an order that a crash at any point cannot turn into entries
// and records that disagree: a new symbol's record (already initialised)
// first, then its entry, then the header's count. A build writes all new
// symbols of a directory that way at once (their records, their entries,
// the count): three writes a directory, not three a security.
//
// A record's locator is the one the family's listing gave. In MetaStock it
// tells the two master files apart: a MASTER security's is the byte offset
// of its record in MASTER (below 2^21), an XMASTER security's is
// metastock::kXmasterLocator (2^30) plus the offset of its record in
// XMASTER. The layout of both files is unchanged, so an index written
// before XMASTER securities were read holds MASTER offsets only, read as
// they always were; the next build adds the XMASTER securities it lacks.
// A locator is only a hint: one that names another record is searched
// past.
//
// Symbols of more than 8 characters do not fit the 9-byte symbol fields
// and are never indexed: FindSymbol does not find them and AddSymbol
// declines them (the update run looks such symbols up in the directories
// themselves), so two securities whose symbols share their first 8
// characters never share an entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/file.h"
#include "io/format_driver.h"
#include "io/symbol_index_layout.h"

namespace io {

// True when the symbol can have an entry (1 to 8 characters).
bool SymbolFitsIndex(const char* symbol);

// Symbol field = the symbol; lowestLow = 9999999.0; everything else 0.
void InitSymbolRecord(SymbolRecord& record, const char* symbol);
// The text of a record's symbol field.
std::string SymbolRecordText(const SymbolRecord& record);

class SymbolIndex {
 public:
  SymbolIndex() = default;
  SymbolIndex(const SymbolIndex&) = delete;
  SymbolIndex& operator=(const SymbolIndex&) = delete;

  // Opens (creating each file that does not exist) the two files in `dir`
  // ("" = the current directory). 0 when both are open, 1 when the index
  // was open already, -1 when a file can neither be opened nor created
  // (an existing file is never replaced, and a file this call created is
  // removed again; Error() gives the system's reason).
  int Open(const std::string& dir = std::string());
  void Close();
  // True when the last Open created a file of the index.
  bool CreatedAtOpen() const;
  // Closes, and removes the files the last Open created.
  void RemoveCreated();
  // The system's reason for the last failed Open or write (0 none).
  int Error() const { return error_; }
  bool IsOpen() const { return index_.IsOpen() && records_.IsOpen(); }

  // The table of a build: the number of entries now loaded, or 0 (and the
  // "Error building symbol index" line) when the index file holds fewer
  // entries than its header counts.
  int Load();
  void FreeTable() { tableCount_ = 0; }
  int TableCount() const { return tableCount_; }

  // 1 and the record when the symbol's first entry names a record of the
  // same symbol; 0 otherwise (when they disagree, after the two "INDEX FILE
  // ERROR" lines and a pause of up to 90 ticks). Either way the record that
  // StoreSymbolRecord writes is then the one found, or none.
  int Find(const char* symbol, SymbolRecord& record);

  // Adds an entry and reserves its record. 0 when added (the record is the
  // one StoreSymbolRecord writes next), 1 when the symbol is not indexed
  // (too long, or the index is full; nothing written), -1 when a write
  // failed: the files still agree, and the caller ends the program.
  [[nodiscard]] int Add(const char* symbol);
  // Stores the record found or reserved last: 0 when stored, 1 when there
  // is none (nothing stored). The statistics reach QRVSYM1.DB in one write
  // by Flush (and Close), not one write a security: a daily run stores
  // thousands. A run that dies before leaves the older statistics, which
  // the next run takes as files changed since (read whole, statistics
  // afresh), never as wrong figures.
  [[nodiscard]] int Store(const SymbolRecord& record);
  // Which record Store writes, taken and given back: a security completed
  // after others were looked up stores its record where it belongs.
  int64_t Selected() const { return current_; }
  void Select(int64_t selected) { current_ = selected; }
  // Writes the stored records. 0, or -1 when the write failed: the caller
  // ends the program.
  [[nodiscard]] int Flush();

  // Lists every directory (slot order) and indexes each daily security
  // whose symbol is not found yet, under its slot and locator, with the
  // build's three console messages. 0, or -1 when a write failed.
  [[nodiscard]] int Build(const DirectoryHandle* directories, int count);

  int16_t Count() const { return header_.count; }

 private:
  // An entry as the lookups need it: its symbol's key (its characters in
  // one word, zero bytes above them; 0 for a symbol field no lookup can
  // match: an empty one, or 9 characters without their zero), and its
  // record number.
  struct Entry {
    uint64_t key = 0;
    int16_t record = 0;
  };
  // The open-addressing table over the entries: a key and the index of the
  // first entry holding it; key 0 marks a free slot. At most half full.
  struct Slot {
    uint64_t key = 0;
    int32_t entry = -1;
  };
  // The entry index for the key, or -1.
  int32_t Lookup(uint64_t key) const;
  // Adds entry `k` unless an earlier entry holds its key (the first wins).
  void Insert(size_t k);
  void Place(size_t k);  // Insert into a table with room
  void Rehash(size_t slots);
  bool ReadAll();
  int WriteFailed();  // notes the reason; -1

  // Entries added in memory and not yet written: Reserve adds one (its
  // record, its entry, the count; 1 when the index is full), WriteReserved
  // writes all since the mark in the order of the header comment, or, when
  // a write fails, takes them back out of memory (-1).
  struct Reserved {
    size_t entries = 0;
    size_t recordBytes = 0;
    int16_t count = 0;
  };
  Reserved Mark() const { return Reserved{entries_.size(), db_.size(), header_.count}; }
  int Reserve(const SymbolRecord& record);
  int WriteReserved(const Reserved& from);
  bool ReadRecordAt(int64_t offset, SymbolRecord& record) const;
  // Find without the record: 1 when the symbol's first entry names a
  // record holding it, 0 when there is no entry or they disagree (after
  // Find's lines and pause), -1 when the symbol is never indexed. `offset`
  // is the entry's record (-1 without an entry), readable or not.
  int Locate(const char* symbol, int64_t& offset);

  File index_;
  File records_;
  symindex::IndexHeader header_;
  std::vector<Entry> entries_;  // as in the file, at most count
  std::vector<Slot> table_;     // a power of two in size
  size_t keyed_ = 0;            // slots in use
  std::vector<uint8_t> db_;     // QRVSYM1.DB as on disk
  int tableCount_ = 0;
  int64_t current_ = -1;  // byte offset of the record Store writes; -1: none
  int64_t dirtyFirst_ = 0;  // bytes of db_ stored since the last flush
  int64_t dirtyEnd_ = 0;
  std::vector<std::string> created_;  // paths the last Open created
  int error_ = 0;
};

// The program-wide index and what the update run does with it.
SymbolIndex& TheSymbolIndex();
int OpenSymbolIndex();
void CloseSymbolIndex();
int LoadSymbolIndex();
void FreeSymbolTable();
int FindSymbol(const char* symbol, SymbolRecord& record);
[[nodiscard]] int AddSymbol(const char* symbol);
[[nodiscard]] int StoreSymbolRecord(const SymbolRecord& record);
// SymbolIndex::Selected and Select of the program-wide index.
int64_t SelectedSymbolRecord();
void SelectSymbolRecord(int64_t selected);
[[nodiscard]] int FlushSymbolRecords();
// The system's reason the index could not be opened or written.
int SymbolIndexError();
// Closes the index; one this run created and added nothing to is removed.
void DiscardNewSymbolIndex();
[[nodiscard]] int BuildSymbolIndex(const DirectoryHandle* directories, int count);

}  // namespace io
