#include "convert/convert_captures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/driver.h"
#include "convert/services.h"
#include "convert/sort_records.h"
#include "convert/translation.h"
#include "convert/virtual_array.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/view.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/file_streams.h"
#include "platform/heap.h"
#include "platform/text.h"

namespace convert {

using namespace msg;

namespace {

constexpr int kKinds = 9;
constexpr int kReservedKind = 8;
constexpr int kProdigyKind = 1;
constexpr const char* kDefaultOutput = "QRVASC.PRN";

using LineHandler = bool (*)(Conversion& conv, const char* line, int length);

bool ReservedRecognise(Conversion&, const char*, int) { return false; }

struct Service {
  LineHandler recognise;
  LineHandler parse;
};

// Kinds 1 to 8 in the order a line of an unrecognised capture is offered.
const Service kServices[kKinds] = {
    {nullptr, nullptr},
    {ProdigyRecognise, ProdigyParse},
    {HqRecognise, HqParse},
    {TradelineRecognise, TradelineParse},
    {GenieTableRecognise, GenieTableParse},
    {GenieQuotesRecognise, GenieQuotesParse},
    {CompuServeRecognise, CompuServeParse},
    {TickerTableRecognise, TickerTableParse},
    {ReservedRecognise, ReservedRecognise},
};

// What one call of ConvertCaptures holds while it runs.
struct Run {
  explicit Run(core::RunContext& context) : conv(context, table) {}

  // The quote table the parsers' quotes go to, and the conversion they
  // are handed.
  QuoteTable table;
  Conversion conv;
  int sortComparisons = 0;
  // The console and status windows; none when nobody would see them.
  std::unique_ptr<core::ConversionScreen> screen;
  // The converted file, opened before any capture is read (so that one
  // that cannot be written is known at once) but neither emptied nor
  // added to until there is something to write: a conversion that converts
  // nothing leaves the earlier file as it was.
  std::unique_ptr<platform::OpenFile> pending;
  bool createdOutput = false;  // there was no such file before
  int writeError = 0;          // why the converted file could not be readied
  platform::FileWriter out;
  std::string kindNames[kKinds];
  int lastKind = 0;
  std::string lastCapture;  // the last capture that was read
  bool limitsReached = false;
};

// The error pop-up; without a screen its text goes to standard error.
void Popup(const std::string& text) { core::View().ErrorPopup(text); }

// Without a terminal nobody would see the windows: the console lines go to
// standard output all the same, and the status window's counts are not
// drawn at all (every twentieth quote would draw one).
void OpenWindows(Run& c) {
  c.screen = core::View().OpenConversionScreen(core::MessageText(kMsgConversionTitle));
  c.table.SetStatusWindow(c.screen.get());
}

void CloseWindows(Run& c) {
  c.table.SetStatusWindow(nullptr);
  c.screen.reset();
}

void ShowInStatus(Run& c, int row, const std::string& text) {
  if (c.screen) c.screen->StatusRow(row, text);
}

// Files this program writes or reads as its own, which no service's screen
// fills: a pattern such as *.CIS or *.* that matches them must not take
// them for captures (the ticker list of every download is TICKERS.CIS).
bool IsProgramFile(const std::string& fileName) {
  std::string name = platform::UpperCase(fileName);
  // A settings file being saved beside the old one, left by a stop.
  size_t tmp = name.rfind(".TMP");
  if (tmp != std::string::npos && tmp + 4 < name.size() &&
      name.find_first_not_of("0123456789", tmp + 4) == std::string::npos)
    name.resize(tmp);
  static const char* const kNames[] = {kDefaultOutput, "QRV.RPT",    "QRVSYM1.IX", "QRVSYM1.DB",
                                       "NOQUOTE.SYM",  "QRV.CNF",    "TICKER.CNF", "TICKER.IN",
                                       "CONNECT.LOG",  "QRV.HLP",    "QRV.HTML",   "QRV.HTML.NEW"};
  for (const char* each : kNames)
    if (name == each) return true;
  if (name.rfind("TICKERS.", 0) == 0) return true;
  size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return extension == ".SCR" || extension == ".XLT" || extension == ".FMT";
}

void ConvertFile(Run& c, const std::string& path, const std::string& shownName) {
  int kind = 0;
  Conversion& conv = c.conv;
  int before = c.table.Count();
  BeginCapture(conv, shownName);
  if (!OpenCaptureFile(conv.capture, path)) {
    // The other captures are still converted and written: one that could
    // not be read is no "last capture" whose kind would stop the writing.
    int err = errno;
    Popup(core::FormatMessage(kMsgCaptureCannotOpen, shownName, dos::ErrorText(err)));
    conv.status = -1;
    return;
  }
  c.lastKind = 0;
  // The date of the file that was opened, from the same open file.
  int64_t modifiedNs = CaptureModifiedNs(conv.capture);
  dos::DateTime date = dos::FromTime(std::time_t(modifiedNs / 1000000000));
  conv.fileMonth = date.month;
  conv.fileDay = date.day;
  core::ConsolePrint(core::MessageText(kMsgReading), shownName);

  std::string line;
  while (ReadCaptureLine(conv.capture, line, kMaxCaptureLine)) {
    if (line.empty()) continue;  // NUL bytes and nothing else before the end
    const char* text = line.c_str();
    int length = int(line.size());
    if (kind == 0) {
      for (int k = 1; k < kKinds; ++k) {
        if (kServices[k].recognise(conv, text, length)) {
          kind = k;
          ShowInStatus(c, 0, core::FormatMessage(kMsgRecognised, c.kindNames[k]));
          break;
        }
      }
    } else if (!kServices[kind].parse(conv, text, length) && kind == kProdigyKind) {
      IndicatorParse(conv, text, length);
    }
    if (c.table.Count() >= kQuoteTableCapacity || c.table.Failed()) {
      core::ConsolePrint(core::MessageText(kMsgTableFull), c.table.Count(), shownName);
      core::ConsolePrint(core::MessageText(kMsgTableFullAdvice));
      CloseCaptureFile(conv.capture);
      c.limitsReached = true;
      return;
    }
  }
  // A capture that stopped at a failed read lost the quotes after it: the
  // run must not pass for a good one. What was read is still written.
  int readError = CaptureReadError(conv.capture);
  CloseCaptureFile(conv.capture);
  if (readError != 0) {
    Popup(core::FormatMessage(kMsgCaptureCutShort, shownName, dos::ErrorText(readError)));
    conv.status = -1;
  }
  c.lastKind = kind;
  c.lastCapture = shownName;
  core::ConsolePrint(core::MessageText(kMsgFileDone), c.table.Count() - before, c.kindNames[kind],
                     shownName);
  // A capture of no known service is no good run either, as one that
  // could not be opened is not: a script must not take it for one.
  if (kind == 0) conv.status = -1;
}

// Readies the converted file, open as it was, to take lines after what it
// holds. A file left by another DOS program may end in a Ctrl-Z, after
// which every reader stops, or in a last line without its line end, onto
// which the first new line would be glued: the Ctrl-Z goes and the line
// end is supplied. False with errno.
bool AttachForAppending(std::unique_ptr<platform::OpenFile> f, platform::FileWriter& out) {
  auto fail = [&f](int err) {
    f.reset();
    errno = err ? err : EIO;
    return false;
  };
  platform::PathInfo info;
  if (!f->Info(info)) return fail(errno);
  int64_t size = info.size;
  // A Ctrl-Z ends the text; only the last 64 KiB are searched for it, which
  // is where an end mark stands.
  int64_t from = size > 65536 ? size - 65536 : 0;
  std::string tail(size_t(size - from), '\0');
  if (!tail.empty()) {
    int64_t got = f->ReadAt(from, &tail[0], tail.size());
    if (got < 0) return fail(errno);
    if (got != int64_t(tail.size())) return fail(EIO);  // the file shrank under us
  }
  int64_t end = size;
  size_t z = tail.find('\x1A');
  if (z != std::string::npos) {
    end = from + int64_t(z);
    tail.resize(z);
    if (!f->Truncate(end)) return fail(errno);
  }
  out.Attach(std::move(f), end);
  if (!tail.empty() && tail.back() != '\n') out.Write("\r\n");
  return true;
}

// Hands the converted file to the writer once there is something to write:
// emptied to be rewritten, or readied to be added to. False, with the
// system's reason kept for the end, when it cannot be.
bool StartWriting(Run& c) {
  std::unique_ptr<platform::OpenFile> f = std::move(c.pending);
  if (!f) {
    c.writeError = EBADF;
    return false;
  }
  bool ready = false;
  if (core::gConfig.investextOutput) {
    ready = AttachForAppending(std::move(f), c.out);
  } else if (f->Truncate(0)) {
    c.out.Attach(std::move(f), 0);
    ready = true;
  }
  if (!ready) c.writeError = errno ? errno : EIO;
  return ready;
}

// The sort's comparison of two index entries, with a dot on the console
// at every 1024th so that a long sort is seen to go on.
int CompareIndexEntries(const void* a, const void* b, void* context) {
  Run& c = *static_cast<Run*>(context);
  if (++c.sortComparisons % 1024 == 0) core::ConsolePrint(".");
  VirtualArray* table = c.table.Array();
  const auto* x = static_cast<const CapturedQuote*>(VaElementAt(table, static_cast<const uint8_t*>(a)));
  const auto* y = static_cast<const CapturedQuote*>(VaElementAt(table, static_cast<const uint8_t*>(b)));
  return CompareQuotes(*x, *y);
}

void Finish(Run& c, const std::string& outputName) {
  if (c.lastKind == 0) {
    if (!c.lastCapture.empty())
      core::ConsolePrint(core::MessageText(kMsgNothingWritten), outputName, c.lastCapture);
    return;
  }
  VirtualArray* table = c.table.Array();
  int count = c.table.Count();
  if (count == 0) {
    // Writing no line would empty yesterday's file, and an update would
    // then apply nothing and pass for a good run.
    core::ConsolePrint(core::MessageText(kMsgNoQuoteConverted), outputName);
    c.conv.status = -1;
    return;
  }

  std::string name = c.kindNames[c.lastKind];
  std::string firstWord = name.substr(0, name.find(' ')).substr(0, 8);
  int translations = LoadTranslations(firstWord + ".XLT");
  // Quotes that keep the service's symbols where the user's were meant
  // would reach the wrong securities: the file is written, the run fails.
  if (TranslationLoadError() != 0) c.conv.status = -1;
  if (translations > 0) {
    for (int i = 0; i < count; ++i) {
      auto* quote = static_cast<CapturedQuote*>(VaGet(table, i));
      quote->symbol[8] = '\0';
      std::string user = ToUserSymbol(quote->symbol);
      std::memset(quote->symbol, 0, sizeof quote->symbol);
      std::memcpy(quote->symbol, user.data(), user.size() < 8 ? user.size() : 8);
    }
  }

  core::ConsolePrint("Sorting %d quotes", count);
  if (count > 0) {
    c.sortComparisons = 0;
    SortRecords(table->index.data(), count, kVaIndexEntryBytes, CompareIndexEntries, &c);
  }
  core::ConsolePrint("\n");
  if (c.conv.run.debug) core::ConsolePrint("%d sorted entries\n", count);

  core::ConsolePrint(core::MessageText(kMsgWritingConverted), outputName);
  if (StartWriting(c)) {
    int lines = WriteConvertedQuotes(table, c.out);
    core::ConsolePrint(core::MessageText(kMsgWritten), lines, count - lines);
  }
  FreeTranslations();
}

}  // namespace

std::string CaptureKindName(int kind) {
  if (kind < 0 || kind > 7) return std::string();
  return core::MessageText(kMsgFirstKindName + kind);
}

// Why a pattern matched no capture, as the system says it: the folder that
// cannot be searched, the name that cannot be reached, or no such file.
static int NothingMatchedError(const std::string& pattern) {
  platform::Env& env = platform::CurrentEnv();
  std::string directory = dos::DirectoryPart(pattern);
  std::vector<std::string> names;
  if (!env.ListDirectory(directory, names)) return errno;
  std::string name = dos::FileNamePart(pattern);
  if (!name.empty() && name.find_first_of("*?") == std::string::npos) {
    platform::PathInfo info;
    if (!env.Stat(dos::JoinPath(directory, name), info)) return errno;
    if (info.type == platform::PathInfo::Type::kDirectory) return EISDIR;
  }
  return ENOENT;
}

// Whether the converted file is one of the captures, under whatever name,
// case or link: it is rewritten (or added to) with what the captures hold,
// so that capture would be lost. 0 when it is none; else the system's reason
// why that could not be made sure of, or -1 with `capture` naming the one.
// After a search that could not look at every name (`searchError`), an
// existing output in the captures' folder may be one it did not see.
static int OutputIsACapture(const std::string& path, const std::string& directory,
                            const std::vector<std::string>& found, int searchError, std::string& capture) {
  platform::Env& env = platform::CurrentEnv();
  platform::PathInfo out;
  auto absent = [](int err) { return err == ENOENT || err == ENOTDIR; };
  if (!env.Stat(path, out)) return absent(errno) ? 0 : errno;
  for (const std::string& each : found) {
    capture = dos::JoinPath(directory, each);
    platform::PathInfo in;
    if (!env.Stat(capture, in)) {
      if (absent(errno)) continue;
      return errno;
    }
    if (in.device == out.device && in.inode == out.inode) return -1;
  }
  if (searchError != 0) {
    platform::PathInfo outFolder, captureFolder;
    if (!env.Stat(dos::DirectoryPart(path), outFolder) || !env.Stat(directory, captureFolder))
      return errno ? errno : searchError;
    if (outFolder.device == captureFolder.device && outFolder.inode == captureFolder.inode) return searchError;
  }
  return 0;
}

int16_t ConvertCaptures(const std::string& pattern, std::string& outputName, core::RunContext& run) {
  Run c(run);
  dos::DateTime now = dos::Now();
  // No quote is dated after today.
  c.conv.latestDate = MakeDateCode(now.year - 1900, now.month, now.day);
  OpenWindows(c);
  c.table.Open(kQuoteTableCapacity);
  core::ConsolePrint(core::MessageText(kMsgCapacity), kQuoteTableCapacity);
  if (!LoadIndicatorSymbols(c.conv.indicators)) c.conv.status = -1;
  auto refuse = [&](const std::string& text) {
    Popup(text);
    c.table.Close();
    CloseWindows(c);
    return kOutputNotCreated;
  };

  std::string name = outputName.empty() ? std::string(kDefaultOutput) : outputName;
  // An existing file of that name whatever its case, else the name as
  // given; a folder that cannot be searched for it could hold one of
  // another case, which a new file beside it would leave stale.
  int lookupError = 0;
  std::string path = dos::FindExisting(dos::DirectoryPart(name), dos::FileNamePart(name), &lookupError);
  if (path.empty()) path = name;
  if (lookupError != 0)
    return refuse(core::FormatMessage(kMsgOutputNotCreated, name, dos::ErrorText(lookupError)));
  // Lines written through a format that could not be read would be empty:
  // nothing is written rather than a file of empty lines.
  if (core::gConfig.formatFile[0] != '\0') {
    int err = EnsureFormatLoaded(core::gConfig.formatFile);
    if (err != 0)
      return refuse(core::FormatMessage(kMsgFormatUnreadable, std::string(core::gConfig.formatFile),
                                        dos::ErrorText(err)));
  }

  std::string directory = dos::DirectoryPart(pattern);
  int searchError = 0;
  std::vector<std::string> found = dos::FindFiles(pattern, &searchError);
  // What a pattern matches that is no capture: the program's own files and
  // empty ones (a download that captured nothing). A name given whole is
  // the user's capture whatever it is called.
  std::vector<std::string> ownFiles, emptyFiles;
  if (dos::FileNamePart(pattern).find_first_of("*?") != std::string::npos) {
    std::vector<std::string> captures;
    for (const std::string& each : found) {
      platform::PathInfo info;
      if (IsProgramFile(each)) ownFiles.push_back(each);
      else if (platform::CurrentEnv().Stat(dos::JoinPath(directory, each), info) &&
               info.type == platform::PathInfo::Type::kRegular && info.size == 0)
        emptyFiles.push_back(each);
      else captures.push_back(each);
    }
    found.swap(captures);
  }
  {
    std::string capture;
    int same = OutputIsACapture(path, directory, found, searchError, capture);
    if (same == -1) return refuse(core::FormatMessage(kMsgOutputIsACapture, name, capture));
    if (same != 0) return refuse(core::FormatMessage(kMsgOutputNotCreated, name, dos::ErrorText(same)));
  }

  // Opened as it is, or made: whether it can be written is known before a
  // capture is read, and what it holds stays until there is something to
  // write in its place.
  {
    platform::Env& env = platform::CurrentEnv();
    platform::PathInfo before;
    bool existed = env.Stat(path, before);
    if (!existed && errno != ENOENT)
      return refuse(core::FormatMessage(kMsgOutputNotCreated, name, dos::ErrorText(errno ? errno : EIO)));
    c.pending = env.Open(path, platform::OpenMode::kReadWriteCreate);
    if (!c.pending)
      return refuse(core::FormatMessage(kMsgOutputNotCreated, name, dos::ErrorText(errno ? errno : EIO)));
    c.createdOutput = !existed;
  }

  for (int k = 0; k < kKinds; ++k) c.kindNames[k] = CaptureKindName(k);
  LoadProdigyTexts(c.conv);

  for (const std::string& each : emptyFiles)
    core::ConsolePrint(core::MessageText(kMsgEmptyPassedOver), directory + platform::UpperCase(each));
  if (found.empty() || searchError != 0) {
    // Nothing to convert is a failure the user must hear of: a mistyped
    // capture name would otherwise end with an empty converted file and
    // the exit code of a good run. So is a capture the folder's search
    // could not look at: its quotes would be missing.
    if (searchError == 0 && (!ownFiles.empty() || !emptyFiles.empty())) {
      std::string names;
      for (const std::vector<std::string>* list : {&ownFiles, &emptyFiles})
        for (const std::string& each : *list) names += (names.empty() ? "" : ", ") + directory + platform::UpperCase(each);
      Popup(core::FormatMessage(kMsgOnlyProgramFiles, pattern, names));
    } else {
      int err = searchError != 0 ? searchError : NothingMatchedError(pattern);
      Popup(core::FormatMessage(kMsgCaptureCannotOpen, pattern, dos::ErrorText(err)));
    }
    c.conv.status = -1;
  }
  for (const std::string& each : found) {
    ConvertFile(c, dos::JoinPath(directory, each), directory + platform::UpperCase(each));
    if (c.limitsReached) break;
  }
  if (!c.limitsReached) Finish(c, name);

  outputName = name;
  if (c.pending) {
    // Nothing was written: the file stays as it was, and one this
    // conversion made goes again.
    c.pending->Close();
    c.pending.reset();
    if (c.createdOutput) platform::CurrentEnv().Remove(path);
  }
  bool written = c.out.Close() && c.writeError == 0;
  int writeError = c.writeError != 0 ? c.writeError : c.out.error();
  CloseWindows(c);
  c.table.Close();
  if (c.limitsReached) return kConversionLimits;
  if (!heap::Check()) {
    Popup(core::MessageText(kMsgHeapDamaged));
    return kConversionLimits;
  }
  if (!written) {
    Popup(core::FormatMessage(kMsgOutputNotCreated, name, dos::ErrorText(writeError ? writeError : EIO)));
    return kOutputNotCreated;
  }
  return c.conv.status;
}

}  // namespace convert
