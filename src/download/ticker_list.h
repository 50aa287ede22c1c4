// The tickers a download asks for: the daily securities of the data
// directories (translated to the service's symbols, minus "NOQUOTE.SYM"),
// plus "TICKER.IN"; written out as "TICKERS.<service>"; and the name of
// the capture file when the configuration asks for a generated one.
//
// One list at a time, program-wide, with room for kTickerCapacity texts
// kept in a few pool blocks. A ticker beyond the capacity is refused and
// said so once on the run console.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "io/format_driver.h"

namespace download {

constexpr int kTickerCapacity = 10200;
constexpr size_t kBatchTextSize = 512;
constexpr int kSymbolListMax = 1999;

void CreateTickerList(int capacity = kTickerCapacity);
// False when the ticker was not stored (no list, or the list is full).
bool AddTicker(const std::string& text);
// The first entry equal to the text over its significant characters (up
// to a "|" in the entry, else 14), trailing blanks ignored; -1 if none.
int FindTicker(const std::string& text);
int TickerCount();
std::string TickerAt(int index);
void DropTickerList();
// Up to n tickers from `next` on, joined by the separator, within the
// 512-byte batch text; next moves past them. Empty optional at the end.
std::optional<std::string> NextBatch(int n, int& next, const std::string& separator);

// The ticker a security is asked for under, or none to skip it.
using TickerFilter = std::function<std::optional<std::string>(const io::SecurityEntry&)>;
// Builds the list from every configured data directory through the format
// driver (which must be selected).
void LoadTickerList(const TickerFilter& filter);

using SymbolList = std::vector<std::string>;
// The lines of a list file, upper-cased, blank ones left out, at most
// 1,999; none when the file does not exist. A file that is there but cannot
// be read gives none, and one that fails part-way the lines before the
// failure; both are said on the run console.
std::optional<SymbolList> ReadSymbolList(const std::string& path);
// Adds the tickers of "TICKER.IN" that are not in the list yet.
void MergeTickerFile();
// Writes the list to "TICKERS.%-3s" (the name cut to 8.3). The file's name.
std::string TickerFileName(const std::string& serviceName);
// False, said on the run console, when the file could not be written
// whole; the list itself is kept and the download may go on.
bool WriteTickerFile(const std::string& serviceName);

bool NeedsGeneratedName(const std::string& captureName);
// The capture name's directory and "%02d%02d%02d.%.3s" of today's date
// (year - 1900) and the service name.
std::string GeneratedCaptureName(const std::string& captureName, const std::string& serviceName);

}  // namespace download
