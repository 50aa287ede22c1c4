#include "convert/compuserve.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/capture.h"
#include "convert/conversion.h"
#include "convert/scan_text.h"
#include "convert/services.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/file_streams.h"
#include "platform/text.h"

namespace convert {

using namespace msg;

namespace {

constexpr const char* kQuickQuoteHeader = "Quick Quote QQUOTE";
constexpr const char* kBasicQuoteHeader = "Basic Quote BASICQUOTE";
constexpr const char* kIssuePrefix = "Issue: ";
constexpr const char* kColumnHeader =
    "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update\n";
constexpr const char* kRule = "-------";
constexpr const char* kNotFound = " not found.";
// The session's header: "CompuServe Information Service 16:02 EST Monday
// 21-Dec-2026", the moment the screens below it were shown.
constexpr const char* kSessionHeader = "CompuServe Information Service ";
constexpr int kMinLine = 10;
constexpr int kMinRow = 28;
constexpr int kNumbersColumn = 27;
constexpr int kUpdateColumn = 71;

// An issue name without the blanks and tabs around it.
std::string Bare(const std::string& name) {
  return platform::Trimmed(name, platform::Trim::kBlanksAndTabs, platform::Ends::kBoth);
}

struct BlockIssue {
  IssueName name;
  bool notFound = false;
};

// Appends the names the service could not quote, one a line, so that the
// next download leaves them out.
void RecordNotFound(const std::vector<std::string>& names) {
  if (names.empty()) return;
  int err = 0;
  std::string path = dos::FindExisting("", kNoQuoteFileName, &err);
  if (path.empty()) path = kNoQuoteFileName;
  std::string text;
  for (const std::string& n : names) text += n + "\r\n";
  // A file of another case that could not be looked for is not doubled
  // by one of this name.
  if (err == 0) {
    platform::FileWriter out;
    if (!out.Open(path, platform::FileWriter::How::kAppend) || !out.Write(text) || !out.Close())
      err = out.error() ? out.error() : EIO;
  }
  // The next download would ask for these names again; the user should
  // know why.
  if (err != 0) core::ConsolePrint(core::MessageText(kMsgNoQuoteNotWritten), path, dos::ErrorText(err));
}

// A row's day as its update column shows it: a date "12/31", or a time of
// day "15:59", which means the day of the screen (the session header's, or
// else the capture file's). False for a row that does not read.
bool ReadRowDay(const Conversion& conv, const std::string& row, int& month, int& day, bool& isTime) {
  const char* text = From(row, kUpdateColumn);
  int32_t m, d;
  TextScanner date(text, std::strlen(text));
  isTime = false;
  if (date.Long(m) && date.Literal('/') && date.Long(d)) {
    month = m;
    day = d;
  } else {
    TextScanner time(text, std::strlen(text));
    if (!(time.Long(m) && time.Literal(':') && time.Long(d))) return false;
    isTime = true;
    bool shown = conv.screenMonth != 0;
    month = shown ? conv.screenMonth : conv.fileMonth;
    day = shown ? conv.screenDay : conv.fileDay;
  }
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A year is not shown in the rows: a month later than that of the day the
// screen was shown (or else of today) is last year's.
int YearOfMonth(const Conversion& conv, int month) {
  if (conv.screenMonth != 0) return conv.screenYear - (month > conv.screenMonth ? 1 : 0);
  return conv.run.today.year - (month > conv.run.today.month ? 1 : 0);
}

// A quote row: volume, high, low, last and change from column 27, the day
// from column 71. The row has no name yet. `calendarDay` is false for a day
// the calendar does not have (30 February): the row is still a row of its
// issue, but no quote.
bool ReadRow(const Conversion& conv, const std::string& line, CapturedQuote& row, bool& calendarDay) {
  if (line.size() < size_t(kMinRow)) return false;
  float change;
  int month, day;
  bool isTime;
  TextScanner numbers(From(line, kNumbersColumn), std::strlen(From(line, kNumbersColumn)));
  if (!(numbers.Float(row.volume) && numbers.Float(row.high) && numbers.Float(row.low) &&
        numbers.Float(row.close) && numbers.Float(change) && ReadRowDay(conv, line, month, day, isTime)))
    return false;
  int year = isTime && conv.screenMonth != 0 ? conv.screenYear : YearOfMonth(conv, month);
  calendarDay = IsCalendarDate(year, month, day);
  row.date = MakeDateCode(year, month, day);
  row.open = row.close;
  return true;
}

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The day of a session header, from its "DD-Mon-YYYY"; false when the
// line is no such header or shows no day of the calendar.
bool ReadSessionDay(const std::string& line, int& year, int& month, int& day) {
  if (!StartsWith(line, kSessionHeader)) return false;
  TextScanner s(line.c_str() + std::strlen(kSessionHeader), line.size() - std::strlen(kSessionHeader));
  std::string word;
  while (s.Word(word)) {
    size_t dash1 = word.find('-');
    size_t dash2 = dash1 == std::string::npos ? dash1 : word.find('-', dash1 + 1);
    if (dash2 == std::string::npos || dash2 - dash1 != 4 || dash1 < 1 || dash1 > 2) continue;
    std::string dd = word.substr(0, dash1), mon = word.substr(dash1 + 1, 3), yyyy = word.substr(dash2 + 1);
    if (dd.find_first_not_of("0123456789") != std::string::npos || yyyy.size() != 4 ||
        yyyy.find_first_not_of("0123456789") != std::string::npos)
      continue;
    mon = platform::UpperCase(mon, platform::Letters::kLocale);
    for (int m = 0; m < 12; ++m) {
      if (mon != kMonths[m]) continue;
      year = std::stoi(yyyy) - 1900;
      month = m + 1;
      day = std::stoi(dd);
      return IsCalendarDate(year, month, day);
    }
  }
  return false;
}

// Notes the day a session header shows; the line itself is no screen.
bool NoteSessionHeader(Conversion& conv, const std::string& line) {
  int year, month, day;
  if (!StartsWith(line, kSessionHeader)) return false;
  if (ReadSessionDay(line, year, month, day)) {
    conv.screenYear = year;
    conv.screenMonth = month;
    conv.screenDay = day;
  }
  return true;
}

bool StartsNextScreen(const std::string& line) {
  return StartsWith(line, kQuickQuoteHeader) || StartsWith(line, kBasicQuoteHeader) ||
         StartsWith(line, kIssuePrefix) || StartsWith(line, kSessionHeader);
}

// Reads the rows of one quote block, starting with `first`, and adds them
// under the names of the issue list. A line that begins the next screen
// ends the block and comes back in `next` for the parser.
void ReadQuoteBlock(Conversion& conv, const std::string& first, std::string& next) {
  std::vector<BlockIssue> issues;
  size_t pos = 0;
  for (;;) {
    IssueName n = TakeIssueName(conv.compuServe.issueList, pos);
    if (n.text.empty() && !n.tooLong) break;
    if (int(issues.size()) == kMaxBlockIssues) break;
    issues.push_back(BlockIssue{n, false});
  }

  // Every row that reads holds its issue's place, also one that will fail
  // the check: dropping it would hand the next row to this issue.
  std::vector<CapturedQuote> rows;
  std::vector<bool> calendarDays;
  std::string line = first;
  for (bool more = true; more;) {
    size_t nf = line.find(kNotFound);
    if (nf != std::string::npos) {
      std::string names = line.substr(0, nf) + "\n";
      std::vector<std::string> missing;
      size_t at = 0;
      for (;;) {
        IssueName n = TakeIssueName(names, at);
        if (n.text.empty() && !n.tooLong) break;
        // The service answers with the name as it understood it, without
        // the blanks the request had around it.
        std::string bare = Bare(n.text);
        if (bare.empty()) continue;
        // It still takes its issue out of the block, so that the rows
        // keep their names; it is only not written to the download's list.
        if (UsableSymbol(conv, bare, SIZE_MAX)) missing.push_back(bare);
        for (BlockIssue& issue : issues) {
          if (!issue.notFound &&
              platform::EqualNoCase(Bare(issue.name.text), bare, platform::Letters::kLocale)) {
            issue.notFound = true;
            break;
          }
        }
      }
      RecordNotFound(missing);
      break;
    }
    // Rows that went missing without a not-found line must not be filled
    // from the next screen's rows.
    if (StartsNextScreen(line)) {
      next = line;
      break;
    }
    CapturedQuote row;
    bool calendarDay;
    if (ReadRow(conv, line, row, calendarDay)) {
      conv.currentDateCode = row.date;
      rows.push_back(row);
      calendarDays.push_back(calendarDay);
      if (rows.size() == issues.size()) break;
    }
    more = ReadCaptureLine(conv.capture, line);
    if (more) line = ScreenText(line.data(), int(line.size()));
  }

  size_t k = 0;
  for (const BlockIssue& issue : issues) {
    if (issue.notFound) continue;
    if (k == rows.size()) break;
    bool calendarDay = calendarDays[k];
    CapturedQuote& row = rows[k++];
    std::string symbol = Bare(issue.name.text);
    // A name that cannot be a symbol still takes its row, so that the rows
    // after it stay with their own names.
    if (symbol.empty()) continue;
    if (issue.name.tooLong) symbol += "...";
    if (!UsableSymbol(conv, symbol)) continue;
    if (!calendarDay) {
      int year, month, day;
      SplitDateCode(row.date, year, month, day);
      CalendarDayOrSay(conv, symbol, year, month, day);
      continue;
    }
    std::memset(row.symbol, 0, sizeof row.symbol);
    std::memcpy(row.symbol, symbol.data(), symbol.size());
    // Checked once it has its name, so that the symbol is made a file name
    // for the CP family as every other service's symbols are.
    if (CheckQuote(conv, row)) AddQuote(conv, row);
  }
}

}  // namespace

IssueName TakeIssueName(const std::string& list, size_t& pos) {
  IssueName name;
  size_t extra = 0;  // characters past the name buffer, still open to backspaces
  while (pos < list.size()) {
    char c = list[pos++];
    if (c == ',' || c == '\n') break;
    if (c == '\b') {
      if (extra > 0) --extra;
      else if (!name.text.empty()) name.text.pop_back();
      continue;
    }
    if (name.text.size() < size_t(kMaxIssueName)) name.text.push_back(c);
    else ++extra;
  }
  name.tooLong = extra > 0;
  return name;
}

bool CompuServeParse(Conversion& conv, const char* line, int length) {
  std::string text = ScreenText(line, length);
  if (text.size() < size_t(kMinLine)) return false;
  if (NoteSessionHeader(conv, text)) return false;
  if (StartsWith(text, kQuickQuoteHeader) || StartsWith(text, kBasicQuoteHeader)) {
    conv.compuServe.phase = 1;
    conv.run.today = core::TodayFromClock();
    return true;
  }
  switch (conv.compuServe.phase) {
    case 1: {
      if (!StartsWith(text, kIssuePrefix)) return false;
      // An issue line the reader had to cut lost names at its end; rows
      // matched by position to what is left would go to the wrong names.
      if (text.back() != '\n') {
        if (length >= kMaxCaptureLine)
          core::ConsolePrint(core::MessageText(kMsgIssueLineCut), conv.captureName, kMaxCaptureLine);
        return false;
      }
      std::string list = text.substr(std::strlen(kIssuePrefix));
      list = platform::UpperCase(list, platform::Letters::kLocale);
      size_t pos = 0;
      IssueName first = TakeIssueName(list, pos);
      if (Bare(first.text).empty() && !first.tooLong) return false;
      conv.compuServe.issueList = list;
      conv.compuServe.phase = 2;
      return true;
    }
    case 2: {
      if (StartsWith(text, kColumnHeader) || StartsWith(text, kRule)) return true;
      std::string next;
      ReadQuoteBlock(conv, text, next);
      conv.compuServe.phase = 1;
      if (!next.empty()) CompuServeParse(conv, next.data(), int(next.size()));
      return true;
    }
    default:
      return false;
  }
}

bool CompuServeRecognise(Conversion& conv, const char* line, int length) {
  // Waiting for rows that an earlier capture ended before: only a line of
  // this kind's own screens may carry on, never the first line of another
  // service's capture, which the block reader would take whole.
  if (conv.compuServe.phase == 2) {
    std::string text = ScreenText(line, length);
    CapturedQuote row;
    bool calendarDay;
    if (!(StartsNextScreen(text) || StartsWith(text, kColumnHeader) ||
          text.find(kNotFound) != std::string::npos || ReadRow(conv, text, row, calendarDay)))
      return false;
  }
  return CompuServeParse(conv, line, length);
}

}  // namespace convert
