// One security's chart for the day's page: its last trading days as
// high-low bars with the close, volume bars below with the line of its
// average volume, the newest day marked, dates and prices on the axes.
// Inline SVG with integer coordinates; each kind of mark is one path, so
// that 60 days cost a few kilobytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/html_text.h"

namespace update {

struct ChartDay {
  int32_t date = 0;  // YYYYMMDD
  float high = 0;
  float low = 0;
  float close = 0;
  float volume = 0;
};

struct ChartInput {
  std::string symbol;          // outside text: escaped where it is put
  std::vector<ChartDay> days;  // oldest first, the newest day last
  float averageVolume = 0;
};

// "YYYY-MM-DD".
std::string IsoDate(int32_t yyyymmdd);
// A data file's date value (YYMMDD, YY the year - 1900) as YYYYMMDD.
int32_t FullDate(float dateValue);
// The chart's text alternative, unescaped: the symbol, the first and the
// last date and the lowest and the highest close shown.
std::string ChartLabel(const ChartInput& chart);
// The <svg> element (role "img", the label above); empty without days.
std::string SvgChart(const ChartInput& chart);
// The same, put where the page is being made.
void PutSvgChart(PageText& out, const ChartInput& chart);
// std::lround (halves away from zero) of a coordinate; a chart places
// some 250 of them.
long RoundCoordinate(double v);

}  // namespace update
