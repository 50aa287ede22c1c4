/*
 * Fetches daily quotes over HTTP, one request a security, and leaves each usable CSV answer as a
 * file for the import. RunWebDownload drives it all: it checks the settings, has BuildWebList work
 * out what is missing for each security, expands the address template, asks with retries, checks
 * the answer and writes it. The run's date must be set before the list is built, since every range
 * ends on it. An answer that fails a check is reported and not written, and the run goes on with
 * the next security. The names of the files written stay available through LastWebFiles until
 * another run starts.
 */
#include "download/web_quotes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

#include "convert/ascii_format.h"
#include "convert/symbol_file_name.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "core/view.h"
#include "download/dialogue.h"
#include "download/ticker_list.h"
#include "io/codecs.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/text.h"
#include "platform/visible.h"

namespace download {

using namespace msg;

namespace {

// Plain ASCII tests, independent of the locale: PercentEncode must not take an accented letter for
// one that may stand in an address.
bool Letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for a negative char other than EOF.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The high half of the byte comes first: "/" (0x2F) becomes %2F.
std::string Hex2(unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string{'%', kHex[c >> 4], kHex[c & 15]};
}

std::string Trim(const std::string& s) {
  return platform::Trimmed(s, platform::Trim::kBlanksAndControls, platform::Ends::kBoth);
}

// 5 March 2024 is 2024-03-05 here and 20240305 in Compact.
std::string Iso(const CivilDate& d) { return core::SafeSprintf("%04d-%02d-%02d", d.year, d.month, d.day); }
std::string Compact(const CivilDate& d) { return core::SafeSprintf("%04d%02d%02d", d.year, d.month, d.day); }

// 2000 and 2024 are leap years, 1900 is not.
bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must be 1 to 12.
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// The text a person sees of outside input: controls shown, the key never.
std::string Masked(std::string text, const std::string& key) {
  // An empty key would match at every position and the replacing would never end.
  if (!key.empty()) {
    // An address carries the key percent-encoded, a message may carry it plain, so both forms are
    // covered.
    for (const std::string& k : {key, PercentEncode(key)}) {
      // The search goes on behind the three stars, so a key that itself contains a star is not
      // found again in its own replacement.
      for (size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + 3)) text.replace(at, k.size(), "***");
    }
  }
  // Comes last, since changing the controls first could alter the key's text so that it is no
  // longer found.
  return platform::ShowControls(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// WEB.XLT

std::string WebTranslations::ToSite(const std::string& user) const {
  // Compared without regard to case; the first matching pair wins, and a symbol without a pair
  // goes to the site unchanged.
  const std::string u = Upper(user);
  for (const auto& p : pairs)
    if (Upper(p.first) == u) return p.second;
  return user;
}

bool ParseWebTranslationLine(const std::string& line, std::string& user, std::string& site) {
  // The first "=" divides, so "ABC = x=y" gives "ABC" and "x=y".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  user = Trim(line.substr(0, eq));
  site = Trim(line.substr(eq + 1));
  return !user.empty() && !site.empty() && user.size() <= kWebSymbolMax && site.size() <= kWebSymbolMax;
}

WebTranslations LoadWebTranslations(const std::string& fileName) {
  WebTranslations t;
  std::string found = dos::FindExisting(dos::DirectoryPart(fileName), dos::FileNamePart(fileName));
  std::string text;
  // A file that cannot be read gives no pairs, and each symbol is then asked for under its own
  // name.
  if (!platform::ReadWholeFile(found.empty() ? fileName : found, text)) return t;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Counts blank and skipped lines as well, so the number in the message is the line's place in
    // the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '\x1a') break;
    // A line without "=" is passed over silently, as a remark may be; one that has it but does not
    // parse is reported.
    if (line.find('=') == std::string::npos) continue;
    std::string user, site;
    if (ParseWebTranslationLine(line, user, site)) t.pairs.emplace_back(user, site);
    else core::ConsolePrint(core::MessageText(kMsgWebXltRefused), number);
  }
  return t;
}

// ---------------------------------------------------------------------------
// Names and addresses

std::string PercentEncode(const std::string& text) {
  std::string out;
  // Works byte by byte, so a UTF-8 character becomes several escapes, and "A^B" becomes A%5EB.
  for (unsigned char c : text) {
    if (Letter(c) || Digit(c) || c == '-' || c == '.' || c == '_' || c == '~') out.push_back(char(c));
    else out += Hex2(c);
  }
  return out;
}

// Built from the user's symbol, not the site's, so that SymbolFromWebFileName can get the user's
// symbol back from the name.
std::string WebFileName(const std::string& userSymbol) { return convert::EncodeSymbolName(userSymbol) + ".CSV"; }

bool SymbolFromWebFileName(const std::string& fileName, std::string& symbol) {
  std::string name = dos::FileNamePart(fileName);
  // The length test refuses a bare ".CSV", which has no symbol in it.
  if (name.size() <= 4 || Upper(name.substr(name.size() - 4)) != ".CSV") return false;
  return convert::DecodeSymbolName(name.substr(0, name.size() - 4), symbol);
}

// 28 February 2024 gives the 29th, 31 December 2023 gives 1 January 2024.
CivilDate NextDay(CivilDate d) {
  if (++d.day > DaysIn(d.year, d.month)) {
    d.day = 1;
    if (++d.month > 12) {
      d.month = 1;
      ++d.year;
    }
  }
  return d;
}

CivilDate YearsBefore(CivilDate d, int years) {
  d.year -= years;
  // One year before 29 February 2024 is 28 February 2023; four years before is 29 February 2020.
  if (d.month == 2 && d.day == 29 && !LeapYear(d.year)) d.day = 28;
  return d;
}

std::string ExpandWebUrl(const std::string& tmpl, const UrlFields& f, bool masked) {
  static const char* const kNames[] = {"{symbol}", "{from}", "{to}", "{from_iso}", "{to_iso}", "{key}"};
  // The order must match kNames, as one index serves both. With masked set the key's place shows
  // stars, for messages.
  const std::string values[] = {PercentEncode(f.symbol), Compact(f.from),  Compact(f.to),
                                Iso(f.from),             Iso(f.to),       masked ? "***" : PercentEncode(f.key)};
  std::string out;
  size_t i = 0;
  while (i < tmpl.size()) {
    bool replaced = false;
    if (tmpl[i] == '{') {
      // The closing brace is part of each name, so {from} cannot match the start of {from_iso}.
      // Text in braces that matches none is copied as it stands, and inserted values are not
      // searched again.
      for (size_t k = 0; k < 6; ++k) {
        const std::string name = kNames[k];
        if (tmpl.compare(i, name.size(), name) == 0) {
          out += values[k];
          i += name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(tmpl[i++]);
  }
  return out;
}

bool WebSchemeAllowed(const std::string& url) {
  const std::string u = Upper(url.substr(0, 8));
  return u.rfind("HTTP://", 0) == 0 || u.rfind("HTTPS://", 0) == 0;
}

// Sets from to the first day to ask for. False means the data reaches today already, and from is
// then left as the caller had it.
bool WebRange(float lastDate, const CivilDate& today, int years, CivilDate& from) {
  if (lastDate <= 0) {
    from = YearsBefore(today, std::max(years, 0));
    return true;
  }
  io::DateParts p = io::SplitDateValue(lastDate);
  // A date that gives no real month or day is treated like none: the full number of years is asked
  // for.
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31) {
    from = YearsBefore(today, std::max(years, 0));
    return true;
  }
  CivilDate last{p.year + 1900, p.month, p.day};
  if (!(last < today)) return false;
  // With a last day of 4 March and today the 5th, from is the 5th and the range is that one day.
  from = NextDay(last);
  return true;
}

// ---------------------------------------------------------------------------
// What came back

namespace {

// The lines of an answer that hold more than blanks, without their ends.
std::vector<std::string> TextLines(const std::string& body) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines must go, or one at the end of an answer would fail the column count in
    // CheckQuoteCsv.
    if (Trim(line).empty()) continue;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Judges the answer as a table: a header with a date column, then rows of the same width that have
// a date. A header alone is usable with 0 days, which the caller treats as no new quotes and not
// as a failure.
CsvCheck CheckQuoteCsv(const std::string& raw) {
  CsvCheck c;
  auto why = [&c](int offset) {
    // The offsets 0 to 5 pick consecutive messages, so the messages must keep this order: page,
    // header, column count, date, empty, NUL byte.
    c.why = core::MessageText(kMsgWebWhyFirst + offset);
    return c;
  };
  std::string body = raw;
  // A UTF-8 byte order mark would otherwise stick to the first column's name.
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
  // Also makes sure that there is a first line to take as header below.
  if (Trim(body).empty()) return why(4);
  if (body.find('\0') != std::string::npos) return why(5);
  {
    // A page, not a table: what sites send for a sign-in, a limit or an
    // error (a bulk CSV's header may begin with "<" too).
    std::string head = body.substr(0, 512);
    for (char& ch : head) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* mark : {"<!doctype", "<html", "<?xml", "<head", "<body"})
      if (head.find(mark) != std::string::npos) return why(0);
  }
  const std::vector<std::string> lines = TextLines(body);
  const std::string& header = lines[0];
  char sep = 0;
  // The first of these found anywhere in the header is the separator for the whole answer, commas
  // being tried before semicolons and tabs.
  for (char s : {',', ';', '\t'})
    if (header.find(s) != std::string::npos) {
      sep = s;
      break;
    }
  auto split = [sep](const std::string& line) {
    std::vector<std::string> fields;
    std::string f;
    bool quoted = false;
    for (char ch : line) {
      // Quotes are dropped and a separator between them is kept: "1,234",5 gives the fields 1,234
      // and 5. The state starts anew with each line, so a quoted field cannot run over a line end.
      if (ch == '"') quoted = !quoted;
      else if (ch == sep && !quoted) {
        fields.push_back(Trim(f));
        f.clear();
      } else {
        f.push_back(ch);
      }
    }
    fields.push_back(Trim(f));
    return fields;
  };
  if (sep == 0) return why(1);
  std::vector<std::string> names = split(header);
  int dateColumn = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string n = Upper(names[i]);
    // A name starting with a digit means that the first line is already data, with no header to
    // find the date column by.
    if (!n.empty() && Digit(static_cast<unsigned char>(n[0]))) return why(1);
    if (dateColumn < 0 && (n.find("DATE") != std::string::npos || n.find("DATUM") != std::string::npos))
      dateColumn = int(i);
  }
  if (dateColumn < 0 || names.size() < 2) return why(1);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields = split(lines[i]);
    // One row of another width refuses the whole answer; a trailing separator counts as one more,
    // empty field.
    if (fields.size() != names.size()) return why(2);
    const std::string& d = fields[size_t(dateColumn)];
    // Just the first character is tested here, as the form of the date is for the import to read.
    if (d.empty() || !Digit(static_cast<unsigned char>(d[0]))) return why(3);
  }
  c.usable = true;
  c.days = int(lines.size()) - 1;
  return c;
}

// ---------------------------------------------------------------------------
// The run

namespace {

// True when a line of the answer after its header reads through the
// definition loaded (WEBFORMAT): an answer of other columns, although a
// table with dates, would give the import nothing. One line that reads is
// enough: the import says each other line that does not.
bool SomeLineReads(const std::string& body) {
  const std::vector<std::string> lines = TextLines(body);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string symbol;
    io::QuoteRecord record;
    convert::LineProblem problem;
    // Reads through whichever definition is loaded, so the caller must have loaded it successfully
    // first.
    if (convert::ReadFormattedFileLine(lines[i], symbol, record, problem)) return true;
  }
  return false;
}

// Emptied at the start of a run and filled at its end, so a run refused for its settings leaves it
// empty.
std::vector<std::string> gLastFiles;

CivilDate TodayDate() {
  core::Today t = core::CurrentRun().today;
  return CivilDate{t.year + 1900, t.month, t.day};
}

// The directory that a TICKER.IN symbol no data directory holds would be
// created in (NEW_SECURITY_DIR); 0 for none (the import could not place
// its quotes).
int NewSecurityDirectory() {
  const int n = core::gConfig.newSecurityDir;
  // The setting counts directories from 1, the array from 0.
  return n >= 1 && n <= core::kMaxDataDirs && core::gConfig.dataDir[n - 1][0] != '\0' ? n : 0;
}

// The seconds of a Retry-After (a number of seconds, or an HTTP date);
// -1 when there is none that reads.
int64_t RetryAfterMs(const std::string& value) {
  if (value.empty()) return -1;
  bool digits = std::all_of(value.begin(), value.end(), [](char c) { return Digit(static_cast<unsigned char>(c)); });
  // The result is in milliseconds: "120" gives 120000. The limit of nine digits keeps atol in
  // range; a longer number is then tried as a date and gives -1.
  if (digits && value.size() < 10) return int64_t(std::atol(value.c_str())) * 1000;
  struct tm tm = {};
  const char* end = strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end) return -1;
  // The header's time is GMT, so timegm is used; mktime would shift it by the local zone.
  time_t when = timegm(&tm);
  time_t now = time(nullptr);
  // A time already past means no wait at all.
  return when > now ? int64_t(when - now) * 1000 : 0;
}

// Puts a failed request into words; text from outside goes through Masked first, so the key does
// not show up in it.
std::string Reason(const HttpResponse& r, const WebTimings& t, const std::string& shownUrl, const std::string& key) {
  switch (r.end) {
    case HttpEnd::kAnswered: return core::FormatMessage(kMsgWebStatus, r.status, shownUrl);
    case HttpEnd::kTimeout:
      // Rounded up to whole seconds, so 1500 ms is given as 2 and a short limit is not given as 0.
      return core::FormatMessage(kMsgWebTimeout, int((t.limits.totalTimeoutMs + 999) / 1000));
    case HttpEnd::kCutShort: return core::FormatMessage(kMsgWebCutShort, Masked(r.detail, key));
    case HttpEnd::kTooLarge: return core::FormatMessage(kMsgWebTooLarge, int(t.limits.maxBodyBytes >> 20));
    case HttpEnd::kBadRedirect:
      return core::FormatMessage(kMsgWebRedirect, t.limits.maxRedirects, Masked(r.detail, key));
    case HttpEnd::kCertificate: return core::FormatMessage(kMsgWebCertificate, Masked(r.detail, key));
    case HttpEnd::kUnreachable: return core::FormatMessage(kMsgWebUnreachable, Masked(r.detail, key));
  }
  return std::string();
}

// Timeouts, 429 and the 5xx statuses may pass with time. Other statuses, certificate errors and
// unreachable hosts are final at once.
bool Retryable(const HttpResponse& r) {
  if (r.end == HttpEnd::kTimeout) return true;
  return r.end == HttpEnd::kAnswered && (r.status == 429 || (r.status >= 500 && r.status <= 599));
}

void SleepMs(int64_t ms) {
  if (ms > 0) platform::CurrentEnv().SleepNs(ms * 1000000);
}

// Written beside its place and renamed into it: a stopped run leaves the
// old file or the new one. 0, or the system's reason.
int WriteBeside(const std::string& path, const std::string& body) {
  // In the same directory, so the rename stays within one file system; the process number keeps
  // two runs from sharing a temporary file.
  const std::string temp = dos::JoinPath(dos::DirectoryPart(path), "." + dos::FileNamePart(path) + ".part" +
                                                                        std::to_string(::getpid()));
  // Cleared so that an older error is not reported as the reason for this one.
  errno = 0;
  if (platform::ReplaceFile(path, temp, [&body](const platform::WritePiece& put) { return put(body); }, true)) return 0;
  return errno ? errno : EIO;
}

std::string Clock(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // Minutes are not carried into hours: 125 seconds give 2:05, 3725 give 62:05.
  return core::SafeSprintf("%d:%02d", int(seconds / 60), int(seconds % 60));
}

// The list: the daily securities of every data directory, each once (the
// earliest need wins), minus NOQUOTE.SYM, plus TICKER.IN.
std::vector<WebSecurity> BuildWebList(const WebTranslations& xlt, const CivilDate& today, int years) {
  std::vector<WebSecurity> list;
  std::map<std::string, size_t> seen;  // upper-cased user symbol -> position
  std::optional<SymbolList> excluded = ReadSymbolList("NOQUOTE.SYM");
  auto isExcluded = [&excluded](const std::string& user, const std::string& site) {
    if (!excluded) return false;
    // ReadSymbolList has upper-cased the entries already. Either name excludes a security, the
    // user's or the site's.
    for (const std::string& x : *excluded)
      if (x == Upper(user) || x == Upper(site)) return true;
    return false;
  };
  // The listing below needs a selected format; one selected earlier is kept.
  if (!io::DriverSelected()) io::SelectFormat(core::gConfig.dataFormat);
  const io::DataFamily& family = io::SelectedFamily();
  auto take = [&](const io::SecurityEntry& e) {
    if (std::toupper(static_cast<unsigned char>(e.period)) != 'D') return;
    std::string user = platform::Trimmed(e.symbol, platform::Trim::kBlanksAndControls, platform::Ends::kEnd);
    if (user.empty()) return;
    std::string site = xlt.ToSite(user);
    if (isExcluded(user, site)) return;
    CivilDate from;
    const bool needed = WebRange(e.lastDate, today, years, from);
    auto at = seen.find(Upper(user));
    if (at != seen.end()) {
      // In two directories: asked once, from the earlier need.
      WebSecurity& s = list[at->second];
      // An empty from marks a security as complete, so a real need always replaces it. If one
      // directory ends on 1 March and another on the 4th, the 2nd is asked from.
      if (needed && (s.from == CivilDate{} || from < s.from)) s.from = from;
      return;
    }
    // The position is taken before the push, when the size is the index the new entry will have.
    seen[Upper(user)] = list.size();
    WebSecurity s;
    s.user = user;
    s.site = site;
    s.to = today;
    if (needed) s.from = from;  // an empty from: complete, said and not asked
    list.push_back(s);
  };
  std::unique_ptr<core::ProgressBox> box = core::View().OpenProgressBox("Please wait while Ticker List is loaded...");
  for (int i = 0; i < core::kMaxDataDirs; ++i) {
    const char* dir = core::gConfig.dataDir[i];
    if (dir[0] == '\0') continue;
    if (box) box->Progress(core::SafeSprintf("Loading %d %s", i, std::string(dir)));
    // Only listed, never locked: an update that holds the directory does
    // not keep the download waiting.
    io::DirectoryHandle d = family.OpenDataDirectoryToRead(dir);
    if (!d) {
      core::View().ErrorPopup(core::SafeSprintf("Directory '%s' not found.\n", std::string(dir)));
      continue;
    }
    // The listing is read to its end before any security is opened, so no open comes between two
    // NextSecurity calls.
    std::vector<io::SecurityEntry> entries;
    io::SecurityEntry e;
    while (family.NextSecurity(d, e) == 1) entries.push_back(e);
    for (io::SecurityEntry& entry : entries) {
      // A family whose listing gives no dates (CP) tells them once the
      // security is open: a security with records is never taken for one
      // without, which would ask for years of history again.
      if (entry.lastDate <= 0 && entry.lastRecord > 1) {
        if (io::SecurityHandle h = family.OpenSecurity(d, entry.symbol, entry.locator)) {
          io::SecurityEntry described;
          family.DescribeSecurity(h, described);
          entry.lastDate = described.lastDate;
          family.CloseSecurity(h);
        }
      }
      take(entry);
    }
    family.CloseDirectory(d);
  }
  box.reset();
  std::optional<SymbolList> extra = ReadSymbolList("TICKER.IN");
  if (extra) {
    for (const std::string& t : *extra) {
      std::string user = platform::Trimmed(t, platform::Trim::kBlanksAndControls, platform::Ends::kBoth);
      // Skips what a directory holds and what was listed before. A security left out through
      // NOQUOTE.SYM is not in seen, so naming it in TICKER.IN brings it back.
      if (user.empty() || seen.count(Upper(user))) continue;
      seen[Upper(user)] = list.size();
      WebSecurity s;
      s.user = user;
      s.site = xlt.ToSite(user);
      s.to = today;
      s.listedOnly = true;
      s.from = YearsBefore(today, std::max<int>(years, 0));
      list.push_back(s);
    }
  }
  return list;
}

}  // namespace

const std::vector<std::string>& LastWebFiles() { return gLastFiles; }

// Unusable settings end the run with kDownloadNoDialogue before anything is asked. After that a
// failing security does not end it: it is collected, and the run finishes with kWebSomeFailed.
WebRunResult RunWebDownload(HttpClient& client, const WebTimings& timings) {
  core::Config& cfg = core::gConfig;
  WebRunResult result;
  gLastFiles.clear();
  // TodayDate reads this value, so it has to be set first.
  core::CurrentRun().today = core::TodayFromClock();
  const std::string urlTemplate = Trim(cfg.webUrl);
  const std::string key = Trim(cfg.webKey);
  if (urlTemplate.empty()) {
    core::ConsolePrint(core::MessageText(kMsgWebNoUrl));
    result.code = kDownloadNoDialogue;
    return result;
  }
  if (!WebSchemeAllowed(urlTemplate)) {
    // The template is masked too, as the key may have been typed straight into it.
    core::ConsolePrint(core::MessageText(kMsgWebBadScheme), Masked(urlTemplate, key));
    result.code = kDownloadNoDialogue;
    return result;
  }
  std::string folder = Trim(cfg.webDir);
  if (folder.empty()) folder = ".";
  {
    platform::Env& env = platform::CurrentEnv();
    platform::PathInfo info;
    errno = 0;
    // Whether the creation worked is not asked; the second Stat decides. If the name exists but is
    // no directory, errno is still 0 and ENOTDIR is reported.
    if (!env.Stat(folder, info)) env.MakeDirectory(folder);
    if (!env.Stat(folder, info) || info.type != platform::PathInfo::Type::kDirectory) {
      core::ConsolePrint(core::MessageText(kMsgWebFolderUnusable), platform::ShowControls(folder),
                         dos::ErrorText(errno ? errno : ENOTDIR));
      result.code = kDownloadNoDialogue;
      return result;
    }
  }

  const CivilDate today = TodayDate();
  WebTranslations xlt = LoadWebTranslations(kWebTranslationFile);
  std::vector<WebSecurity> list = BuildWebList(xlt, today, cfg.webYears);

  // The answers are checked against the format they will be imported
  // through, where it can be read (the import says it when it cannot).
  std::string formatName = Trim(cfg.webFormat);
  if (!formatName.empty()) formatName = dos::DefaultExtension(formatName, "FMT");
  // False also when the definition did not load; the answers are then checked as CSV alone and not
  // against the format.
  const bool formatKnown = !formatName.empty() && convert::EnsureFormatLoaded(formatName) == 0;

  HttpRequest req;
  req.caFile = Trim(cfg.webCaFile);
  req.userAgent = kWebUserAgent;
  req.limits = timings.limits;

  // Points into list, which must not grow or be reordered from here on.
  std::vector<WebSecurity*> toAsk;
  std::vector<std::string> failed;
  for (WebSecurity& s : list) {
    if (s.from == CivilDate{}) {
      core::ConsolePrint(core::MessageText(kMsgWebComplete), platform::ShowControls(s.user), Iso(today));
      continue;
    }
    // A TICKER.IN security no directory holds can be placed only where
    // NEW_SECURITY_DIR says: without it, its quotes could not be applied.
    if (s.listedOnly && NewSecurityDirectory() == 0) {
      core::ConsolePrint(core::MessageText(kMsgWebNoDirectory), platform::ShowControls(s.user));
      // Counts as failed although no request is made, so the run ends with kWebSomeFailed.
      failed.push_back(platform::ShowControls(s.user));
      continue;
    }
    toAsk.push_back(&s);
  }

  std::unique_ptr<core::DownloadProgress> progress = core::View().OpenDownloadProgress(core::MessageText(kMsgWebTitle));
  const int64_t startNs = platform::CurrentEnv().NowNs();
  int withDays = 0, withoutDays = 0, done = 0;
  const int total = int(toAsk.size());
  for (WebSecurity* sp : toAsk) {
    WebSecurity& s = *sp;
    // Looked at between securities: a request under way is finished first, its retries included.
    // Typed keys are read here only when there is no progress window to ask.
    const bool escape = core::AbortFlag() || (progress && progress->StopAsked()) ||
                        (!progress && core::View().TakeTypedKey() == core::TypedKey::kEscape);
    if (escape) {
      result.stopped = true;
      core::ConsolePrint(core::MessageText(kMsgWebStopped), done, total);
      break;
    }
    if (progress) {
      const int64_t elapsed = (platform::CurrentEnv().NowNs() - startNs) / 1000000000;
      // Assumes the average pace so far: 10 of 40 done in 20 seconds leaves 60. Before the first
      // is done there is no pace, and "?" is shown.
      const int64_t left = done > 0 ? elapsed * (total - done) / done : -1;
      progress->Show(done, total, platform::ShowControls(s.user), Clock(elapsed), left < 0 ? "?" : Clock(left));
    }
    // The pause lies between two securities, so there is none before the first.
    if (done > 0) SleepMs(cfg.webDelay);
    const std::string shownUser = platform::ShowControls(s.user);
    UrlFields fields{s.site, s.from, s.to, key};
    req.url = ExpandWebUrl(urlTemplate, fields, false);
    // A second expansion for messages, since req.url holds the real key. Masked on top of it
    // catches a key written out in the template.
    const std::string shownUrl = Masked(ExpandWebUrl(urlTemplate, fields, true), key);
    HttpResponse r;
    int64_t wait = timings.firstRetryWaitMs;
    // maxTries includes the first try. The last answer stays in r, and the failure text is made
    // from it.
    for (int attempt = 1;; ++attempt) {
      r = client.Get(req);
      if (r.end == HttpEnd::kAnswered && r.status >= 200 && r.status <= 299) break;
      if (!Retryable(r) || attempt >= timings.maxTries) break;
      int64_t pause = wait;
      // For these two statuses the site's own wait replaces ours, up to maxRetryAfterMs, even when
      // it is shorter.
      const int64_t asked = r.status == 429 || r.status == 503 ? RetryAfterMs(r.retryAfter) : -1;
      if (asked >= 0) pause = std::min(asked, timings.maxRetryAfterMs);
      core::ConsolePrint(core::MessageText(kMsgWebRetry), shownUser, Reason(r, timings, shownUrl, key), attempt + 1,
                         timings.maxTries, int((pause + 999) / 1000));
      SleepMs(pause);
      // Doubles after each retry, also when the site's wait was used: a first wait of 2000 ms goes
      // on to 4000 and 8000.
      wait *= 2;
    }
    // Counts securities dealt with, however they ended, as the progress and the time left need.
    ++done;
    std::string why;
    if (r.end == HttpEnd::kAnswered && r.status >= 200 && r.status <= 299) {
      CsvCheck check = CheckQuoteCsv(r.body);
      // An answer without days is not tested against the format, since it has no line that could
      // be read.
      if (check.usable && check.days > 0 && formatKnown && !SomeLineReads(r.body))
        check = CsvCheck{false, 0, core::FormatMessage(kMsgWebNotFormat, platform::ShowControls(formatName))};
      if (!check.usable) {
        // Shows the start of the refused answer, its first line up to 60 characters; with no line
        // feed the minimum is still 60.
        std::string first = r.body.substr(0, std::min(r.body.find('\n'), size_t(60)));
        why = core::FormatMessage(kMsgWebNotCsv, check.why, Masked(Trim(first), key));
      } else if (check.days == 0) {
        ++withoutDays;
        core::ConsolePrint(core::MessageText(kMsgWebNoDay), shownUser, Iso(s.from), Iso(s.to));
        // Goes straight to the next security, past the failure report at the end of the loop.
        continue;
      } else {
        const std::string path = dos::JoinPath(folder, WebFileName(s.user));
        // The answer is written as it came, byte order mark included; the checks worked on copies.
        int err = WriteBeside(path, r.body);
        if (err != 0) {
          why = core::FormatMessage(kMsgWebUnwritten, platform::ShowControls(path), dos::ErrorText(err));
        } else {
          ++withDays;
          result.files.push_back(path);
          core::ConsolePrint(core::MessageText(kMsgWebDays), shownUser, check.days, Iso(s.from), Iso(s.to));
          continue;
        }
      }
    } else {
      why = Reason(r, timings, shownUrl, key);
    }
    // Reached only with a reason in why, as both good outcomes have continued by now.
    failed.push_back(shownUser);
    core::ConsolePrint(core::MessageText(kMsgWebFailed), shownUser, why);
  }
  progress.reset();
  result.summary = core::FormatMessage(kMsgWebSummary, done, withDays, withoutDays, int(failed.size()));
  core::ConsoleWrite(result.summary);
  if (!failed.empty()) {
    std::string names;
    for (const std::string& f : failed) names += (names.empty() ? "" : " ") + f;
    core::ConsolePrint(core::MessageText(kMsgWebFailedList), names);
    // Securities not reached because of a stop are not among the failed; result.stopped tells of
    // them.
    result.code = kWebSomeFailed;
  }
  gLastFiles = result.files;
  return result;
}

}  // namespace download
