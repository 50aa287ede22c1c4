// Service 6, "Web Quotes": daily prices over HTTP(S) for every security of
// the data directories, one CSV file per security into WEBDIR.
//
// The list is the dial-up download's (the daily securities of DATA_DIR,
// minus "NOQUOTE.SYM", plus "TICKER.IN"), each user symbol turned into the
// site's through "WEB.XLT". Each security is asked for the days after its
// last record up to today (WEBYEARS years for one without records); one
// complete to today is not asked. What a site sends is kept only when it
// is a CSV of quote lines; each file is written beside its place and
// renamed into it, so a stopped run never leaves half a file.
//
// HTTP goes through an HttpClient (http_client.h); the waits between
// requests and between tries go through the platform clock (Env::SleepNs),
// so a test runs the whole logic against a scripted client in no time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "download/http_client.h"

namespace download {

constexpr int kServiceWeb = 5;        // the service index; run option -D 6
constexpr int16_t kWebSomeFailed = 105;
constexpr const char* kWebUserAgent = "Quorvane/1.09";
constexpr const char* kWebTranslationFile = "WEB.XLT";
constexpr size_t kWebSymbolMax = 31;  // each side of a WEB.XLT line

// --- WEB.XLT: "USER=site" lines, each side up to 31 characters; the site
// side keeps its case. The first line for a user symbol wins (case-blind).
struct WebTranslations {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string ToSite(const std::string& user) const;
};
// False for a line without "=", with an empty side, or a side longer than
// 31 characters (refused, never cut: a cut symbol would be another one).
bool ParseWebTranslationLine(const std::string& line, std::string& user, std::string& site);
// A missing file gives no translations.
WebTranslations LoadWebTranslations(const std::string& fileName);

// --- Names and addresses.
// Every byte other than a letter, digit, '-', '.', '_' or '~' as %XX.
std::string PercentEncode(const std::string& text);
// The file of a user symbol in WEBDIR: letters, digits, '.', '-' and '_'
// kept, every other byte as %XX (so no symbol names a folder or another
// file), and ".CSV".
std::string WebFileName(const std::string& userSymbol);
// Back from such a name (the folder part is ignored); false for a name
// that is not one (no ".CSV", a bad %XX, an empty symbol).
bool SymbolFromWebFileName(const std::string& fileName, std::string& symbol);

struct CivilDate {
  int year = 0;  // the full year
  int month = 0;
  int day = 0;
  bool operator<(const CivilDate& o) const {
    return year != o.year ? year < o.year : month != o.month ? month < o.month : day < o.day;
  }
  bool operator==(const CivilDate& o) const { return year == o.year && month == o.month && day == o.day; }
};
CivilDate NextDay(CivilDate d);
// The same day `years` earlier (29 February becomes the 28th).
CivilDate YearsBefore(CivilDate d, int years);

struct UrlFields {
  std::string symbol;  // the site's
  CivilDate from, to;
  std::string key;
};
// The template with {symbol}, {from}, {to} (YYYYMMDD), {from_iso},
// {to_iso} (YYYY-MM-DD) and {key} filled in, each percent-encoded. With
// `masked` the key is "***", for every text a person sees.
std::string ExpandWebUrl(const std::string& urlTemplate, const UrlFields& fields, bool masked);
// Only http:// and https:// addresses are asked (case-blind scheme).
bool WebSchemeAllowed(const std::string& url);

// --- One security to ask for.
struct WebSecurity {
  std::string user;   // the data directory's symbol (or TICKER.IN's)
  std::string site;   // through WEB.XLT
  CivilDate from, to;
  bool listedOnly = false;  // in TICKER.IN, in no data directory
};

// The first day a security still needs, from its last record's date value
// (0 for none); nothing when it is complete to today.
bool WebRange(float lastDate, const CivilDate& today, int years, CivilDate& from);

// How a response's body reads as quotes: its data lines (not the header),
// or why it is no CSV of quote lines (a text for the console).
struct CsvCheck {
  bool usable = false;
  int days = 0;
  std::string why;
};
CsvCheck CheckQuoteCsv(const std::string& body);

struct WebTimings {
  HttpLimits limits;
  int maxTries = 4;
  int64_t firstRetryWaitMs = 2000;  // doubled after each further try
  int64_t maxRetryAfterMs = 5 * 60 * 1000;
};

struct WebRunResult {
  int16_t code = 0;                  // 0, kWebSomeFailed, or kDownloadNoDialogue
  std::vector<std::string> files;    // the files this run wrote, in the order asked
  bool stopped = false;              // Escape: what came is kept
  std::string summary;               // the closing line, for a box
};

// The whole download with the configuration of core::gConfig and today
// of core::CurrentRun(); the format driver must be selectable.
WebRunResult RunWebDownload(HttpClient& client, const WebTimings& timings);

// The last run's files, for -u (RunWebDownload keeps them here too).
const std::vector<std::string>& LastWebFiles();

}  // namespace download
