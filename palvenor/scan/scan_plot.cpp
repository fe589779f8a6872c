// The HP-GL text of the period-scan plot.
#include "palvenor/scan/scan_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "palvenor/astro/text.h"
#include "palvenor/io/html_text.h"
#include "palvenor/io/plot_files.h"

// Layout of the scan plot (plotter units).
inline constexpr int kScanLeft = 500;
inline constexpr int kScanWidth = 10000;
inline constexpr int kScanLegendX = 700;
inline constexpr int kScanTitleY = 7200;
inline constexpr int kScanLegendY = 6950;
inline constexpr int kScanAxisY = 1000;
inline constexpr int kScanTopY = 6500;                  // top of the scatter axis (10)
inline constexpr int32_t kPenDownRestart = 16384;      // points per pen-down instruction
inline constexpr long double kTwentieth = 0.05L;       // 80-bit
inline constexpr long double kScatterColumn = 0.38L;   // 80-bit
inline constexpr long double kPeriodColumn = 0.25L;

static const std::string kEnd(1, kLabelEnd);
static const std::string kLineEnd(kLabelLineEnd);

double ScanPlotY(double scatter) {
  static const long double scale = 5500.0L / std::log(11.0L);
  return static_cast<double>(scale * std::log(1.0L + scatter) + 1000);
}

// A real coordinate rounded to the nearest whole number (halves to even), as RealToText (x, 0,
// 0) writes it, appended without going through a formatted print.
double ScanPlotCurveY(double scatter) {
  return std::min(ScanPlotY(scatter), static_cast<double>(kScanTopY));
}

static void AppendRounded(double x, std::string& out) {
  char buffer[24];
  const double rounded = std::nearbyint(x);
  if (std::isfinite(rounded) && std::fabs(rounded) < 1e15) {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(rounded));
    out.append(buffer, result.ptr);
  } else {
    out += RealToText(x, 0, 0);
  }
}

static std::string Int(long long n) { return std::to_string(n); }

std::string ScanPlotStart() {
  std::string out(kPlotHeader);
  out += "PU10500,1000;PD500,1000,500,6500;SI0.15,0.30;";
  for (int k = 0; k <= 10; ++k) {
    const std::string y = RealToText(ScanPlotY(k), 0, 0);
    out += "PU100," + y + ";LB" + RealToText(k, 0, 1) + kEnd + ";" + "PU400," + y + ";PD500," + y;
  }
  out += "DI0,-1;";
  return out;
}

// x of trial m on the period axis: 10000 / N x m + 500 (plotter units, not yet rounded).
static double TrialX(const ScanGrid& grid, int32_t m) {
  return static_cast<double>(10000.0L / grid.steps * m + kScanLeft);
}

long long ScanPlotUnit(const ScanGrid& grid, int32_t m) {
  return static_cast<long long>(std::nearbyint(TrialX(grid, m)));
}

void AppendScanPlotPoint(const ScanGrid& grid, int32_t point, int32_t m, double scatter,
                         std::string& out) {
  if (point > 1 && (point - 1) % kPenDownRestart == 0) out += ";PU;PD";
  out += point == 0 ? "PU" : ",";
  AppendRounded(TrialX(grid, m), out);
  out += ',';
  // A scatter above the top of the axis (10) is drawn at the top, so the curve stays in its
  // frame, below the title and the table of minima.
  AppendRounded(ScanPlotCurveY(scatter), out);
  if (point == 0) out += ";PD";
}

static void WriteTrial(ScanPlotEnvelope& envelope, const ScanGrid& grid, const ScanPlotTrial& trial,
                       std::string& out) {
  AppendScanPlotPoint(grid, envelope.written++, trial.m, trial.scatter, out);
}

// The points of the unit held: its one or two trials, or its lowest and highest in trial order.
static void FlushUnit(ScanPlotEnvelope& envelope, const ScanGrid& grid, std::string& out) {
  if (envelope.held == 0) return;
  if (envelope.held <= 2) {
    WriteTrial(envelope, grid, envelope.first, out);
    if (envelope.held == 2) WriteTrial(envelope, grid, envelope.last, out);
  } else {
    const ScanPlotTrial& early = envelope.lowest.m <= envelope.highest.m ? envelope.lowest : envelope.highest;
    const ScanPlotTrial& late = envelope.lowest.m <= envelope.highest.m ? envelope.highest : envelope.lowest;
    WriteTrial(envelope, grid, early, out);
    if (late.m != early.m) WriteTrial(envelope, grid, late, out);
  }
  envelope.held = 0;
}

void AddScanPlotTrial(ScanPlotEnvelope& envelope, const ScanGrid& grid, int32_t m, double scatter,
                      std::string& out) {
  const long long unit = ScanPlotUnit(grid, m);
  if (envelope.held > 0 && unit != envelope.unit) FlushUnit(envelope, grid, out);
  const ScanPlotTrial trial{m, scatter};
  if (envelope.held == 0) {
    envelope.unit = unit;
    envelope.first = envelope.lowest = envelope.highest = trial;
  } else {
    // Equal scatters keep the first trial as the lowest and the last as the highest.
    if (scatter < envelope.lowest.scatter) envelope.lowest = trial;
    if (scatter >= envelope.highest.scatter) envelope.highest = trial;
  }
  envelope.last = trial;
  ++envelope.held;
}

void FinishScanPlotTrials(ScanPlotEnvelope& envelope, const ScanGrid& grid, std::string& out) {
  FlushUnit(envelope, grid, out);
}

// X(Q) = 10000 F D (1/Tmin - 1/Q) / N + 500, rounded to the nearest integer.
static long long PeriodX(const ScanGrid& grid, double period) {
  const long double x = 10000.0L * grid.fineness * grid.span *
                            (1.0L / grid.tMin - 1.0L / period) / grid.steps +
                        kScanLeft;
  return static_cast<long long>(std::nearbyint(static_cast<double>(x)));
}

static std::string PeriodAxis(const ScanGrid& grid) {
  std::string out;
  for (int k = 0; k <= 20; ++k) {
    const long double q = 1.0L / (1.0L / grid.tMin - k * kTwentieth * grid.steps /
                                                         (static_cast<long double>(grid.span) * grid.fineness));
    const std::string x = Int(kScanLeft + 500 * k);
    out += "PU" + x + ",1000;" + "PD" + x + ",940;LB" + RealToText(static_cast<double>(q), 0, 5) +
           kEnd + ";" + kLineEnd;
  }
  return out;
}

static std::string Marker(long long x, int size, int height) {
  return "PU" + Int(x + size) + "," + Int(kScanAxisY) + ";PD" + Int(x) + "," +
         Int(kScanAxisY + height) + ";PD" + Int(x - size) + "," + Int(kScanAxisY) + ";";
}

static std::string ColumnX(int j, long double offset) {
  return RealToText(static_cast<double>(kScanLegendX + (kPeriodColumn * j + offset) * kScanWidth), 0, 0);
}

// The three columns of the minima list, entries 1 .. r-1, r .. 2r-1 and 2r .. c.
static std::string MinimaTable(const ScanTracker& tracker) {
  const ScanMinima& minima = tracker.minima;
  const int c = minima.count;
  const int r = c / 3 + 1;
  const int firsts[3] = {1, r, 2 * r};
  const int lasts[3] = {std::min(r - 1, c), std::min(2 * r - 1, c), c};
  std::string out;
  for (int j = 0; j < 3; ++j) {
    out += kEnd + ";PU" + ColumnX(j, kPeriodColumn) + "," + Int(kScanLegendY) + ";LB";
    if (j == 0) out += RealToText(tracker.best.period, 0, 8) + "=T" + kLineEnd;
    for (int i = firsts[j]; i <= lasts[j]; ++i) {
      if (i > firsts[j]) out += kLineEnd;
      out += RealToText(minima.entry[i].period, 0, 8);
    }
    out += kEnd + ";PU" + ColumnX(j, kScatterColumn) + "," + Int(kScanLegendY) + ";LB";
    if (j == 0) out += RealToText(tracker.best.scatter, 0, 3) + "=f" + kLineEnd;
    for (int i = firsts[j]; i <= lasts[j]; ++i) {
      if (i > firsts[j]) out += kLineEnd;
      out += RealToText(minima.entry[i].scatter, 0, 3);
    }
  }
  return out;
}

std::string ScanPlotFinish(const ScanGrid& grid, const ScanTracker& tracker,
                           const std::string& name, const std::string& epochText) {
  std::string out = ";";
  out += PeriodAxis(grid);
  out += Marker(PeriodX(grid, tracker.best.period), 100, 200);
  for (int i = 1; i <= tracker.minima.count; ++i) {
    out += Marker(PeriodX(grid, tracker.minima.entry[i].period), 50, 100);
  }
  out += "PU" + Int(kScanLegendX) + "," + Int(kScanTitleY) + ";SI0.3,0.8;DI1,0;LB" +
         ConvertText(kConvertPlotLabel, name) + kEnd + ";SI0.15,0.30;";
  out += "PU" + Int(kScanLegendX) + "," + Int(kScanLegendY) + ";LBE=" + epochText + kEnd + ";";
  out += MinimaTable(tracker);
  out += kEnd + ";" + "SI0.075,0.15;PU100,50;LB" + std::string(CreditText) + kEnd + ";SP;";
  return out;
}
