// The coarse-to-fine scan: the coarse points and the bounds of their cells, the cells chosen,
// their trials, and the best, the minima and the plot's curve from them.
#include "palvenor/scan/scan_refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "palvenor/scan/scan_cells.h"
#include "palvenor/scan/scan_plot.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Windows of trials closer than this are scanned as one: fresh angles cost about as much.
constexpr int32_t kJoinedGap = 8;
constexpr int32_t kPieceTrials = 1024;  // trials handed to a thread at once
// Halvings of the coarse step: the coarse grid starts at 2^kCoarseLevels times the step.
constexpr int kCoarseLevels = 1;
// The probe of CoarseScanPays: every kProbeEvery-th plotter unit; and the share of the grid's
// trials (coarse points and the cells the bound cannot leave out) above which every trial is
// scanned instead, the windows of the cells costing more per trial than the whole grid.
constexpr std::size_t kProbeEvery = 64;
constexpr double kPayingShare = 0.6;         // rounds of the cell's bounds on themselves
// Rounding: the computed scatters against the exact ones, relative (the fast path's values stay
// within 3e-12 of the reference's, measured); a unit in the last place; the relative rounding of
// the eigenvalue bound from the factor; the first coarse choice of the minima's cells.
constexpr double kRoundingSlack = 1e-9;
// Plotter units of y kept off the half units where the plot's rounding of a scatter turns.
constexpr double kDrawnMargin = 1e-6;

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

// Whether the curve of the scan plot draws every scatter from `from` to `to` (from <= to) at
// the same rounded y: its y before rounding, increasing with the scatter, stays strictly inside
// the half unit around the rounded y of `from` (kDrawnMargin off each end for the rounding of
// the logarithm).
bool DrawnAlike(double from, double to) {
  const double y0 = ScanPlotCurveY(from), y1 = ScanPlotCurveY(to);
  const double drawn = std::nearbyint(y0);
  return y0 > drawn - 0.5 + kDrawnMargin && y1 < drawn + 0.5 - kDrawnMargin;
}

// What a unit's trials scanned so far hold: the lowest (the first of equal ones) and the highest
// (the last of equal ones) and their trials.
struct UnitExtremes {
  double lowest = kInfinity, highest = -kInfinity;
  int32_t lowestAt = -1, highestAt = -1, seen = 0;
};

// Marks the cells j0..j1 that could hold a trial of `unit` that would change what the plot
// draws of the unit: its lowest and highest scatters at their rounded y, in the order of their
// trials. A cell is left out where its bounds are strictly past the unit's lowest and highest
// found, or where every scatter between them and the extreme found is drawn at the same y and
// the cell's trials of the unit lie on that extreme's side of the middle trial between the
// lowest and the highest found (so that whichever trials hold the two, their order stays).
// True when one was not marked before.
bool MarkUnitDrawn(const CoarseScan& coarse, const UnitTrials& unit, std::size_t j0,
                   std::size_t j1, const UnitExtremes& found, std::vector<char>& marked) {
  bool added = false;
  const bool known = found.lowestAt >= 0 && found.highestAt >= 0;
  const bool lowFirst = found.lowestAt < found.highestAt;
  const int64_t middle2 = int64_t{found.lowestAt} + found.highestAt;  // twice the middle
  for (std::size_t j = j0; j <= j1; ++j) {
    if (marked[j]) continue;
    const int64_t first = std::max(unit.first, coarse.at[j]);
    const int64_t last = std::min(unit.last, coarse.at[j + 1]);
    const bool before = 2 * last < middle2, after = 2 * first > middle2;
    const bool below = coarse.low[j] > found.lowest ||
                       (known && (lowFirst ? before : after) &&
                        DrawnAlike(coarse.low[j], found.lowest));
    const bool above = coarse.high[j] < found.highest ||
                       (known && (lowFirst ? after : before) &&
                        DrawnAlike(found.highest, coarse.high[j]));
    if (!below || !above) marked[j] = added = true;
  }
  return added;
}

// The first choice of cells for the units: the two cells on each side of the unit's lowest and
// of its highest coarse point (every cell of a unit without a coarse point). What their trials
// find is the bound that the other cells are checked against (MarkMissed).
void MarkUnitCells(const CoarseScan& coarse, const std::vector<UnitTrials>& units,
                   std::vector<char>& marked) {
  for (const UnitTrials& unit : units) {
    const std::size_t j0 = CellOf(coarse, unit.first), j1 = CellOf(coarse, unit.last);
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

// The cells that the coarse points alone leave open: those that could hold one of the 23
// deepest coarse minima, or a trial that would change what the plot draws of a unit as its
// coarse points draw it (MarkUnitDrawn), and every cell of a unit without a coarse point. A
// choice of which cells to split, not a proof: the cells are checked against the trials scanned.
std::vector<char> CoarseOpen(const CoarseScan& coarse, const std::vector<UnitTrials>& units) {
  std::vector<char> open(coarse.low.size(), 0);
  MarkBelow(coarse, 0, open.size() - 1, CoarseMinimaBound(coarse), open);
  for (const UnitTrials& unit : units) {
    const std::size_t j0 = CellOf(coarse, unit.first), j1 = CellOf(coarse, unit.last);
    UnitExtremes found;
    for (std::size_t i = j0; i <= j1 + 1 && i < coarse.at.size(); ++i) {
      if (coarse.at[i] < unit.first || coarse.at[i] > unit.last) continue;
      ++found.seen;
      if (coarse.value[i] < found.lowest) {
        found.lowest = coarse.value[i];
        found.lowestAt = coarse.at[i];
      }
      if (coarse.value[i] >= found.highest) {
        found.highest = coarse.value[i];
        found.highestAt = coarse.at[i];
      }
    }
    if (found.seen == 0) {
      for (std::size_t j = j0; j <= j1; ++j) open[j] = 1;
      continue;
    }
    MarkUnitDrawn(coarse, unit, j0, j1, found, open);
  }
  return open;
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
bool MarkMissed(const CoarseScan& coarse, const std::vector<UnitTrials>& units,
                const WindowValues& values, const ScanTracker& tracker, std::vector<char>& marked) {
  const double deepest = tracker.minima.count < kMaxScanMinima
                             ? kInfinity
                             : tracker.minima.entry[kMaxScanMinima].scatter;
  bool added = MarkBelow(coarse, 0, marked.size() - 1, deepest, marked);
  std::size_t k = 0;  // the first window that may meet the unit
  for (const UnitTrials& unit : units) {
    while (k < values.windows.size() && values.windows[k].last < unit.first) ++k;
    UnitExtremes found;
    for (std::size_t w = k; w < values.windows.size() && values.windows[w].first <= unit.last; ++w) {
      const int32_t first = std::max(unit.first, values.windows[w].first);
      const int32_t last = std::min(unit.last, values.windows[w].last);
      found.seen += std::max(0, last - first + 1);
      for (int32_t m = first; m <= last; ++m) {
        const double f = values.value[values.offset[w] + (m - values.windows[w].first)];
        if (f < found.lowest) {
          found.lowest = f;
          found.lowestAt = m;
        }
        if (f >= found.highest) {
          found.highest = f;
          found.highestAt = m;
        }
      }
    }
    const std::size_t j0 = CellOf(coarse, unit.first), j1 = CellOf(coarse, unit.last);
    // A unit of three trials or more must reach the plot with three or more (the envelope writes
    // a unit of one or two as they are): with fewer seen, all of it is scanned.
    if (found.seen < std::min(3, unit.last - unit.first + 1)) {
      found.lowest = kInfinity;
      found.highest = -kInfinity;
      found.lowestAt = found.highestAt = -1;
    }
    // Cells that hold a trial of the unit only at their ends are checked with it; the bounds of
    // a whole cell hold for any part of it.
    added = MarkUnitDrawn(coarse, unit, j0, j1, found, marked) || added;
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
    BoundCells(coarse, grid, k, threads);
    const double lowest = *std::min_element(coarse.value.begin(), coarse.value.end());
    const double highest = *std::max_element(coarse.value.begin(), coarse.value.end());
    for (std::size_t j = 0; j < coarse.low.size(); ++j) {
      ++cells;
      // The side of the unit's lowest trial is not known here: the probe counts the cells the
      // drawn y alone leaves out.
      const bool below = !(coarse.low[j] > lowest) && !DrawnAlike(coarse.low[j], lowest);
      const bool above = !(coarse.high[j] < highest) && !DrawnAlike(highest, coarse.high[j]);
      if (below || above) ++open;
    }
  }
  if (cells == 0) return true;
  return static_cast<double>(open) / static_cast<double>(cells) + 1.0 / step < kPayingShare;
}

RefinedScan RefineScan(const ScanData& data, const ScanGrid& grid, int32_t step, int threads,
                       CoarseProgress progress) {
  RefinedScan result;
  CoarseScan coarse;
  const std::vector<UnitTrials> units = PlotUnits(grid);
  const DesignConstants k = CellBoundConstants(data);
  int32_t top = step;
  for (int level = 0; level < kCoarseLevels && top <= grid.steps / 4; ++level) top *= 2;
  ComputeCoarse(data, grid, top, threads, coarse);
  // From the widest cells down: the cells that the coarse points alone leave open get their
  // middle trial, until cells of `step` trials.
  for (int32_t half = top / 2; half >= step; half /= 2) {
    BoundCells(coarse, grid, k, threads);
    SplitCells(data, grid, half, threads, CoarseOpen(coarse, units), coarse);
  }
  if (progress) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < coarse.value.size(); ++i) {
      if (coarse.value[i] < coarse.value[best]) best = i;
    }
    progress({TrialPeriod(grid, 0), coarse.value[0]},
             {TrialPeriod(grid, coarse.at[best]), coarse.value[best]});
  }
  BoundCells(coarse, grid, k, threads);
  result.coarseTrials = static_cast<int64_t>(coarse.at.size());
  std::vector<char> marked(coarse.low.size(), 0);
  MarkBelow(coarse, 0, marked.size() - 1, CoarseMinimaBound(coarse), marked);
  MarkUnitCells(coarse, units, marked);
  marked.back() = true;  // the last trial
  WindowValues values, earlier;
  for (;;) {
    values.windows = MarkedWindows(coarse, marked, grid.steps);
    result.fineTrials += ScanWindows(data, grid, threads, earlier, values);
    ++result.passes;
    result.tracker = TrackWindows(grid, values);
    if (!MarkMissed(coarse, units, values, result.tracker, marked)) break;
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
