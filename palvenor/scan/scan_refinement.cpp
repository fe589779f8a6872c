// The coarse-to-fine scan: the coarse points and the bounds of their cells, the cells chosen,
// their trials, and the best, the minima and the plot's curve from them.
#include "palvenor/scan/scan_refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "palvenor/scan/scan_plot.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Windows of trials closer than this are scanned as one: fresh angles cost about as much.
constexpr int32_t kJoinedGap = 8;
constexpr int32_t kPieceTrials = 1024;  // trials handed to a thread at once
constexpr int kBoundRounds = 3;
// The probe of CoarseScanPays: every kProbeEvery-th plotter unit; and the share of the grid's
// trials (coarse points and the cells the bound cannot leave out) above which every trial is
// scanned instead, the windows of the cells costing more per trial than the whole grid.
constexpr std::size_t kProbeEvery = 64;
constexpr double kPayingShare = 0.6;         // rounds of the cell's bounds on themselves
// Rounding: the computed scatters against the exact ones, relative (the fast path's values stay
// within 3e-12 of the reference's, measured); a unit in the last place; the relative rounding of
// the eigenvalue bound from the factor; the first coarse choice of the minima's cells.
constexpr double kRssSlack = 1e-9;
constexpr long double kUnitRounding = 2.3e-16L;
constexpr double kEigenSlack = 1e-6;
constexpr double kRoundingSlack = 1e-9;

// The coarse points (trial numbers of the grid), their scatters and the bounds of the smallest
// eigenvalue of their N~, and the bounds of the scatters of every cell between two neighbouring
// points: cell j is trials at[j]..at[j + 1].
struct CoarseScan {
  std::vector<int32_t> at;
  std::vector<double> value, eigen;
  std::vector<double> low, high;  // per cell
};

// The coarse grid: trial i at trial i x step of `grid`.
ScanGrid CoarseGrid(const ScanGrid& grid, int32_t step) {
  ScanGrid wide = grid;
  wide.fineness = grid.fineness / step;
  wide.steps = grid.steps / step;
  wide.tMax = TrialPeriod(wide, wide.steps);
  return wide;
}

void ComputeCoarse(const ScanData& data, const ScanGrid& grid, int32_t step, int threads,
                   CoarseScan& coarse) {
  const ScanGrid wide = CoarseGrid(grid, step);
  const std::size_t points = static_cast<std::size_t>(wide.steps) + 1;
  coarse.value.resize(points);
  coarse.eigen.resize(points);
  ScanScatterRange(data, wide, 0, wide.steps, coarse.value.data(), threads, nullptr,
                   coarse.eigen.data());
  coarse.at.resize(points);
  for (std::size_t i = 0; i < points; ++i) coarse.at[i] = static_cast<int32_t>(i) * step;
  if (coarse.at.back() != grid.steps) {
    double last = 0, eigen = 0;
    ScanScatterRange(data, grid, grid.steps, grid.steps, &last, 1, nullptr, &eigen);
    coarse.at.push_back(grid.steps);
    coarse.value.push_back(last);
    coarse.eigen.push_back(eigen);
  }
}

// What the bound of the second derivative takes from the measurements (CellBoundConstants).
struct DesignConstants {
  double y2 = 0;        // Y^2 = sum w r~^2
  double a1Squared = 0; // (2 pi)^2 S2 T2 >= |X'|^2
  double c4 = 0;        // 8 pi^2 sqrt (S4 T4)
  double lipschitz = 0; // L_N = 2 sqrt (H W) sqrt (a1^2) >= |dN~ / dnu|
  double eigenFloor = 0;  // what the rounding of N~'s sums may take from its eigenvalues
  double count = 1;     // f^2 = RSS / count
};

DesignConstants CellBoundConstants(const ScanData& data) {
  DesignConstants k;
  long double w = 0, wt = 0;
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    w += data.weight[i];
    wt += data.weight[i] * data.dt[i];
  }
  const long double tau = w > 0 ? wt / w : 0;
  long double t2 = 0, t4 = 0;
  for (std::size_t i = 0; i < data.dt.size(); ++i) {
    const long double d = (data.dt[i] - tau) * (data.dt[i] - tau);
    t2 += data.weight[i] * d;
    t4 += data.weight[i] * d * d;
  }
  long double s2 = 0, s4 = 0;
  for (int h = 1; h <= data.degree; ++h) {
    const long double order = h + data.shift;
    s2 += order * order;
    s4 += order * order * order * order;
  }
  const long double twoPi = 2 * 3.14159265358979323846264338327950288L;
  // Rounding of these sums is far below the relative margin they get here.
  constexpr long double kUp = 1 + 1e-12L;
  k.y2 = data.sumWr2;
  k.a1Squared = static_cast<double>(twoPi * twoPi * s2 * t2 * kUp);
  k.c4 = static_cast<double>(2 * twoPi * twoPi * std::sqrt(s4 * t4) * kUp);
  k.lipschitz = static_cast<double>(2 * std::sqrt(data.degree * w * twoPi * twoPi * s2 * t2) * kUp);
  k.eigenFloor = static_cast<double>(2 * data.degree * w * kUnitRounding *
                                     (static_cast<long double>(data.dt.size()) + 64));
  k.count = data.count;
  return k;
}

// The least of a + (b - a) x / d - r x (d - x) / 2 over 0 <= x <= d (sign = 1), or the largest
// of a + (b - a) x / d + r x (d - x) / 2 (sign = -1).
double ParabolaExtreme(double a, double b, double r, double d, double sign) {
  if (!(r > 0)) return sign > 0 ? std::min(a, b) : std::max(a, b);
  const double x = std::clamp(d / 2 - sign * (b - a) / (r * d), 0.0, d);
  return a + (b - a) * x / d - sign * r * x * (d - x) / 2;
}

// The bounds of the scatters of every cell; the argument is in the header.
void BoundCells(CoarseScan& coarse, const ScanGrid& grid, const DesignConstants& k) {
  const std::size_t points = coarse.at.size();
  coarse.low.assign(points - 1, -kInfinity);
  coarse.high.assign(points - 1, kInfinity);
  const long double perTrial = 1 / (static_cast<long double>(grid.span) * grid.fineness);
  for (std::size_t j = 0; j + 1 < points; ++j) {
    const double f0 = coarse.value[j], f1 = coarse.value[j + 1];
    const double e0 = coarse.eigen[j] * (1 - kEigenSlack) - k.eigenFloor;
    const double e1 = coarse.eigen[j + 1] * (1 - kEigenSlack) - k.eigenFloor;
    if (!(f0 >= 0) || !(f1 >= 0) || !(e0 > 0) || !(e1 > 0)) continue;  // NaN, or no bound
    const double width = static_cast<double>((coarse.at[j + 1] - coarse.at[j]) * perTrial);
    const double lambda = (e0 + e1 - k.lipschitz * width) / 2;
    if (!(lambda > 0)) continue;
    const double r0 = f0 * f0 * k.count, r1 = f1 * f1 * k.count;
    const double slack = kRssSlack * (std::max(r0, r1) + k.y2 * 1e-3);
    double least = 0, most = k.y2;  // RSS over the cell lies in [least, most]
    for (int round = 0; round < kBoundRounds; ++round) {
      const double beta = std::sqrt(std::max(0.0, k.y2 - least) / lambda);
      const double sigma = std::sqrt(most);
      const double inner = beta + sigma / std::sqrt(lambda);
      const double second = 2 * k.a1Squared * inner * inner + k.c4 * sigma * beta;
      least = std::max(least, ParabolaExtreme(r0, r1, second, width, 1) - slack);
      most = std::min(most, ParabolaExtreme(r0, r1, second, width, -1) + slack);
    }
    coarse.low[j] = std::sqrt(std::max(0.0, least) / k.count);
    coarse.high[j] = std::sqrt(most / k.count);
  }
}

// The cell that holds trial m (the last cell for the last trial).
std::size_t CellOf(const CoarseScan& coarse, int32_t m, int32_t step) {
  return std::min<std::size_t>(static_cast<std::size_t>(m / step), coarse.low.size() - 1);
}

// The trials of one plotter unit of the period axis.
struct UnitTrials {
  int32_t first = 0, last = 0;
};

std::vector<UnitTrials> PlotUnits(const ScanGrid& grid) {
  std::vector<UnitTrials> units;
  const long long firstUnit = ScanPlotUnit(grid, 0), lastUnit = ScanPlotUnit(grid, grid.steps);
  int32_t begin = 0;
  for (long long u = firstUnit; u <= lastUnit; ++u) {
    // The first trial of the next unit: the units never fall as m grows.
    int64_t low = begin, high = int64_t{grid.steps} + 1;
    while (low < high) {
      const int64_t middle = (low + high) / 2;
      if (ScanPlotUnit(grid, static_cast<int32_t>(middle)) > u) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    if (low > begin) units.push_back({begin, static_cast<int32_t>(low - 1)});
    begin = static_cast<int32_t>(low);
  }
  return units;
}

// The 23rd deepest local minimum of the coarse points (infinite with fewer).
double CoarseMinimaBound(const CoarseScan& coarse) {
  std::vector<double> minima;
  for (std::size_t i = 1; i + 1 < coarse.value.size(); ++i) {
    if (coarse.value[i - 1] > coarse.value[i] && coarse.value[i] < coarse.value[i + 1]) {
      minima.push_back(coarse.value[i]);
    }
  }
  if (minima.size() < static_cast<std::size_t>(kMaxScanMinima)) return kInfinity;
  std::nth_element(minima.begin(), minima.begin() + (kMaxScanMinima - 1), minima.end());
  const double bound = minima[kMaxScanMinima - 1];
  return bound + kRoundingSlack * std::fabs(bound);
}

// Marks the cells whose lower bound is not above `bound`; true when one was not marked before.
bool MarkBelow(const CoarseScan& coarse, std::size_t j0, std::size_t j1, double bound,
               std::vector<char>& marked) {
  bool added = false;
  for (std::size_t j = j0; j <= j1; ++j) {
    if (!marked[j] && !(coarse.low[j] > bound)) marked[j] = added = true;
  }
  return added;
}

bool MarkAbove(const CoarseScan& coarse, std::size_t j0, std::size_t j1, double bound,
               std::vector<char>& marked) {
  bool added = false;
  for (std::size_t j = j0; j <= j1; ++j) {
    if (!marked[j] && !(coarse.high[j] < bound)) marked[j] = added = true;
  }
  return added;
}

// The first choice of cells for the units: the two cells on each side of the unit's lowest and
// of its highest coarse point (every cell of a unit without a coarse point). What their trials
// find is the bound that the other cells are checked against (MarkMissed).
void MarkUnitCells(const CoarseScan& coarse, const std::vector<UnitTrials>& units, int32_t step,
                   std::vector<char>& marked) {
  for (const UnitTrials& unit : units) {
    const std::size_t j0 = CellOf(coarse, unit.first, step), j1 = CellOf(coarse, unit.last, step);
    std::size_t lowest = coarse.at.size(), highest = coarse.at.size();
    for (std::size_t i = j0; i <= j1 + 1 && i < coarse.at.size(); ++i) {
      if (coarse.at[i] < unit.first || coarse.at[i] > unit.last) continue;
      if (lowest == coarse.at.size() || coarse.value[i] < coarse.value[lowest]) lowest = i;
      if (highest == coarse.at.size() || coarse.value[i] >= coarse.value[highest]) highest = i;
    }
    if (lowest == coarse.at.size()) {  // no coarse point in the unit
      for (std::size_t j = j0; j <= j1; ++j) marked[j] = true;
      continue;
    }
    for (std::size_t i : {lowest, highest}) {
      if (i > 0) marked[i - 1] = true;
      if (i < marked.size()) marked[i] = true;
    }
  }
}

// The trials of the marked cells with one more on each side, joined where they come close.
std::vector<TrialWindow> MarkedWindows(const CoarseScan& coarse, const std::vector<char>& marked,
                                       int32_t steps) {
  std::vector<TrialWindow> windows;
  for (std::size_t j = 0; j < marked.size(); ++j) {
    if (!marked[j]) continue;
    const int32_t first = std::max(0, coarse.at[j] - 1);
    const int32_t last = std::min(steps, coarse.at[j + 1] + 1);
    if (!windows.empty() && int64_t{first} <= int64_t{windows.back().last} + kJoinedGap) {
      windows.back().last = std::max(windows.back().last, last);
    } else {
      windows.push_back({first, last});
    }
  }
  return windows;
}

// The scatters of the windows' trials, in windows' order.
struct WindowValues {
  std::vector<TrialWindow> windows;
  std::vector<std::size_t> offset;  // of each window's first trial in `value`
  std::vector<double> value;
};

// Appends the pieces of trials first..last, their scatters into out[0..].
void AddPieces(int32_t first, int32_t last, double* out, std::vector<TrialPiece>& pieces) {
  for (int64_t start = first; start <= last; start += kPieceTrials) {
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(last, start + kPieceTrials - 1));
    pieces.push_back({static_cast<int32_t>(start), end, out + (start - first)});
  }
}

// The scatters of the trials of `values.windows`, those of the windows of `earlier` that lie
// inside them taken over, the others computed. Returns the number computed.
int64_t ScanWindows(const ScanData& data, const ScanGrid& grid, int threads,
                    const WindowValues& earlier, WindowValues& values) {
  values.offset.clear();
  std::size_t total = 0;
  for (const TrialWindow& w : values.windows) {
    values.offset.push_back(total);
    total += static_cast<std::size_t>(w.last - w.first) + 1;
  }
  values.value.assign(total, 0);
  std::vector<TrialPiece> pieces;
  std::size_t e = 0;
  for (std::size_t k = 0; k < values.windows.size(); ++k) {
    const TrialWindow& w = values.windows[k];
    double* out = values.value.data() + values.offset[k];
    int32_t next = w.first;  // the first trial of the window not yet taken care of
    for (; e < earlier.windows.size() && earlier.windows[e].first <= w.last; ++e) {
      const TrialWindow& old = earlier.windows[e];
      if (old.first < next || old.last > w.last) continue;
      if (old.first > next) AddPieces(next, old.first - 1, out + (next - w.first), pieces);
      std::copy_n(earlier.value.begin() + static_cast<std::ptrdiff_t>(earlier.offset[e]),
                  old.last - old.first + 1, out + (old.first - w.first));
      next = old.last + 1;
    }
    if (next <= w.last) AddPieces(next, w.last, out + (next - w.first), pieces);
  }
  ScanScatterPieces(data, grid, pieces, threads);
  int64_t computed = 0;
  for (const TrialPiece& piece : pieces) computed += piece.last - piece.first + 1;
  return computed;
}

// The best and the local minima of the windows' trials, as the scan of every trial in order
// finds them where the windows hold every trial that matters.
ScanTracker TrackWindows(const ScanGrid& grid, const WindowValues& values) {
  ScanTracker all;
  bool any = false;
  for (std::size_t k = 0; k < values.windows.size(); ++k) {
    const TrialWindow& w = values.windows[k];
    ScanTracker tracker;
    for (int32_t m = w.first; m <= w.last; ++m) {
      TrackTrial(tracker, m - w.first, TrialPeriod(grid, m), values.value[values.offset[k] + (m - w.first)]);
    }
    if (!any || tracker.best.scatter < all.best.scatter) all.best = tracker.best;
    any = true;
    for (int i = 1; i <= tracker.minima.count; ++i) InsertMinimum(all.minima, tracker.minima.entry[i]);
    all.window[0] = tracker.window[0];
    all.window[1] = tracker.window[1];
    all.window[2] = tracker.window[2];
  }
  return all;
}

// Checks the cells left out against what the scanned trials found: marks those that could still
// hold one of the 23 deepest minima, or a unit's lowest or highest trial. True when any was marked.
bool MarkMissed(const CoarseScan& coarse, const std::vector<UnitTrials>& units, int32_t step,
                const WindowValues& values, const ScanTracker& tracker, std::vector<char>& marked) {
  const double deepest = tracker.minima.count < kMaxScanMinima
                             ? kInfinity
                             : tracker.minima.entry[kMaxScanMinima].scatter;
  bool added = MarkBelow(coarse, 0, marked.size() - 1, deepest, marked);
  std::size_t k = 0;  // the first window that may meet the unit
  for (const UnitTrials& unit : units) {
    while (k < values.windows.size() && values.windows[k].last < unit.first) ++k;
    double lowest = kInfinity, highest = -kInfinity;
    int32_t seen = 0;
    for (std::size_t w = k; w < values.windows.size() && values.windows[w].first <= unit.last; ++w) {
      const int32_t first = std::max(unit.first, values.windows[w].first);
      const int32_t last = std::min(unit.last, values.windows[w].last);
      seen += std::max(0, last - first + 1);
      for (int32_t m = first; m <= last; ++m) {
        const double f = values.value[values.offset[w] + (m - values.windows[w].first)];
        lowest = std::min(lowest, f);
        highest = std::max(highest, f);
      }
    }
    // A unit of three trials or more must reach the plot with three or more (the envelope writes
    // a unit of one or two as they are): with fewer seen, all of it is scanned.
    if (seen < std::min(3, unit.last - unit.first + 1)) lowest = kInfinity;
    const std::size_t j0 = CellOf(coarse, unit.first, step), j1 = CellOf(coarse, unit.last, step);
    // Cells that hold a trial of the unit only at their ends are checked with it; the bounds of
    // a whole cell hold for any part of it.
    added = MarkBelow(coarse, j0, j1, lowest, marked) || added;
    added = MarkAbove(coarse, j0, j1, highest, marked) || added;
  }
  return added;
}

}  // namespace

int32_t CoarseScanStep(const ScanGrid& grid, int harmonic) {
  if (harmonic < 1 || !(grid.fineness > 0)) return 0;
  const double step = std::floor(grid.fineness / (kCoarseSamples * harmonic));
  if (!(step >= kLeastCoarseStep)) return 0;
  const int32_t trials = static_cast<int32_t>(step);
  // Trials per plotter unit of the period axis.
  const double perUnit = static_cast<double>(grid.steps) / 10000;
  if (!(perUnit >= kLeastTrialsPerUnit)) return 0;
  return trials;
}

bool CoarseScanPays(const ScanData& data, const ScanGrid& grid, int32_t step, int threads) {
  const std::vector<UnitTrials> units = PlotUnits(grid);
  const ScanGrid wide = CoarseGrid(grid, step);
  const DesignConstants k = CellBoundConstants(data);
  int64_t cells = 0, open = 0;
  for (std::size_t u = kProbeEvery / 2; u < units.size(); u += kProbeEvery) {
    CoarseScan coarse;
    const int32_t i0 = (units[u].first + step - 1) / step, i1 = std::min(wide.steps, units[u].last / step);
    if (i1 <= i0) continue;
    coarse.value.resize(static_cast<std::size_t>(i1 - i0) + 1);
    coarse.eigen.resize(coarse.value.size());
    ScanScatterRange(data, wide, i0, i1, coarse.value.data(), threads, nullptr, coarse.eigen.data());
    for (int32_t i = i0; i <= i1; ++i) coarse.at.push_back(i * step);
    BoundCells(coarse, grid, k);
    const double lowest = *std::min_element(coarse.value.begin(), coarse.value.end());
    const double highest = *std::max_element(coarse.value.begin(), coarse.value.end());
    for (std::size_t j = 0; j < coarse.low.size(); ++j) {
      ++cells;
      if (!(coarse.low[j] > lowest) || !(coarse.high[j] < highest)) ++open;
    }
  }
  if (cells == 0) return true;
  return static_cast<double>(open) / static_cast<double>(cells) + 1.0 / step < kPayingShare;
}

RefinedScan RefineScan(const ScanData& data, const ScanGrid& grid, int32_t step, int threads,
                       CoarseProgress progress) {
  RefinedScan result;
  CoarseScan coarse;
  ComputeCoarse(data, grid, step, threads, coarse);
  if (progress) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < coarse.value.size(); ++i) {
      if (coarse.value[i] < coarse.value[best]) best = i;
    }
    progress({TrialPeriod(grid, 0), coarse.value[0]},
             {TrialPeriod(grid, coarse.at[best]), coarse.value[best]});
  }
  BoundCells(coarse, grid, CellBoundConstants(data));
  result.coarseTrials = static_cast<int64_t>(coarse.at.size());
  const std::vector<UnitTrials> units = PlotUnits(grid);
  std::vector<char> marked(coarse.low.size(), 0);
  MarkBelow(coarse, 0, marked.size() - 1, CoarseMinimaBound(coarse), marked);
  MarkUnitCells(coarse, units, step, marked);
  marked.back() = true;  // the last trial
  WindowValues values, earlier;
  for (;;) {
    values.windows = MarkedWindows(coarse, marked, grid.steps);
    result.fineTrials += ScanWindows(data, grid, threads, earlier, values);
    ++result.passes;
    result.tracker = TrackWindows(grid, values);
    if (!MarkMissed(coarse, units, step, values, result.tracker, marked)) break;
    std::swap(earlier, values);
  }
  ScanPlotEnvelope envelope;
  for (std::size_t k = 0; k < values.windows.size(); ++k) {
    const TrialWindow& w = values.windows[k];
    for (int32_t m = w.first; m <= w.last; ++m) {
      AddScanPlotTrial(envelope, grid, m, values.value[values.offset[k] + (m - w.first)], result.curve);
    }
  }
  FinishScanPlotTrials(envelope, grid, result.curve);
  return result;
}
