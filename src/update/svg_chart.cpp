#include "update/svg_chart.h"

#include <algorithm>
#include <cmath>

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

// The parts of a chart that are the same in every chart, made once from
// the frame's numbers: each what stands between two of a chart's own.
struct FrameTexts {
  std::string labelToColumn, columnToStep, stepToBars, beforeTop, topToBottom, bottomToFirstDate, firstToLastDate;
};

const FrameTexts& Frame() {
  static const FrameTexts texts{
      "\" viewBox=\"0 0 " + Int(kWidth) + " " + Int(kHeight) + "\" width=" + Int(kWidth) + " height=" + Int(kHeight) +
          "><rect class=today x=",
      " y=" + Int(kPriceTop) + " width=",
      " height=" + Int(kVolumeBottom - kPriceTop) + " /><path class=axis d=\"M" + Int(kLeft) + " " + Int(kPriceTop) +
          "V" + Int(kPriceBottom) + "H" + Int(kRight) + "M" + Int(kLeft) + " " + Int(kVolumeTop) + "V" +
          Int(kVolumeBottom) + "H" + Int(kRight) + "\"/><path class=bars d=\"",
      "<text x=" + Int(kLeft - 4) + " y=" + Int(kPriceTop + 4) + " text-anchor=end>",
      "</text><text x=" + Int(kLeft - 4) + " y=" + Int(kPriceBottom + 4) + " text-anchor=end>",
      "</text><text x=" + Int(kLeft) + " y=" + Int(kDateLine) + ">",
      "</text><text x=" + Int(kRight) + " y=" + Int(kDateLine) + " text-anchor=end>",
  };
  return texts;
}

// A relative move in a path: the sign is its own separator.
char* PutMove(char* p, long dx, long dy) {
  *p++ = 'm';
  p = PutInt(p, dx);
  if (dy >= 0) *p++ = ' ';
  return PutInt(p, dy);
}

// The first point of a path.
char* PutStart(char* p, long x, long y) {
  *p++ = 'M';
  p = PutInt(p, x);
  *p++ = ' ';
  return PutInt(p, y);
}

// ChartLabel's text of a chart with days; with `escaped`, as it stands in
// an attribute (only the symbol can need it).
void PutLabel(PageText& out, const ChartInput& c, bool escaped) {
  float lo = c.days[0].close, hi = c.days[0].close;
  for (const ChartDay& d : c.days) {
    lo = std::min(lo, d.close);
    hi = std::max(hi, d.close);
  }
  out.Add("Chart of ");
  if (escaped) out.Escaped(c.symbol);
  else out.Add(c.symbol);
  out.Add(", ");
  out.Int(long(c.days.size()));
  out.Add(" trading days from ");
  out.IsoDate(c.days.front().date);
  out.Add(" to ");
  out.IsoDate(c.days.back().date);
  out.Add(", lowest close ");
  out.Fixed(double(lo), 2);
  out.Add(", highest close ");
  out.Fixed(double(hi), 2);
}

// A day of a path: its move and its mark, three numbers and four other
// characters at most.
constexpr size_t kDayChars = 4 + 3 * kLongChars;
static_assert(kDayChars <= PageText::kRoom, "a day's room");

}  // namespace

long RoundCoordinate(double v) {
  // Below 2^52 a double less its whole part is exact, and so is the test
  // against a half.
  if (!(std::fabs(v) < 4.0e15)) return std::lround(v);
  long whole = long(v);  // toward zero
  const double part = v - double(whole);
  if (part >= 0.5) ++whole;
  else if (part <= -0.5) --whole;
  return whole;
}

std::string IsoDate(int32_t d) {
  std::string text;
  PageText(text).IsoDate(d);
  return text;
}

int32_t FullDate(float dateValue) { return int32_t(dateValue) + 19000000; }

std::string ChartLabel(const ChartInput& c) {
  if (c.days.empty()) return c.symbol;
  std::string label;
  {
    PageText text(label);
    PutLabel(text, c, false);
  }
  return label;
}

std::string SvgChart(const ChartInput& c) {
  std::string svg;
  {
    PageText text(svg);
    PutSvgChart(text, c);
  }
  return svg;
}

void PutSvgChart(PageText& out, const ChartInput& c) {
  if (c.days.empty()) return;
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
    return RoundCoordinate(kPriceTop + (double(hi) - double(p)) / range * (kPriceBottom - kPriceTop));
  };
  const auto yVolume = [&](float v) {
    return RoundCoordinate(kVolumeBottom - double(std::max(0.0f, v)) / double(vmax) * (kVolumeBottom - kVolumeTop));
  };
  const FrameTexts& frame = Frame();

  out.Add("<svg class=chart role=img aria-label=\"");
  PutLabel(out, c, true);
  out.Add(frame.labelToColumn);
  // The newest day's column, behind its bars.
  out.Int(x(n - 1) - step / 2);
  out.Add(frame.columnToStep);
  out.Int(step);
  out.Add(frame.stepToBars);

  // High-low bars, close ticks and volume bars: three paths of relative
  // moves, each day a few characters.
  long pen = 0;
  for (long i = 0; i < n; ++i) {
    const ChartDay& d = c.days[size_t(i)];
    const long top = yPrice(std::max(d.high, d.low)), bottom = yPrice(std::min(d.high, d.low));
    const long length = std::max(1L, bottom - top);
    char* p = out.Reserve(kDayChars);
    p = i == 0 ? PutStart(p, x(0), top) : PutMove(p, step, top - pen);
    *p++ = 'v';
    out.Commit(PutInt(p, length));
    pen = top + length;
  }
  out.Add("\"/><path class=closes d=\"");
  for (long i = 0; i < n; ++i) {
    const long yc = yPrice(c.days[size_t(i)].close);
    char* p = out.Reserve(kDayChars);
    p = i == 0 ? PutStart(p, x(0), yc) : PutMove(p, step - 3, yc - pen);
    *p++ = 'h';
    *p++ = '3';
    out.Commit(p);
    pen = yc;
  }
  out.Add("\"/><path class=volumes stroke-width=\"");
  out.Int(std::max(1L, step - 3));
  out.Add("\" d=\"");
  for (long i = 0; i < n; ++i) {
    const long height = std::max(1L, kVolumeBottom - yVolume(c.days[size_t(i)].volume));
    char* p = out.Reserve(kDayChars);
    p = i == 0 ? PutStart(p, x(0), kVolumeBottom) : PutMove(p, step, kVolumeBottom - pen);
    *p++ = 'v';
    *p++ = '-';
    out.Commit(PutInt(p, height));
    pen = kVolumeBottom - height;
  }
  out.Add("\"/>");
  if (c.averageVolume > 0) {
    out.Add("<path class=average d=\"M");
    out.Int(kLeft);
    out.Add(' ');
    out.Int(yVolume(c.averageVolume));
    out.Add('H');
    out.Int(kRight);
    out.Add("\"/>");
  }
  // Prices at the top and the bottom of the bars' scale, dates under the
  // first and the last day.
  out.Add(frame.beforeTop);
  out.Fixed(double(hi), 2);
  out.Add(frame.topToBottom);
  out.Fixed(double(lo), 2);
  out.Add(frame.bottomToFirstDate);
  out.IsoDate(c.days.front().date);
  out.Add(frame.firstToLastDate);
  out.IsoDate(c.days.back().date);
  out.Add("</text></svg>");
}

}  // namespace update
