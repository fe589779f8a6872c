// The period scan: range, grid, the trials in order (window, minima, best, plot), the trials of
// windows of the grid for scans made between the start and the finish, and the solution of the
// last trial for the fit that follows. What the scan asks and says on the console is in
// scan_console.
#include "palvenor/scan/period_scan.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan/scan_console.h"
#include "palvenor/scan/scan_plot.h"
#include "palvenor/scan/scan_refinement.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/files.h"
#include "palvenor/io/plot_files.h"
#include "palvenor/records/records.h"

ScanSettings scanSettings;
ScanOutcome scanOutcome;

inline constexpr double kAutoFineness = 360;
inline constexpr int32_t kTrialsPerWindow = 64 * kScanBlock;  // scatters held at once


// The scatters of trials first..last, by the fast path or by the reference.
static void ComputeScatters(const FitModel& model, const ScanData& data, const ScanGrid& grid,
                            int32_t first, int32_t last, std::vector<double>& out) {
  out.resize(static_cast<std::size_t>(last - first) + 1);
  if (!scanSettings.reference) {
    ScanScatterRange(data, grid, first, last, out.data(), scanSettings.threads);
    return;
  }
  for (int32_t m = first; m <= last; ++m) {
    out[m - first] = ScanScatterReference(model, grid, m, observationStore, coefficientTable,
                                          covarianceMatrix);
  }
}

static void WriteText(std::FILE* file, const std::string& text) {
  if (file) std::fwrite(text.data(), 1, text.size(), file);
}

// A long grid from coarse to fine (scan_refinement.h): the same tracker and plot curve; on a
// terminal a progress report after the coarse grid and the last one.
static ScanTracker RunRefinedTrials(const ScanData& data, const ScanGrid& grid, int32_t step,
                                    std::FILE* plot) {
  const RefinedScan refined = RefineScan(data, grid, step, scanSettings.threads, ReportCoarseScan);
  WriteText(plot, refined.curve);
  ReportRefinedScan(grid, refined);
  return refined.tracker;
}

// Every trial in order: tracker, console progress and plot coordinates.
static ScanTracker RunTrials(const FitModel& model, const ScanGrid& grid, std::FILE* plot) {
  ScanData data;
  if (!scanSettings.reference) PrepareScanData(model, observationStore, data);
  // The full grid is kept for the reference and on demand (/EXACT), for comparison.
  const int32_t step = scanSettings.reference || runOptions.exactScan
                           ? 0
                           : CoarseScanStep(grid, model.degree + model.shift);
  if (step > 0 && (scanSettings.alwaysCoarseToFine || CoarseScanPays(data, grid, step, scanSettings.threads))) {
    return RunRefinedTrials(data, grid, step, plot);
  }
  ScanTracker tracker;
  ScanPlotEnvelope envelope;
  std::vector<double> scatters, next;
  std::string text;
  ScanProgress progress = StartScanProgress();
  auto lastOf = [&grid](int64_t first) {
    return static_cast<int32_t>(std::min<int64_t>(grid.steps, first + kTrialsPerWindow - 1));
  };
  ComputeScatters(model, data, grid, 0, lastOf(0), scatters);
  for (int64_t first = 0; first <= grid.steps; first += kTrialsPerWindow) {
    const int32_t last = lastOf(first);
    // The next window's scatters are computed on the other cores while this thread tracks and
    // plots this window's trials, so that its work per trial does not hold the cores up.
    const int64_t following = first + kTrialsPerWindow;
    auto computeNext = [&, following] {
      ComputeScatters(model, data, grid, static_cast<int32_t>(following), lastOf(following), next);
    };
    std::thread ahead;
    if (following <= grid.steps) {
      try {
        ahead = std::thread(computeNext);
      } catch (const std::system_error&) {
      }
    }
    for (int32_t m = static_cast<int32_t>(first); m <= last; ++m) {
      const double period = TrialPeriod(grid, m);
      const double scatter = scatters[m - first];
      TrackTrial(tracker, m, period, scatter);
      ReportTrialProgress(progress, m, grid.steps, period, scatter, tracker.best);
      AddScanPlotTrial(envelope, grid, m, scatter, text);
      if (text.size() >= (1u << 16)) {
        if (plot) std::fwrite(text.data(), 1, text.size(), plot);
        text.clear();
      }
    }
    if (ahead.joinable()) {
      ahead.join();
    } else if (following <= grid.steps) {
      computeNext();
    }
    std::swap(scatters, next);
  }
  FinishScanPlotTrials(envelope, grid, text);
  if (plot) std::fwrite(text.data(), 1, text.size(), plot);
  ReportScanEnd(progress, grid.steps, tracker);
  return tracker;
}

// The scatters of every window, the stretches of trials that hold them shared among the
// threads (a window is less than one stretch of the fast path, and its trials near a deep
// minimum often go to the reference, which would leave them to one thread).
static std::vector<std::vector<double>> WindowScatters(const FitModel& model, const ScanData& data,
                                                       const ScanGrid& grid,
                                                       const std::vector<TrialWindow>& windows) {
  std::vector<std::vector<double>> scatters(windows.size());
  for (std::size_t w = 0; w < windows.size(); ++w) {
    scatters[w].resize(static_cast<std::size_t>(windows[w].last - windows[w].first) + 1);
  }
  if (scanSettings.reference) {  // the solver works on the store's rows: one window after another
    for (std::size_t w = 0; w < windows.size(); ++w) {
      ComputeScatters(model, data, grid, windows[w].first, windows[w].last, scatters[w]);
    }
    return scatters;
  }
  std::vector<TrialPiece> pieces;
  for (std::size_t w = 0; w < windows.size(); ++w) {
    pieces.push_back({windows[w].first, windows[w].last, scatters[w].data()});
  }
  ScanScatterPieces(data, grid, pieces, scanSettings.threads);
  return scatters;
}

ScanTracker ScanTrialWindows(const FitModel& model, const ScanGrid& grid,
                             const std::vector<TrialWindow>& windows) {
  ScanData data;
  if (!scanSettings.reference) PrepareScanData(model, observationStore, data);
  ScanTracker all;
  bool any = false;
  // A whole-grid window goes through the fast path on every thread, in parts.
  const bool whole = windows.size() == 1;
  const std::vector<std::vector<double>> scatters =
      whole ? std::vector<std::vector<double>>{} : WindowScatters(model, data, grid, windows);
  std::vector<double> part;
  for (std::size_t w = 0; w < windows.size(); ++w) {
    const TrialWindow& window = windows[w];
    ScanTracker tracker;
    for (int64_t first = window.first; first <= window.last; first += kTrialsPerWindow) {
      const int32_t last = static_cast<int32_t>(std::min<int64_t>(window.last, first + kTrialsPerWindow - 1));
      if (whole) ComputeScatters(model, data, grid, static_cast<int32_t>(first), last, part);
      for (int32_t m = static_cast<int32_t>(first); m <= last; ++m) {
        const double scatter = whole ? part[m - first] : scatters[w][m - window.first];
        TrackTrial(tracker, m - window.first, TrialPeriod(grid, m), scatter);
      }
    }
    // Windows come in trial order: on equal scatters the shorter period stays the best.
    if (!any || tracker.best.scatter < all.best.scatter) all.best = tracker.best;
    any = true;
    for (int i = 1; i <= tracker.minima.count; ++i) InsertMinimum(all.minima, tracker.minima.entry[i]);
  }
  return all;
}

PeriodScan StartPeriodScan() {
  scanOutcome = ScanOutcome{};
  PeriodScan scan;
  scan.model = CurrentFitModel();
  scan.model.degree = objectInfo.searchDegree;
  const double span = lastTime - firstTime;
  ScanGrid& grid = scan.grid;
  if (runOptions.autoMode) {
    objectInfo.keepPeriod = true;
    if (!MakeScanGrid(static_cast<double>(kAutoMinPeriod), kAutoMaxPeriod, kAutoFineness, span, grid)) {
      ReportImpossibleRange(false);
      return scan;
    }
  } else {
    if (!(span > 0)) {
      ReportImpossibleRange(true);
      return scan;
    }
    AskScanRange(span, grid);
  }
  if (scanSettings.trialLimit > 0 && grid.steps > scanSettings.trialLimit) return scan;
  ReportTrialCount(grid.steps);
  scan.plot = CreateOutputFile(PlotFileName(kScanPlot));
  WriteText(scan.plot, ScanPlotStart());
  PrepareScanRows(scan.model, observationStore);
  scan.tracker = RunTrials(scan.model, grid, scan.plot);
  scan.scanned = true;
  return scan;
}

double FinishPeriodScan(const PeriodScan& scan) {
  if (!scan.scanned) return objectInfo.period;
  const FitModel& model = scan.model;
  // The fit starts from the solution of the last trial; the reference loop left it there unless
  // other trials ran since.
  if (!scanSettings.reference || scan.otherTrials) {
    ScanScatterReference(model, scan.grid, scan.grid.steps, observationStore, coefficientTable,
                         covarianceMatrix);
  }
  // Nothing of the trials of other degrees stays above this degree's entries.
  if (scan.otherTrials) {
    for (int i = model.packets + 2 * model.degree + 1; i <= kMaxCoefficients; ++i) {
      coefficientTable.entry[i] = CoefficientEntry{};
    }
  }
  // A trial at an edge of the range is no minimum: the deepest minimum inside it is the answer.
  ScanTracker tracker = scan.tracker;
  const bool atEdge = tracker.best.period == TrialPeriod(scan.grid, 0) ||
                      tracker.best.period == TrialPeriod(scan.grid, scan.grid.steps);
  const bool edgeLower = atEdge && tracker.minima.count > 0;
  const ScanTrial edge = tracker.best;
  if (edgeLower) {
    tracker.best = tracker.minima.entry[1];
    ReportEdgeLower(edge, tracker.best);
  }
  WriteText(scan.plot, ScanPlotFinish(scan.grid, tracker, objectInfo.name, EpochText));
  CloseOutputFile(scan.plot);
  scanOutcome = {true, model.degree, model.packets + 2 * model.degree, observationStore.count,
                 scan.grid, tracker.best, tracker.minima, false, edgeLower, edgeLower ? edge : ScanTrial{}};
  return tracker.best.period;
}

double ScanPeriods() { return FinishPeriodScan(StartPeriodScan()); }
