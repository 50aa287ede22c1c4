/*
 * Keeps one program-wide list of ticker texts, fills it from the data directories through the
 * caller's filter and from TICKER.IN, and gives it out as joined batches or as a file. The texts
 * lie in pool blocks and the entries are pointers into them, so both are dropped together. A list
 * has to be created before tickers are added; LoadTickerList does so itself, and MergeTickerFile
 * comes after it because it looks for duplicates among what is loaded. The capture name functions
 * at the end stand apart and use none of this state.
 */
#include "download/ticker_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/view.h"
#include "io/data_directory.h"
#include "platform/dos.h"
#include "platform/file_streams.h"
#include "platform/text.h"

namespace download {

using namespace msg;

namespace {

constexpr size_t kPoolBlock = 8177;
// Store stops shrinking a refused block before its size would fall to this or below.
constexpr size_t kPoolMinimum = 512;
constexpr size_t kSignificant = 14;
// A longer line is read as several entries: 100 characters give one of 79 and one of 21.
constexpr size_t kListPiece = 79;

// The bytes are held by pointer, so they stay where they are when the vector of blocks grows, and
// the entries into them remain valid.
struct PoolBlock {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
  size_t used = 0;
};

// The program-wide list: pointers into the pool blocks.
struct TickerState {
  bool exists = false;
  int capacity = 0;
  std::vector<const char*> entries;
  std::vector<PoolBlock> pool;
  bool fullSaid = false;
  std::string batch;
};
TickerState gList;

// Copies the text and its closing NUL into the last block, or into a new one when it would not fit
// with a byte to spare. Null when no block could be had; the pool is then unchanged.
const char* Store(const std::string& text) {
  size_t need = text.size() + 1;
  if (gList.pool.empty() || gList.pool.back().used + need >= gList.pool.back().capacity) {
    size_t size = std::max(kPoolBlock, need + 1);
    PoolBlock block;
    for (;;) {
      block.bytes.reset(new (std::nothrow) char[size]);
      // A refused size is cut by a third and tried again (8177, 5451, 3634 and so on down to 717
      // for a short text), but never below what this text needs.
      if (block.bytes || size * 2 / 3 <= kPoolMinimum || size * 2 / 3 < need + 1) break;
      size = size * 2 / 3;
    }
    if (!block.bytes) return nullptr;
    block.capacity = size;
    gList.pool.push_back(std::move(block));
  }
  PoolBlock& b = gList.pool.back();
  char* at = b.bytes.get() + b.used;
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  b.used += need;
  return at;
}

// Both run on to `limit` characters: equal there, or one ends and the
// other has only blanks up to the limit.
bool SameTicker(const char* entry, const std::string& text, size_t limit) {
  for (size_t i = 0; i < limit; ++i) {
    char a = entry[i];
    char b = i < text.size() ? text[i] : '\0';
    if (a == '\0' || b == '\0') {
      const char* rest = a == '\0' ? nullptr : entry + i;
      // One side has ended: what the other still holds before the limit must be blanks. "IBM"
      // equals "IBM  " but not "IBMX".
      if (rest) {
        for (size_t k = i; k < limit && entry[k]; ++k)
          if (entry[k] != ' ') return false;
      } else {
        for (size_t k = i; k < limit && k < text.size(); ++k)
          if (text[k] != ' ') return false;
      }
      return true;
    }
    if (a != b) return false;
  }
  return true;
}

void ErrorBox(const std::string& text) { core::View().ErrorPopup(text); }

// Falls back to the name as given, so that opening it reports the error or creates the file.
std::string FindInCurrent(const std::string& name) {
  std::string found = dos::FindExisting("", name);
  return found.empty() ? name : found;
}

}  // namespace

void CreateTickerList(int capacity) {
  DropTickerList();
  try {
    // Without this memory no list exists, and AddTicker then refuses whatever it is given.
    gList.entries.reserve(size_t(capacity) + 1);
  } catch (const std::bad_alloc&) {
    ErrorBox("Not enough memory to load all tickers");
    return;
  }
  gList.capacity = capacity;
  gList.exists = true;
}

bool AddTicker(const std::string& text) {
  if (!gList.exists) return false;
  if (int(gList.entries.size()) >= gList.capacity) {
    if (!gList.fullSaid) core::ConsolePrint(core::MessageText(kMsgTickerListFull), gList.capacity, text);
    gList.fullSaid = true;
    return false;
  }
  const char* stored = Store(text);
  if (!stored) {
    // Memory ran out before the capacity did, so the message gives the count reached. The flag is
    // shared with the refusal above: one message a list, whichever comes first.
    if (!gList.fullSaid) core::ConsolePrint(core::MessageText(kMsgTickerListFull), TickerCount(), text);
    gList.fullSaid = true;
    return false;
  }
  gList.entries.push_back(stored);
  return true;
}

int FindTicker(const std::string& text) {
  for (size_t i = 0; i < gList.entries.size(); ++i) {
    const char* e = gList.entries[i];
    if (e[0] == '\0') continue;
    const char* bar = std::strchr(e, '|');
    // The entry decides how much is compared: "ABC|X" is compared over 3 characters, an entry
    // without a bar over 14.
    size_t limit = bar ? size_t(bar - e) : kSignificant;
    if (SameTicker(e, text, limit)) return int(i);
  }
  return -1;
}

int TickerCount() { return int(gList.entries.size()); }

std::string TickerAt(int index) {
  if (index < 0 || index >= TickerCount()) return std::string();
  return gList.entries[size_t(index)];
}

// Pointers taken from the entries are dead after this. Clearing fullSaid lets the next list report
// being full again.
void DropTickerList() {
  gList.entries.clear();
  gList.entries.shrink_to_fit();
  gList.pool.clear();
  gList.exists = false;
  gList.capacity = 0;
  gList.fullSaid = false;
}

// The caller starts next at 0 and passes it back unchanged: with five tickers and n = 3 it goes 0,
// 3, 5, and then the end is reported. n must be at least 1, or next does not move.
std::optional<std::string> NextBatch(int n, int& next, const std::string& separator) {
  if (next >= TickerCount()) return std::nullopt;
  std::string& batch = gList.batch;
  batch.clear();
  for (int taken = 0; taken < n && next < TickerCount(); ++taken) {
    std::string ticker = gList.entries[size_t(next)];
    std::string add = (taken > 0 ? separator : std::string()) + ticker;
    // The batch text holds 511 characters; a ticker that would pass them
    // waits for the next batch (a batch always takes at least one).
    if (taken > 0 && batch.size() + add.size() >= kBatchTextSize) break;
    // Only the first ticker of a batch can be this long here; it is cut rather than refused, since
    // otherwise next would stay on it for good.
    if (add.size() >= kBatchTextSize) add.resize(kBatchTextSize - 1);
    batch += add;
    ++next;
  }
  return batch;
}

// Replaces whatever list there was. A directory that does not open is reported and passed over,
// and the others are still read.
void LoadTickerList(const TickerFilter& filter) {
  std::unique_ptr<core::ProgressBox> box = core::View().OpenProgressBox("Please wait while Ticker List is loaded...");
  CreateTickerList(kTickerCapacity);
  core::Config& cfg = core::gConfig;
  for (int i = 0; i < core::kMaxDataDirs; ++i) {
    const char* dir = cfg.dataDir[i];
    if (dir[0] == '\0') continue;
    if (box) box->Progress(core::SafeSprintf("Loading %d %s", i, std::string(dir)));
    // Only listed: an update that holds the directory does not keep the
    // download waiting.
    const io::DataFamily& family = io::SelectedFamily();
    io::DirectoryHandle d = family.OpenDataDirectoryToRead(dir);
    if (!d) {
      ErrorBox(core::SafeSprintf("Directory '%s' not found.\n", std::string(dir)));
      continue;
    }
    io::SecurityEntry e;
    while (family.NextSecurity(d, e) == 1) {
      std::optional<std::string> t = filter(e);
      if (t) AddTicker(*t);
    }
    family.CloseDirectory(d);
  }
}

std::optional<SymbolList> ReadSymbolList(const std::string& path) {
  platform::FileReader f;
  if (!f.Open(FindInCurrent(path))) {
    // Not there is the usual case; there and unreadable would change what
    // is asked for without a word.
    if (f.error() != ENOENT && f.error() != ENOTDIR)
      core::ConsolePrint(core::MessageText(kMsgListUnreadable), path, dos::ErrorText(f.error()));
    return std::nullopt;
  }
  SymbolList list;
  std::string piece;
  bool ended = false;
  for (;;) {
    piece.clear();
    int c = 0;
    while (piece.size() < kListPiece) {
      c = f.Get();
      // Ctrl-Z ends the text as the end of the file does.
      if (c < 0 || c == 0x1A) {
        ended = true;
        break;
      }
      if (c == '\n') break;
      piece.push_back(char(c));
    }
    // The piece of a line before a read error is no ticker.
    if (f.failed()) piece.clear();
    // Takes off the CR of a CR LF ending too; leading blanks stay.
    piece = platform::Trimmed(piece, platform::Trim::kBlanksAndControls, platform::Ends::kEnd);
    if (piece.empty()) {
      if (ended) break;
      continue;
    }
    // Tested after blank lines are skipped, so the message comes for a 2000th ticker and not for
    // empty lines behind the 1999th.
    if (int(list.size()) == kSymbolListMax) {
      // The rest of the file would be dropped in silence.
      core::ConsoleWrite("Too many tickers in TICKER.IN or NOQUOTE.SYM\n");
      break;
    }
    piece = platform::UpperCase(piece, platform::Letters::kLocale);
    list.push_back(piece);
    // A last line without a line feed has been stored by now.
    if (ended) break;
  }
  if (f.failed()) core::ConsolePrint(core::MessageText(kMsgListCutShort), path, dos::ErrorText(f.error()));
  return list;
}

void MergeTickerFile() {
  std::optional<SymbolList> extra = ReadSymbolList("TICKER.IN");
  if (!extra) return;
  // Each ticker added is seen by the next search, so one listed twice in the file goes in once.
  for (const std::string& t : *extra)
    if (FindTicker(t) == -1) AddTicker(t);
}

std::string TickerFileName(const std::string& serviceName) {
  // "CP" gives TICKERS.CP; an empty name gives "TICKERS." with nothing behind the dot.
  std::string ext = serviceName;
  while (ext.size() < 3) ext.push_back(' ');
  // As an 8.3 file system stores it: TICKERS.GENIE is TICKERS.GEN.
  if (ext.size() > 3) ext.resize(3);
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return "TICKERS." + ext;
}

bool WriteTickerFile(const std::string& serviceName) {
  std::string name = FindInCurrent(TickerFileName(serviceName));
  platform::FileWriter f;
  if (f.Open(name, platform::FileWriter::How::kReplace)) {
    for (const char* e : gList.entries) {
      f.Write(std::string_view(e));
      f.Write("\r\n");
    }
    // The results of the single writes are not looked at; success is what Close reports.
    if (f.Close()) return true;
  }
  core::ConsolePrint(core::MessageText(kMsgTickerFileUnwritten), name, dos::ErrorText(f.error() != 0 ? f.error() : EIO));
  return false;
}

bool NeedsGeneratedName(const std::string& captureName) {
  if (captureName.find_first_not_of(' ') == std::string::npos) return true;
  std::string file = dos::FileNamePart(captureName);
  if (file.empty()) return true;
  // A pattern names no one file to write; a directory holds the new one.
  if (file.find_first_of("*?") != std::string::npos) return true;
  if (dos::StatFile(captureName).isDirectory) return true;
  // 991231 and 1240131 count as generated names and are replaced by today's, whatever their
  // extension.
  std::string base = dos::BaseName(captureName);
  // Six digits up to 1999, seven from 2000 on: an earlier generated name.
  return (base.size() == 6 || base.size() == 7) && base.find_first_not_of("0123456789") == std::string::npos;
}

std::string GeneratedCaptureName(const std::string& captureName, const std::string& serviceName) {
  std::string dir = dos::DirectoryPart(captureName);
  // For a directory the directory part would be its parent, so the whole name is taken as the
  // prefix instead.
  if (!dos::FileNamePart(captureName).empty() && dos::StatFile(captureName).isDirectory)
    dir = dos::JoinPath(captureName, "");
  dos::DateTime now = dos::Now();
  // 31 January 2024 with service GENIE gives 1240131.GEN.
  std::string name = core::SafeSprintf("%02d%02d%02d.%.3s", now.year - 1900, now.month, now.day, serviceName);
  return dir + name;
}

}  // namespace download
