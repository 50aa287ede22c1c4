#include "update/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "update/html_text.h"

namespace update {

namespace {

// The drawing's frame, in SVG user units.
constexpr int kWidth = 600;
constexpr int kHeight = 250;
constexpr int kLeft = 56;    // room for the prices
constexpr int kRight = 592;
constexpr int kPriceTop = 8;
constexpr int kPriceBottom = 168;
constexpr int kVolumeTop = 182;
constexpr int kVolumeBottom = 232;
constexpr int kDateLine = 246;
constexpr int kMaxStep = 9;  // a bar's column at most

std::string Int(long v) { return std::to_string(v); }

// Appends a whole number: a chart's paths are made of hundreds of them.
void Put(std::string& out, long v) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  out.append(text, size_t(end - text));
}

// A relative move in a path: the sign is its own separator.
void PutMove(std::string& out, long dx, long dy) {
  out += 'm';
  Put(out, dx);
  if (dy >= 0) out += ' ';
  Put(out, dy);
}

std::string Price(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}


}  // namespace

std::string IsoDate(int32_t d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(d / 10000), int(d / 100 % 100), int(d % 100));
  return text;
}

int32_t FullDate(float dateValue) { return int32_t(dateValue) + 19000000; }

std::string ChartLabel(const ChartInput& c) {
  if (c.days.empty()) return c.symbol;
  float lo = c.days[0].close, hi = c.days[0].close;
  for (const ChartDay& d : c.days) {
    lo = std::min(lo, d.close);
    hi = std::max(hi, d.close);
  }
  return "Chart of " + c.symbol + ", " + Int(long(c.days.size())) + " trading days from " +
         IsoDate(c.days.front().date) + " to " + IsoDate(c.days.back().date) + ", lowest close " + Price(lo) +
         ", highest close " + Price(hi);
}

std::string SvgChart(const ChartInput& c) {
  if (c.days.empty()) return std::string();
  const long n = long(c.days.size());
  const long step = std::max(1L, std::min(long(kMaxStep), (kRight - kLeft) / n));
  const auto x = [&](long i) { return kLeft + i * step + step / 2; };

  float lo = c.days[0].low, hi = c.days[0].high, vmax = c.averageVolume;
  for (const ChartDay& d : c.days) {
    lo = std::min({lo, d.low, d.close});
    hi = std::max({hi, d.high, d.close});
    vmax = std::max(vmax, d.volume);
  }
  double range = double(hi) - double(lo);
  if (!(range > 0)) range = std::max(1.0, std::fabs(double(hi)) / 10);
  if (!(vmax > 0)) vmax = 1;
  const auto yPrice = [&](float p) {
    return long(std::lround(kPriceTop + (double(hi) - double(p)) / range * (kPriceBottom - kPriceTop)));
  };
  const auto yVolume = [&](float v) {
    return long(std::lround(kVolumeBottom - double(std::max(0.0f, v)) / double(vmax) * (kVolumeBottom - kVolumeTop)));
  };

  // High-low bars, close ticks and volume bars: three paths of relative
  // moves, each day a few characters.
  std::string bars, closes, volumes;
  bars.reserve(size_t(n) * 12);
  closes.reserve(size_t(n) * 12);
  volumes.reserve(size_t(n) * 12);
  long penBars = 0, penCloses = 0, penVolumes = 0;
  for (long i = 0; i < n; ++i) {
    const ChartDay& d = c.days[size_t(i)];
    const long top = yPrice(std::max(d.high, d.low)), bottom = yPrice(std::min(d.high, d.low));
    const long yc = yPrice(d.close), yv = yVolume(d.volume);
    const long length = std::max(1L, bottom - top);
    if (i == 0) {
      bars += 'M', Put(bars, x(0)), bars += ' ', Put(bars, top);
      closes += 'M', Put(closes, x(0)), closes += ' ', Put(closes, yc);
      volumes += 'M', Put(volumes, x(0)), volumes += ' ', Put(volumes, kVolumeBottom);
    } else {
      PutMove(bars, step, top - penBars);
      PutMove(closes, step - 3, yc - penCloses);
      PutMove(volumes, step, kVolumeBottom - penVolumes);
    }
    bars += 'v', Put(bars, length);
    penBars = top + length;
    closes += "h3";
    penCloses = yc;
    const long height = std::max(1L, kVolumeBottom - yv);
    volumes += "v-", Put(volumes, height);
    penVolumes = kVolumeBottom - height;
  }

  std::string svg = "<svg class=chart role=img aria-label=\"" + HtmlEscape(ChartLabel(c)) + "\" viewBox=\"0 0 " +
                    Int(kWidth) + " " + Int(kHeight) + "\" width=" + Int(kWidth) + " height=" + Int(kHeight) + ">";
  // The newest day's column, behind its bars.
  svg += "<rect class=today x=" + Int(x(n - 1) - step / 2) + " y=" + Int(kPriceTop) + " width=" + Int(step) +
         " height=" + Int(kVolumeBottom - kPriceTop) + " />";
  svg += "<path class=axis d=\"M" + Int(kLeft) + " " + Int(kPriceTop) + "V" + Int(kPriceBottom) + "H" + Int(kRight) +
         "M" + Int(kLeft) + " " + Int(kVolumeTop) + "V" + Int(kVolumeBottom) + "H" + Int(kRight) + "\"/>";
  svg += "<path class=bars d=\"" + bars + "\"/>";
  svg += "<path class=closes d=\"" + closes + "\"/>";
  svg += "<path class=volumes stroke-width=\"" + Int(std::max(1L, step - 3)) + "\" d=\"" + volumes + "\"/>";
  if (c.averageVolume > 0) {
    svg += "<path class=average d=\"M" + Int(kLeft) + " " + Int(yVolume(c.averageVolume)) + "H" + Int(kRight) + "\"/>";
  }
  // Prices at the top and the bottom of the bars' scale, dates under the
  // first and the last day.
  svg += "<text x=" + Int(kLeft - 4) + " y=" + Int(kPriceTop + 4) + " text-anchor=end>" + Price(hi) + "</text>";
  svg += "<text x=" + Int(kLeft - 4) + " y=" + Int(kPriceBottom + 4) + " text-anchor=end>" + Price(lo) + "</text>";
  svg += "<text x=" + Int(kLeft) + " y=" + Int(kDateLine) + ">" + IsoDate(c.days.front().date) + "</text>";
  svg += "<text x=" + Int(kRight) + " y=" + Int(kDateLine) + " text-anchor=end>" + IsoDate(c.days.back().date) +
         "</text>";
  svg += "</svg>";
  return svg;
}

}  // namespace update
