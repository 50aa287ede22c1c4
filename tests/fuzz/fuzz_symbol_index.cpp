// The symbol index: the input's first part is QRVSYM1.IX, the second
// QRVSYM1.DB. Opened and loaded as an update run does, every symbol the
// entries name is looked up (a hit stores its record back), a new symbol is
// added, and the index is opened again and checked against itself.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "io/symbol_index.h"

namespace {

// The symbols the entries of an index file name, as a reader of the
// layout would take them.
std::vector<std::string> EntrySymbols(const std::string& ix) {
  std::vector<std::string> symbols = {"IBM", "NEWSEC", ""};
  for (size_t at = io::symindex::kIndexHeaderSize; at + io::symindex::kEntrySize <= ix.size() && symbols.size() < 200;
       at += io::symindex::kEntrySize) {
    std::string field = ix.substr(at, io::symindex::kSymbolFieldSize);
    symbols.push_back(field.substr(0, field.find('\0')));
  }
  return symbols;
}

void UseIndex(const std::vector<std::string>& symbols, bool add) {
  io::SymbolIndex index;
  if (index.Open() < 0) return;
  index.Load();
  for (const std::string& s : symbols) {
    io::SymbolRecord record;
    if (index.Find(s.c_str(), record) == 1) {
      record.averageCount = int16_t(record.averageCount + 1);
      (void)index.Store(record);
    }
  }
  if (add && index.Add("NEWSEC") == 0) {
    io::SymbolRecord record;
    io::InitSymbolRecord(record, "NEWSEC");
    (void)index.Store(record);
  }
  index.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();

  std::vector<std::string> parts = qrvfuzz::SplitFiles(data, size, 2);
  workspace.Write(io::symindex::kIndexFileName, parts[0]);
  if (parts.size() > 1) workspace.Write(io::symindex::kRecordFileName, parts[1]);
  std::vector<std::string> symbols = EntrySymbols(parts[0]);
  UseIndex(symbols, true);
  UseIndex(symbols, false);

  qrvfuzz::ResetProgramState();
  return 0;
}
