#include "update/html_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>

#include "core/messages.h"
#include "platform/env.h"
#include "update/html_text.h"

namespace update {

namespace {

// Through the messages' formatter, whose fast path formats as printf does.
std::string Fixed(const char* format, double v) { return core::SafeSprintf(format, v); }

// A figure of the table as printf's "%.Nf" (with `plus`, "%+.Nf") writes
// it: the shortest correctly rounded text, as the formatter gives it, but
// without reading a format for every one of thousands of rows.
void PutFixed(std::string& out, double v, int decimals, bool plus) {
  char text[400];
  char* at = text;
  if (plus && !std::signbit(v)) *at++ = '+';
  const std::to_chars_result r = std::to_chars(at, text + sizeof text, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) {
    out += core::SafeSprintf(std::string(plus ? "%+.*f" : "%.*f"), decimals, v);
    return;
  }
  out.append(text, r.ptr);
}

void PutWhole(std::string& out, int v) {
  char text[16];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  out.append(text, r.ptr);
}

// The console's colours of a flagged line (attributes 0x2F, 0x4F, 0x2E,
// 0x4E: white or yellow on green or red) and the marks' own.
const char kStyle[] =
    "body{font:14px/1.4 sans-serif;margin:1em 2em;color:#111;background:#fff}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{padding:2px 8px;border-bottom:1px solid #ddd;text-align:right;white-space:nowrap}"
    "th{background:#eee;cursor:pointer}"
    "td:first-child,td:nth-child(2),th:first-child,th:nth-child(2){text-align:left}"
    ".movers{display:inline-block;vertical-align:top;margin-right:2em}"
    ".c47{background:#0a0;color:#fff}.c79{background:#a00;color:#fff}"
    ".c46{background:#0a0;color:#ff5}.c78{background:#a00;color:#ff5}"
    "tr[class] a{color:inherit}.nh{color:#fff;background:#0a0}.nl{color:#fff;background:#a00}"
    "figure{display:inline-block;margin:0 1em 1em 0}"
    ".chart{background:#fcfcfc;border:1px solid #ccc}.chart path{shape-rendering:crispEdges}"
    ".chart text{font:11px sans-serif;fill:#333}"
    ".axis{stroke:#999;fill:none}.bars{stroke:#1f4fa0;fill:none}.closes{stroke:#111;fill:none}"
    ".volumes{stroke:#7a9cc6;fill:none}.average{stroke:#d07000;fill:none;stroke-dasharray:4 3}"
    ".today{fill:#ffe9a8}";

// Sorts a table by the column whose heading is clicked (again: the other
// way). It reads the table's own cells and nothing else of the page.
const char kScript[] =
    "(function(){"
    "function key(c){var s=c.textContent.trim();"
    "return /^[-+]?[0-9]+(\\.[0-9]+)?%?$/.test(s)?parseFloat(s):s.toLowerCase();}"
    "function order(a,b){if(typeof a!==typeof b)return typeof a==='number'?-1:1;return a<b?-1:a>b?1:0;}"
    "function sortBy(t,i,h){var b=t.tBodies[0],rows=Array.prototype.slice.call(b.rows);"
    "var up=h.getAttribute('aria-sort')!=='ascending';"
    "rows.sort(function(x,y){var r=order(key(x.cells[i]),key(y.cells[i]));return up?r:-r;});"
    "rows.forEach(function(r){b.appendChild(r);});"
    "Array.prototype.forEach.call(h.parentNode.cells,function(o){o.removeAttribute('aria-sort');});"
    "h.setAttribute('aria-sort',up?'ascending':'descending');}"
    "Array.prototype.forEach.call(document.querySelectorAll('table.sortable'),function(t){"
    "Array.prototype.forEach.call(t.tHead.rows[0].cells,function(h,i){h.tabIndex=0;"
    "h.addEventListener('click',function(){sortBy(t,i,h);});"
    "h.addEventListener('keydown',function(e){if(e.key==='Enter')sortBy(t,i,h);});});});"
    "})();";

void PutMarks(std::string& out, const PageRow& r) {
  const char* gap = "";
  if (r.volumeFlag) out += "V", gap = " ";
  if (r.newHigh) out += gap, out += "<span class=nh>NH</span>", gap = " ";
  if (r.newLow) out += gap, out += "<span class=nl>NL</span>";
}

const char* ColourClass(const PageRow& r) {
  switch (r.colour) {
    case 0x2F: return " class=c47";
    case 0x4F: return " class=c79";
    case 0x2E: return " class=c46";
    case 0x4E: return " class=c78";
    default: return "";
  }
}

// The symbol, as a link to its chart where it has one (a place on this page).
void PutSymbol(std::string& out, const PageRow& r) {
  if (r.chart < 0) {
    AppendHtmlEscaped(out, r.symbol);
    return;
  }
  out += "<a href=\"#chart" + std::to_string(r.chart + 1) + "\">";
  AppendHtmlEscaped(out, r.symbol);
  out += "</a>";
}

void PutMovers(std::string& out, const ActivityPage& page, const char* caption, const char* heading,
               std::vector<size_t> order, float PageRow::*figure, const char* format) {
  out += "<table class=movers><caption>";
  out += caption;
  out += "</caption><thead><tr><th>Name<th>Symbol<th>Close<th>";
  out += heading;
  out += "</thead><tbody>";
  for (size_t i : order) {
    const PageRow& r = page.rows[i];
    out += "<tr><td>";
    AppendHtmlEscaped(out, r.name);
    out += "<td>";
    PutSymbol(out, r);
    out += "<td>" + Fixed("%.2f", r.close) + "<td>" + Fixed(format, r.*figure);
  }
  if (order.empty()) out += "<tr><td colspan=4>None";
  out += "</tbody></table>\n";
}

// The first kMovers rows by the figure, largest first (or smallest, for
// the losses), among those for which `take` holds; ties keep the report's
// order.
std::vector<size_t> Leaders(const ActivityPage& page, float PageRow::*figure, bool largest,
                            bool (*take)(const PageRow&)) {
  std::vector<size_t> order;
  for (size_t i = 0; i < page.rows.size(); ++i)
    if (take(page.rows[i])) order.push_back(i);
  const auto before = [&](size_t a, size_t b) {
    const double x = page.rows[a].*figure, y = page.rows[b].*figure;
    if (x != y) return largest ? x > y : x < y;
    return a < b;
  };
  // Only the first few are wanted of thousands of rows.
  const size_t n = std::min(order.size(), size_t(kMovers));
  std::partial_sort(order.begin(), order.begin() + long(n), order.end(), before);
  order.resize(n);
  return order;
}

void PutCount(std::string& out, const char* label, size_t n) {
  out += "<tr><th scope=row>";
  out += label;
  out += "<td>" + std::to_string(n);
}

}  // namespace

bool RenderActivityPage(const ActivityPage& page, const PagePiece& put) {
  constexpr size_t kPiece = 64 * 1024;
  bool given = true;
  std::string out;
  out.reserve(kPiece + 16 * 1024);
  // Gives what is made so far once it is a piece's worth (or at the end).
  const auto spill = [&](bool last) {
    if (!given || (!last && out.size() < kPiece)) return;
    if (!out.empty()) given = put(out);
    out.clear();
  };
  std::set<int32_t> days;
  size_t highs = 0, lows = 0, volumeFlags = 0, priceFlags = 0;
  for (const PageRow& r : page.rows) {
    days.insert(r.date);
    highs += r.newHigh, lows += r.newLow, volumeFlags += r.volumeFlag, priceFlags += r.priceFlag;
  }
  std::string dayText;
  for (int32_t d : days) dayText += (dayText.empty() ? "" : ", ") + IsoDate(d);
  if (dayText.empty()) dayText = "none";

  out += "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n";
  out += "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>Quorvane activity report, " + dayText + "</title>\n";
  out += std::string("<style>") + kStyle + "</style>\n</head>\n<body>\n";
  out += "<h1>Quorvane activity report</h1>\n";
  out += std::string("<p>") + (days.size() > 1 ? "Trading days: " : "Trading day: ") + dayText +
         (page.reportsOnly ? " (reports only)" : "") + ". Run of " + HtmlEscape(page.runTime) + ".</p>\n";
  out += "<h2>Data directories</h2>\n<ol>";
  for (const std::string& d : page.directories) out += "<li>" + HtmlEscape(d);
  out += "</ol>\n<table class=counts><tbody>";
  PutCount(out, "Securities updated", page.rows.size());
  PutCount(out, "Not updated", size_t(page.notUpdated));
  PutCount(out, "Created", size_t(page.created));
  PutCount(out, "New highs", highs);
  PutCount(out, "New lows", lows);
  PutCount(out, "Volume flags", volumeFlags);
  PutCount(out, "Price flags", priceFlags);
  out += "</tbody></table>\n";

  out += "<h2>Movers</h2>\n";
  PutMovers(out, page, "Largest gains", "Change %",
            Leaders(page, &PageRow::changePct, true, [](const PageRow& r) { return r.changePct > 0; }),
            &PageRow::changePct, "%+.1f%%");
  PutMovers(out, page, "Largest losses", "Change %",
            Leaders(page, &PageRow::changePct, false, [](const PageRow& r) { return r.changePct < 0; }),
            &PageRow::changePct, "%+.1f%%");
  PutMovers(out, page, "Largest volumes against their average", "Volume %",
            Leaders(page, &PageRow::volumePct, true, [](const PageRow& r) { return r.volume > 0; }),
            &PageRow::volumePct, "%+.0f%%");

  out += "<h2>Securities</h2>\n<table class=sortable id=securities><thead><tr><th>Name<th>Symbol<th>Dir"
         "<th>Close<th>Change<th>Change %<th>Volume<th>Volume %<th>Records<th>Flags</thead>\n<tbody>\n";
  for (const PageRow& r : page.rows) {
    out += "<tr";
    out += ColourClass(r);
    out += "><td>";
    AppendHtmlEscaped(out, r.name);
    out += "<td>";
    PutSymbol(out, r);
    // "<td>%d<td>%.2f<td>%+.2f<td>%+.1f%%<td>%.0f<td>%+.0f%%<td>%d<td>"
    out += "<td>", PutWhole(out, r.directory);
    out += "<td>", PutFixed(out, r.close, 2, false);
    out += "<td>", PutFixed(out, r.change, 2, true);
    out += "<td>", PutFixed(out, r.changePct, 1, true), out += '%';
    out += "<td>", PutFixed(out, r.volume, 0, false);
    out += "<td>", PutFixed(out, r.volumePct, 0, true), out += '%';
    out += "<td>", PutWhole(out, r.records);
    out += "<td>";
    PutMarks(out, r);
    out += '\n';
    spill(false);
  }
  out += "</tbody></table>\n";

  out += "<h2>Charts of the flagged securities</h2>\n";
  if (page.charts.empty()) out += "<p>No security was flagged.</p>\n";
  std::vector<const PageRow*> rowOfChart(page.charts.size(), nullptr);
  for (const PageRow& r : page.rows)
    if (r.chart >= 0 && size_t(r.chart) < rowOfChart.size()) rowOfChart[size_t(r.chart)] = &r;
  for (size_t i = 0; i < page.charts.size(); ++i) {
    const ChartInput& c = page.charts[i];
    const PageRow* row = rowOfChart[i];
    out += "<figure id=chart" + std::to_string(i + 1) + "><figcaption>" +
           (row ? HtmlEscape(row->name) + " (" : std::string("(")) + HtmlEscape(c.symbol) + ")</figcaption>" +
           SvgChart(c) + "</figure>\n";
    spill(false);
  }

  out += "<h2>Notes</h2>\n";
  if (page.notes.empty()) {
    out += "<p>None.</p>\n";
  } else {
    out += "<ul>";
    for (const std::string& n : page.notes) out += "<li>" + HtmlEscape(n) + "\n";
    out += "</ul>\n";
  }
  out += std::string("<script>") + kScript + "</script>\n</body>\n</html>\n";
  spill(true);
  return given;
}

std::string RenderActivityPage(const ActivityPage& page) {
  std::string whole;
  RenderActivityPage(page, [&whole](const std::string& piece) {
    whole += piece;
    return true;
  });
  return whole;
}

bool ReplaceFileWith(const std::string& name, const std::string& text) {
  return ReplaceFileWith(name, [&text](const PagePiece& put) { return text.empty() || put(text); });
}

bool ReplaceFileWith(const std::string& name, const std::function<bool(const PagePiece&)>& produce) {
  // Not synced: the rename alone makes a stopped run leave one page or
  // the other, and the page is made again from the data files by any run
  // (qrv -r), so a flush to the disk would only make the run wait for it.
  return platform::ReplaceFile(name, name + ".NEW", produce, false);
}

}  // namespace update
