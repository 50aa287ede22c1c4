#include "update/html_report.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>

#include "platform/env.h"
#include "update/html_text.h"

namespace update {

namespace {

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

void PutMarks(PageText& out, const PageRow& r) {
  bool gap = false;
  if (r.volumeFlag) out.Add('V'), gap = true;
  if (r.newHigh) {
    if (gap) out.Add(' ');
    out.Add("<span class=nh>NH</span>"), gap = true;
  }
  if (r.newLow) {
    if (gap) out.Add(' ');
    out.Add("<span class=nl>NL</span>");
  }
}

// A row's start: its tag with the class of its console colours (0x2F,
// 0x4F, 0x2E, 0x4E: white or yellow on green or red) and its first cell.
std::string_view RowStart(const PageRow& r) {
  switch (r.colour) {
    case 0x2F: return "<tr class=c47><td>";
    case 0x4F: return "<tr class=c79><td>";
    case 0x2E: return "<tr class=c46><td>";
    case 0x4E: return "<tr class=c78><td>";
    default: return "<tr><td>";
  }
}

// The symbol, as a link to its chart where it has one (a place on this page).
void PutSymbol(PageText& out, const PageRow& r) {
  if (r.chart < 0) {
    out.Escaped(r.symbol);
    return;
  }
  out.Add("<a href=\"#chart");
  out.Int(long(r.chart) + 1);
  out.Add("\">");
  out.Escaped(r.symbol);
  out.Add("</a>");
}

// How a movers' table shows its figure: printf's "%+.<decimals>f%%".
struct MoverFigure {
  float PageRow::*figure;
  int decimals;
};

void PutMovers(PageText& out, const ActivityPage& page, const char* caption, const char* heading,
               const std::vector<size_t>& order, MoverFigure shown) {
  out.Add("<table class=movers><caption>");
  out.Add(caption);
  out.Add("</caption><thead><tr><th>Name<th>Symbol<th>Close<th>");
  out.Add(heading);
  out.Add("</thead><tbody>");
  for (size_t i : order) {
    const PageRow& r = page.rows[i];
    out.Add("<tr><td>");
    out.Escaped(r.name);
    out.Add("<td>");
    PutSymbol(out, r);
    out.Add("<td>");
    out.Fixed(r.close, 2);
    out.Add("<td>");
    out.Fixed(r.*shown.figure, shown.decimals, true);
    out.Add('%');
  }
  if (order.empty()) out.Add("<tr><td colspan=4>None");
  out.Add("</tbody></table>\n");
}

// The first kMovers rows by the figure, largest first (or smallest, for
// the losses), among those for which `take` holds; ties keep the report's
// order.
template <typename Take>
std::vector<size_t> Leaders(const ActivityPage& page, float PageRow::*figure, bool largest, Take take) {
  // Only the first few are wanted of thousands of rows: each row is held
  // against the last of the leaders so far, and most go no further.
  struct Leader {
    double figure;
    size_t row;
  };
  const auto before = [largest](const Leader& a, const Leader& b) {
    if (a.figure != b.figure) return largest ? a.figure > b.figure : a.figure < b.figure;
    return a.row < b.row;
  };
  std::vector<Leader> leaders;
  leaders.reserve(kMovers + 1);
  bool numbers = true;
  size_t i = 0;
  for (const PageRow& r : page.rows) {
    if (take(r)) {
      const Leader l{r.*figure, i};
      // A figure that is no number orders with nothing: such rows are
      // sorted as they always were, below.
      if (std::isnan(l.figure)) {
        numbers = false;
        break;
      }
      if (leaders.size() < size_t(kMovers) || before(l, leaders.back())) {
        leaders.insert(std::upper_bound(leaders.begin(), leaders.end(), l, before), l);
        if (leaders.size() > size_t(kMovers)) leaders.pop_back();
      }
    }
    ++i;
  }
  std::vector<size_t> order;
  if (numbers) {
    for (const Leader& l : leaders) order.push_back(l.row);
    return order;
  }
  for (size_t k = 0; k < page.rows.size(); ++k)
    if (take(page.rows[k])) order.push_back(k);
  const auto rowBefore = [&](size_t a, size_t b) {
    return before(Leader{page.rows[a].*figure, a}, Leader{page.rows[b].*figure, b});
  };
  const size_t n = std::min(order.size(), size_t(kMovers));
  std::partial_sort(order.begin(), order.begin() + long(n), order.end(), rowBefore);
  order.resize(n);
  return order;
}

void PutCount(PageText& out, const char* label, size_t n) {
  out.Add("<tr><th scope=row>");
  out.Add(label);
  out.Add("<td>");
  out.Int(long(n));
}

}  // namespace

bool RenderActivityPage(const ActivityPage& page, const PagePiece& put) {
  constexpr size_t kPiece = 64 * 1024;
  bool given = true;
  std::string piece;
  piece.reserve(kPiece + 16 * 1024);
  PageText out(piece);
  // Gives what is made so far once it is a piece's worth (or at the end).
  const auto spill = [&](bool last) {
    if (!given || (!last && out.size() < kPiece)) return;
    out.Flush();
    if (!piece.empty()) given = put(piece);
    piece.clear();
  };
  std::set<int32_t> days;
  size_t highs = 0, lows = 0, volumeFlags = 0, priceFlags = 0;
  for (const PageRow& r : page.rows) {
    // The rows of a run are mostly of one day.
    if (days.empty() || r.date != *days.rbegin()) days.insert(r.date);
    highs += r.newHigh, lows += r.newLow, volumeFlags += r.volumeFlag, priceFlags += r.priceFlag;
  }
  std::string dayText;
  for (int32_t d : days) dayText += (dayText.empty() ? "" : ", ") + IsoDate(d);
  if (dayText.empty()) dayText = "none";

  out.Add("<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n");
  out.Add("<meta name=viewport content=\"width=device-width, initial-scale=1\">\n");
  out.Add("<title>Quorvane activity report, ");
  out.Add(dayText);
  out.Add("</title>\n<style>");
  out.Add(kStyle);
  out.Add("</style>\n</head>\n<body>\n");
  out.Add("<h1>Quorvane activity report</h1>\n<p>");
  out.Add(days.size() > 1 ? "Trading days: " : "Trading day: ");
  out.Add(dayText);
  if (page.reportsOnly) out.Add(" (reports only)");
  out.Add(". Run of ");
  out.Escaped(page.runTime);
  out.Add(".</p>\n");
  out.Add("<h2>Data directories</h2>\n<ol>");
  for (const std::string& d : page.directories) {
    out.Add("<li>");
    out.Escaped(d);
  }
  out.Add("</ol>\n<table class=counts><tbody>");
  PutCount(out, "Securities updated", page.rows.size());
  PutCount(out, "Not updated", size_t(page.notUpdated));
  PutCount(out, "Created", size_t(page.created));
  PutCount(out, "New highs", highs);
  PutCount(out, "New lows", lows);
  PutCount(out, "Volume flags", volumeFlags);
  PutCount(out, "Price flags", priceFlags);
  out.Add("</tbody></table>\n");

  out.Add("<h2>Movers</h2>\n");
  PutMovers(out, page, "Largest gains", "Change %",
            Leaders(page, &PageRow::changePct, true, [](const PageRow& r) { return r.changePct > 0; }),
            {&PageRow::changePct, 1});
  PutMovers(out, page, "Largest losses", "Change %",
            Leaders(page, &PageRow::changePct, false, [](const PageRow& r) { return r.changePct < 0; }),
            {&PageRow::changePct, 1});
  PutMovers(out, page, "Largest volumes against their average", "Volume %",
            Leaders(page, &PageRow::volumePct, true, [](const PageRow& r) { return r.volume > 0; }),
            {&PageRow::volumePct, 0});

  out.Add("<h2>Securities</h2>\n<table class=sortable id=securities><thead><tr><th>Name<th>Symbol<th>Dir"
          "<th>Close<th>Change<th>Change %<th>Volume<th>Volume %<th>Records<th>Flags</thead>\n<tbody>\n");
  for (const PageRow& r : page.rows) {
    out.Add(RowStart(r));
    out.Escaped(r.name);
    out.Add("<td>");
    PutSymbol(out, r);
    // "<td>%d<td>%.2f<td>%+.2f<td>%+.1f%%<td>%.0f<td>%+.0f%%<td>%d<td>"
    out.Add("<td>");
    out.Int(r.directory);
    out.Add("<td>");
    out.Fixed(r.close, 2);
    out.Add("<td>");
    out.Fixed(r.change, 2, true);
    out.Add("<td>");
    out.Fixed(r.changePct, 1, true);
    out.Add("%<td>");
    out.Fixed(r.volume, 0);
    out.Add("<td>");
    out.Fixed(r.volumePct, 0, true);
    out.Add("%<td>");
    out.Int(r.records);
    out.Add("<td>");
    PutMarks(out, r);
    out.Add('\n');
    spill(false);
  }
  out.Add("</tbody></table>\n");

  out.Add("<h2>Charts of the flagged securities</h2>\n");
  if (page.charts.empty()) out.Add("<p>No security was flagged.</p>\n");
  std::vector<const PageRow*> rowOfChart(page.charts.size(), nullptr);
  for (const PageRow& r : page.rows)
    if (r.chart >= 0 && size_t(r.chart) < rowOfChart.size()) rowOfChart[size_t(r.chart)] = &r;
  for (size_t i = 0; i < page.charts.size(); ++i) {
    const ChartInput& c = page.charts[i];
    const PageRow* row = rowOfChart[i];
    out.Add("<figure id=chart");
    out.Int(long(i) + 1);
    out.Add("><figcaption>");
    if (row) {
      out.Escaped(row->name);
      out.Add(' ');
    }
    out.Add('(');
    out.Escaped(c.symbol);
    out.Add(")</figcaption>");
    PutSvgChart(out, c);
    out.Add("</figure>\n");
    spill(false);
  }

  out.Add("<h2>Notes</h2>\n");
  if (page.notes.empty()) {
    out.Add("<p>None.</p>\n");
  } else {
    out.Add("<ul>");
    for (const std::string& n : page.notes) {
      out.Add("<li>");
      out.Escaped(n);
      out.Add('\n');
    }
    out.Add("</ul>\n");
  }
  out.Add("<script>");
  out.Add(kScript);
  out.Add("</script>\n</body>\n</html>\n");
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
