// The day's page "qrv.html": the activity report as one self-contained
// HTML page that a browser opens from the disk, with a chart for every
// flagged security. Written beside the report by every run that writes
// the report (HTML_REPORT 1), from the figures the report's lines are
// made of; see report.cpp for where they are collected.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "update/svg_chart.h"

namespace update {

constexpr const char* kPageFileName = "qrv.html";
// The trading days a flagged security's chart shows at most.
constexpr int kChartDays = 60;
// Rows of each of the movers' tables.
constexpr int kMovers = 10;

// One updated security as its report line gives it.
struct PageRow {
  std::string name, symbol;  // outside text, unescaped
  int directory = 0;         // 1 for the first data directory
  int32_t date = 0;          // YYYYMMDD of its newest day
  // The report's figures, as floats as the data files hold them: a page
  // keeps a row for every security of the run.
  float close = 0, change = 0, changePct = 0, volume = 0, volumePct = 0;
  int records = 0;
  bool volumeFlag = false, newHigh = false, newLow = false, priceFlag = false;
  int colour = 7;    // the attribute of its console line
  int chart = -1;    // its chart in ActivityPage::charts, -1 for none
  bool Flagged() const { return volumeFlag || newHigh || newLow || priceFlag; }
};

struct ActivityPage {
  std::string runTime;                   // "YYYY-MM-DD HH:MM"
  bool reportsOnly = false;
  std::vector<std::string> directories;  // as configured
  // In the report's order. A deque grows by blocks, never by moving every
  // row to a twice larger copy: with tens of thousands of rows that copy
  // alone would be the largest memory of the run.
  std::deque<PageRow> rows;
  std::vector<ChartInput> charts;
  std::vector<std::string> notes;        // the report's own note lines
  int notUpdated = 0;
  int created = 0;
};

// The page, given to `put` in pieces of some tens of kilobytes, in order,
// so that a page of many thousand rows is never held whole. Every outside
// text in it is escaped; the one script (sorting the table by a column)
// holds none. False as soon as `put` is.
using PagePiece = platform::WritePiece;
bool RenderActivityPage(const ActivityPage& page, const PagePiece& put);
// The whole page in one text.
std::string RenderActivityPage(const ActivityPage& page);

// Writes the text beside `name` and renames it over the old page, through
// the platform Env: a stopped run leaves the old page or the new one. False
// with errno when it could not; no temporary file is left then.
bool ReplaceFileWith(const std::string& name, const std::string& text);
// The same for a text made in pieces: `produce` gives each to the PagePiece
// it gets, and says whether it could make them all.
bool ReplaceFileWith(const std::string& name, const std::function<bool(const PagePiece&)>& produce);

}  // namespace update
