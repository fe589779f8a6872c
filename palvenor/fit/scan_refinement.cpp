// The coarse-to-fine scan: the coarse points and the bounds of their cells, the cells chosen,
// their trials, and the best, the minima and the plot's curve from them.
#include "palvenor/fit/scan_refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "palvenor/fit/scan_plot.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The coarse values and the trials' values at the same trial differ by rounding only (the
// coarse grid's fineness is rounded); a relative slack far above it keeps the bounds safe.
constexpr double kRoundingSlack = 1e-9;
// Windows of trials closer than this are scanned as one: fresh angles cost about as much.
constexpr int32_t kJoinedGap = 8;
constexpr int32_t kPieceTrials = 1024;  // trials handed to a thread at once

// The coarse points (trial numbers of the grid) and their scatters, and the bounds of the
// scatters of every cell between two neighbouring points: cell j is trials at[j]..at[j + 1].
struct CoarseScan {
  std::vector<int32_t> at;
  std::vector<double> value;
  std::vector<double> low, high;  // per cell
};

void ComputeCoarse(const ScanData& data, const ScanGrid& grid, int32_t step, int threads,
                   CoarseScan& coarse) {
  ScanGrid wide = grid;
  wide.fineness = grid.fineness / step;
  wide.steps = grid.steps / step;
  wide.tMax = TrialPeriod(wide, wide.steps);
  const std::size_t points = static_cast<std::size_t>(wide.steps) + 1;
  coarse.value.resize(points);
  ScanScatterRange(data, wide, 0, wide.steps, coarse.value.data(), threads);
  coarse.at.resize(points);
  for (std::size_t i = 0; i < points; ++i) coarse.at[i] = static_cast<int32_t>(i) * step;
  if (coarse.at.back() != grid.steps) {
    double last = 0;
    ScanScatterBlock(data, grid, grid.steps, grid.steps, &last);
    coarse.at.push_back(grid.steps);
    coarse.value.push_back(last);
  }
}

// The second derivative at coarse point i times step^2 (the second difference where the points
// are evenly spaced).
double Curvature(const CoarseScan& coarse, std::size_t i, int32_t step) {
  const double h1 = coarse.at[i] - coarse.at[i - 1], h2 = coarse.at[i + 1] - coarse.at[i];
  const double slope1 = (coarse.value[i] - coarse.value[i - 1]) / h1;
  const double slope2 = (coarse.value[i + 1] - coarse.value[i]) / h2;
  return 2 * (slope2 - slope1) / (h1 + h2) * step * step;
}

void BoundCells(CoarseScan& coarse, int32_t step) {
  const std::size_t points = coarse.at.size();
  std::vector<double> curvature(points, 0);
  for (std::size_t i = 1; i + 1 < points; ++i) curvature[i] = std::fabs(Curvature(coarse, i, step));
  coarse.low.resize(points - 1);
  coarse.high.resize(points - 1);
  for (std::size_t j = 0; j + 1 < points; ++j) {
    double largest = 0;
    for (std::size_t i = j == 0 ? 0 : j - 1; i <= std::min(j + 2, points - 1); ++i) {
      // A NaN never hides a cell: the comparison below marks it.
      largest = std::isnan(curvature[i]) ? curvature[i] : std::max(largest, curvature[i]);
    }
    const double length = static_cast<double>(coarse.at[j + 1] - coarse.at[j]) / step;
    const double a = coarse.value[j], b = coarse.value[j + 1];
    const double slack = kRoundingSlack * std::max(std::fabs(a), std::fabs(b));
    const double deviation = kCurvatureMargin * largest * length * length / 8 + slack;
    coarse.low[j] = std::min(a, b) - deviation;
    coarse.high[j] = std::max(a, b) + deviation;
    if (std::isnan(a) || std::isnan(b) || std::isnan(deviation)) {
      coarse.low[j] = -kInfinity;
      coarse.high[j] = kInfinity;
    }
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
    for (std::size_t w = k; w < values.windows.size() && values.windows[w].first <= unit.last; ++w) {
      const int32_t first = std::max(unit.first, values.windows[w].first);
      const int32_t last = std::min(unit.last, values.windows[w].last);
      for (int32_t m = first; m <= last; ++m) {
        const double f = values.value[values.offset[w] + (m - values.windows[w].first)];
        lowest = std::min(lowest, f);
        highest = std::max(highest, f);
      }
    }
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
  if (!(perUnit >= static_cast<double>(kLeastCellsPerUnit) * trials)) return 0;
  return trials;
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
  BoundCells(coarse, step);
  result.coarseTrials = static_cast<int64_t>(coarse.at.size());
  const std::vector<UnitTrials> units = PlotUnits(grid);
  std::vector<char> marked(coarse.low.size(), 0);
  MarkBelow(coarse, 0, marked.size() - 1, CoarseMinimaBound(coarse), marked);
  MarkUnitCells(coarse, units, step, marked);
  // The long periods, and the last trial.
  for (std::size_t j = marked.size(); j-- > 0 && TrialPeriod(grid, coarse.at[j + 1]) > kSmoothPeriod;) {
    marked[j] = true;
  }
  marked.back() = true;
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
