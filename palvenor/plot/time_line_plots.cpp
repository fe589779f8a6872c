// The time-line plots: frame and title, magnitude axis, time axis, full moons, measurements,
// model curve, observer legend and credit, for the three windows in the order 1, 2, 3.
//
// The time axis starts at 0h of the first day of T0's month (for months: of January of T0's
// year) and advances by an hour, a day, a ten-day step (1st, 11th, 21st of every month) or a
// month, drawing the ticks that fall inside the window. The full moons are found by walking the
// phases of the Moon: 26 days after a full moon the next search lands on the next full moon,
// 5 days after any other phase on the next phase.
#include "palvenor/plot/time_line_plots.h"

#include <cmath>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/date_text.h"
#include "palvenor/astro/light_time.h"
#include "palvenor/astro/moon_phases.h"
#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/astro/trigonometry.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/io/html_text.h"

inline constexpr long double kTwoPi = 6.283185307179586476925L;  // 80-bit
inline constexpr long double kHour = 1.0L / 24.0L;               // days, 80-bit
inline constexpr long double kPredictionSpan = 1.2L;             // days, 80-bit
inline constexpr float kHalfDay32 = 0.5f;                        // days, 32-bit
inline constexpr int32_t kMaxCurvePoints = 10000;  // no curve from 100 rotations in the window
inline constexpr int kTickLength = 100;

enum class TimeUnit { kHours, kDays, kTenDays, kMonths };

static int32_t Nearest(long double x) { return NearestCoordinate(x); }

// A window longer than this, or outside the era from the origin of the Julian days to about the
// year 8900, comes from a wrong date in the observation file (photometry covers a few centuries
// at most): its time axis and its full moons are left out rather than walking millions of months
// or lunations, or asking the moon-phase series for an era where it no longer converges. The
// walks also stop where a step no longer advances a 64-bit Julian day.
static constexpr double kMaxTimeLineSpan = 100000;  // days, about 270 years
static constexpr double kLastDrawableDay = 5e6;     // Julian day, about the year 8977

static bool DrawableWindow(double t0, double t1) {
  return std::isfinite(t0) && std::isfinite(t1) && t1 > t0 && t1 - t0 <= kMaxTimeLineSpan &&
         t0 >= 0 && t1 <= kLastDrawableDay;
}

// "YYYY-MM-DD" of the 0h nearest to tau ("?" outside the calendar).
static std::string MidnightDateText(double tau) {
  const double midnight = static_cast<double>(RoundHalfEven(tau - 0.5L) + 0.5L);
  return CalendarDateText(midnight, 0);
}

// The label at a tick of the time axis, or the empty text.
static std::string TickLabel(TimeUnit unit, double tau, double day) {
  const int32_t h = Nearest(24.0L * day) % 24;
  const int32_t wholeDay = Nearest(day);
  const bool dated = (unit == TimeUnit::kHours && h == 0) || unit == TimeUnit::kDays ||
                     (unit == TimeUnit::kTenDays &&
                      (wholeDay == 1 || wholeDay == 11 || wholeDay == 21)) ||
                     unit == TimeUnit::kMonths;
  if (dated) return "LB" + MidnightDateText(tau) + kLabelEnd + ";";
  if (unit == TimeUnit::kHours && h % 4 == 0) return "LB" + IntToText(h, 0) + "h" + kLabelEnd + ";";
  return {};
}

// The next tick time after tau.
static double AdvanceTick(TimeUnit unit, double tau) {
  double y = 0, mo = 0, d = 0;
  switch (unit) {
    case TimeUnit::kHours:
      return static_cast<double>(tau + kHour);
    case TimeUnit::kDays:
      return tau + 1;
    case TimeUnit::kTenDays:
      tau = tau + 10;
      CalendarDate(tau, y, mo, d);
      if (Nearest(d) == 31) {
        tau = tau + 1;
        CalendarDate(tau, y, mo, d);
      }
      if (Nearest(d) >= 2 && Nearest(d) <= 10) tau = tau + 1 - Nearest(d);
      return tau;
    case TimeUnit::kMonths:
      tau = tau + 31;
      CalendarDate(tau, y, mo, d);
      if (Nearest(d) != 1) tau = tau + 1 - Nearest(d);
      return tau;
  }
  return tau;
}

std::string TimeAxisText(double t0, double t1, int bottom) {
  if (!DrawableWindow(t0, t1)) return {};
  const double span = t1 - t0;
  const TimeUnit unit = span <= 1.5 ? TimeUnit::kHours
                        : span <= 32 ? TimeUnit::kDays
                        : span <= 60 ? TimeUnit::kTenDays
                                     : TimeUnit::kMonths;
  double y = 0, mo = 0, d = 0;
  CalendarDate(t0, y, mo, d);
  d = 1.0;
  if (unit == TimeUnit::kMonths) mo = 1.0;
  double tau = JulianDay(y, mo, d);
  std::string text;
  do {
    CalendarDate(tau, y, mo, d);
    if (t0 <= tau && tau <= t1) {
      const int32_t xt = 500 + Nearest(10000.0L * (tau - t0) / (t1 - t0));
      text += "PU" + IntCoordinate(xt) + "," + IntCoordinate(bottom) + ";PD" + IntCoordinate(xt) +
              "," + IntCoordinate(bottom - kTickLength) + ";";
      text += TickLabel(unit, tau, d);
    }
    const double previous = tau;
    tau = AdvanceTick(unit, tau);
    if (!(tau > previous)) break;
  } while (!(tau > t1));
  return text;
}

std::string FullMoonText(double t0, double t1, int bottom) {
  if (!DrawableWindow(t0, t1)) return {};
  std::string text;
  MoonPhase r;
  NextMoonPhase(t0, r);
  // The walk goes on past a phase that falls exactly on T1, so that a full moon at T1 is drawn.
  double last = 0;
  do {
    last = r.julianDay;
    if (r.name == kFullMoonName) {
      if (r.julianDay <= t1) {
        const long double x = 500 + 10000.0L * (r.julianDay - t0) / (t1 - t0);
        text += "PU" + RealCoordinate(static_cast<double>(x)) + "," +
                IntCoordinate(bottom - kTickLength) + ";CI20;";
      }
      NextMoonPhase(r.julianDay + 26, r);
    } else {
      NextMoonPhase(r.julianDay + 5, r);
    }
  } while (!(r.julianDay > t1) && r.julianDay > last);
  return text;
}

std::string ModelCurveText(double t0, double t1, int bottom, int height, double yLow, double yHigh,
                           double period, const TimeLineData& data, const CoefficientTable& table,
                           bool lightTime) {
  if (!(period > 0)) return {};
  const long double points = RoundHalfEven(100.0L * (t1 - t0) / period);
  if (!(points < kMaxCurvePoints)) return {};
  int32_t nc = static_cast<int32_t>(points);
  if (nc < 1) nc = 1;  // a window shorter than 1/200 of the period: the two end points
  const double omega = static_cast<double>(kTwoPi / period);
  const long double xStep = 10000.0L / nc;
  const double c1 = table.entry[1].value;
  std::string text;
  for (int32_t i = 0; i <= nc; ++i) {
    double tau = static_cast<double>(t0 + static_cast<long double>(t1 - t0) * i / nc);
    if (lightTime) tau = tau - LightTimeCorrection(tau, objectInfo.rightAscension,
                                                   objectInfo.declination);
    const long double phi = (static_cast<long double>(tau) - data.epoch) * omega;
    long double w = c1;
    for (int h = 1; h <= data.degree; ++h) {
      double s = 0, c = 0;
      SinCos(static_cast<double>((h + data.shift) * phi), s, c);
      w += table.entry[CosineEntry(data.packets, h)].value * c +
           table.entry[SineEntry(data.packets, h)].value * s;
    }
    const long double x = 500 + xStep * i;
    const long double y = bottom + height * (yHigh - w) / (yHigh - yLow);
    const std::string point = RealCoordinate(static_cast<double>(x)) + "," +
                              RealCoordinate(static_cast<double>(y));
    text += i == 0 ? "LT;PU" + point + ";PD" : "," + point;
  }
  return text;
}

// The window, range and layout of time line k.
struct TimeLineFrame {
  double t0 = 0, t1 = 0;     // window (Julian days)
  double yLow = 0, yHigh = 0;  // magnitude range, bright end Ylo at the top (mag)
  int bottom = 0, height = 0;  // vertical extent (plotter units)
};

static TimeLineFrame FrameOf(int k, const TimeLineData& data) {
  TimeLineFrame f;
  if (k == 3) {
    f.t0 = data.currentJulianDay;
    f.t1 = static_cast<double>(data.currentJulianDay + kPredictionSpan);
    f.yLow = data.bandLow;
    f.yHigh = data.bandHigh;
    f.bottom = plotLayout.timeLine3Bottom;
    f.height = plotLayout.timeLine3Height;
  } else {
    f.t0 = data.firstTime - kHalfDay32;
    f.t1 = data.lastTime + kHalfDay32;
    f.yLow = k == 1 ? MinReal(data.bandLow, data.dataLow) : data.dataLow;
    f.yHigh = k == 1 ? MaxReal(data.bandHigh, data.dataHigh) : data.dataHigh;
    f.bottom = k == 1 ? plotLayout.timeLine1Bottom : plotLayout.timeLine2Bottom;
    f.height = k == 1 ? plotLayout.timeLine1Height : plotLayout.timeLine2Height;
  }
  // A range of no height (every measurement on the same tenth of a magnitude without error
  // bars) has no scale: it is widened by a tenth on both sides.
  if (!(f.yHigh > f.yLow)) {
    const double level = f.yLow;
    f.yLow = level - 0.1;
    f.yHigh = level + 0.1;
  }
  return f;
}

static std::string MagnitudeAxisText(const TimeLineFrame& f) {
  const long double range = static_cast<long double>(f.yHigh) - f.yLow;
  const long double step = MagnitudeTickStep(range);
  const int32_t n = MagnitudeTickCount(range, step);
  std::string text;
  for (int32_t i = n; i >= 0; --i) {
    const std::string yi = IntCoordinate(f.bottom + Nearest(f.height * step * i / range));
    text += "PU50," + yi + ";LB" + RealToText(static_cast<double>(f.yHigh - step * i), 4, 1) +
            kLabelEnd + ";PU400," + yi + ";PD500," + yi + ";";
  }
  return text;
}

static std::string MeasurementsText(const TimeLineFrame& f) {
  const long double scale = f.height / (static_cast<long double>(f.yHigh) - f.yLow);
  std::string text;
  for (int i = 1; i <= observationStore.count; ++i) {
    const Observation& o = observationStore.observation[i];
    if (o.symbol == 0) continue;
    const int32_t xm = 500 + Nearest(10000.0L * (o.time - f.t0) / (f.t1 - f.t0));
    const long double u = f.yHigh - static_cast<long double>(o.magnitude);
    text += PenSelect(static_cast<uint8_t>(o.symbol + 1));
    text += ObserverSymbol(xm, f.bottom + Nearest(scale * u), o.symbol);
    if (runOptions.errorBars) {
      text += "PU" + IntCoordinate(xm) + "," +
              RealCoordinate(static_cast<double>(f.bottom + (u + o.sigma) * scale)) + ";PD" +
              IntCoordinate(xm) + "," +
              RealCoordinate(static_cast<double>(f.bottom + (u - o.sigma) * scale)) + ";";
    }
  }
  return text;
}

void WriteTimeLine(int k, const TimeLineData& data, double& currentPeriod) {
  const TimeLineFrame f = FrameOf(k, data);
  PlotFile plot;
  OpenPlotFile(plot, 3 + k);
  PlotWrite(plot, "PU10500," + IntCoordinate(f.bottom) + ";PD500," + IntCoordinate(f.bottom) +
                      ",500," + IntCoordinate(f.bottom + f.height) + ";PU700,7200;LB" +
                      ConvertText(kConvertPlotLabel, objectInfo.name) + kLabelEnd +
                      ";SI0.15,0.30;LB" + std::string(kLabelLineEnd) + "T=" +
                      RealToText(currentPeriod, 0, 8) + kLabelEnd + ";");
  PlotWrite(plot, MagnitudeAxisText(f));
  PlotWrite(plot, "DI0,-1;");
  PlotWrite(plot, TimeAxisText(f.t0, f.t1, f.bottom));
  PlotWrite(plot, FullMoonText(f.t0, f.t1, f.bottom));
  if (k != 3) PlotWrite(plot, MeasurementsText(f));
  PlotWrite(plot, PenSelect(1));
  if (k != 2) {
    currentPeriod = coefficientTable.entry[PeriodEntry(data.packets, data.degree)].value;
    const bool lightTime =
        k == 3 && objectInfo.rightAscension != 0 && objectInfo.declination != 0;
    PlotWrite(plot, ModelCurveText(f.t0, f.t1, f.bottom, f.height, f.yLow, f.yHigh,
                                   currentPeriod, data, coefficientTable, lightTime));
  }
  PlotWrite(plot, ";DI1,0;");
  if (k != 3) PlotWrite(plot, ObserverLegend(kFourColumnLegend));
  WriteCreditAndClose(plot, false);
}

void WriteTimeLines(double currentJulianDay) {
  const FitModel model = CurrentFitModel();
  TimeLineData data;
  data.dataLow = curveAnalysis.dataLow;
  data.dataHigh = curveAnalysis.dataHigh;
  data.bandLow = curveAnalysis.bandLow;
  data.bandHigh = curveAnalysis.bandHigh;
  data.firstTime = firstTime;
  data.lastTime = lastTime;
  data.epoch = model.epoch;
  data.packets = model.packets;
  data.degree = model.degree;
  data.shift = model.shift;
  data.currentJulianDay = currentJulianDay;
  for (int k = 1; k <= 3; ++k) WriteTimeLine(k, data, currentPeriod);
}
