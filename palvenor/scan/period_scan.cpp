// The period scan: range, grid, the trials in order (window, minima, best, progress, plot), the
// trials of windows of the grid for scans made between the start and the finish, and the
// solution of the last trial for the fit that follows.
#include "palvenor/scan/period_scan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan/scan_plot.h"
#include "palvenor/scan/scan_refinement.h"
#include "palvenor/scan/scan_trials.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/ask_real.h"
#include "palvenor/io/console.h"
#include "palvenor/io/files.h"
#include "palvenor/io/plot_files.h"
#include "palvenor/records/records.h"

ScanSettings scanSettings;
ScanOutcome scanOutcome;

inline constexpr long double kAutoMinPeriod = 0.02L;  // days; 80-bit
inline constexpr double kAutoMaxPeriod = 3.0;         // days
inline constexpr double kAutoFineness = 360;
inline constexpr double kDefaultFineness = 180;
inline constexpr int32_t kProgressEvery = 16;  // trials between two looks at the clock
inline constexpr std::chrono::milliseconds kProgressInterval{100};  // at most ten reports a second
inline constexpr int32_t kTrialsPerWindow = 64 * kScanBlock;  // scatters held at once

// A number typed on a line: its first word; false at the end of the input.
static bool ReadTypedNumber(const char* question, double& value) {
  for (;;) {
    ConsoleStartLine();
    ConsoleWrite(question);
    std::string line;
    if (!ConsoleReadLine(line)) return false;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::size_t end = line.find(' ', start);
    long double number = 0;
    if (ReadNumberText(line.substr(start, end == std::string::npos ? end : end - start), false, number)) {
      value = static_cast<double>(number);
      return true;
    }
  }
}

// The range typed on the console, asked again until it can be scanned. At the end of the
// input the automatic limits stand in for the missing answers, so the questions never wait
// for ever.
static void AskScanRange(double span, ScanGrid& grid) {
  for (;;) {
    double tMin = static_cast<double>(kAutoMinPeriod), tMax = kAutoMaxPeriod;
    const bool typed = ReadTypedNumber("Tmin: ", tMin) && ReadTypedNumber("Tmax: ", tMax);
    if (!typed) {
      tMin = static_cast<double>(kAutoMinPeriod);
      tMax = kAutoMaxPeriod;
    }
    const double fineness = AskReal("Finnesse", kDefaultFineness, 0);
    if (MakeScanGrid(tMin, tMax, fineness, span, grid)) return;
    ConsoleStartLine();
    ConsoleWriteLine("Intervalle de p\x82riodes impossible: Tmin et Tmax positifs, Tmin < Tmax");
    if (!typed && MakeScanGrid(tMin, tMax, kDefaultFineness, span, grid)) return;
  }
}

static std::string ProgressText(int32_t m, double period, double scatter, const ScanTrial& best) {
  return IntToText(m, 5) + RealToText(period, 12, 8) + RealToText(scatter, 7, 3) +
         RealToText(best.period, 12, 8) + RealToText(best.scatter, 7, 3);
}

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

// True when the progress of trial m is written on a terminal: the first and the last trial, and
// otherwise, every 16th trial, once the interval has passed since the last report (`last`).
static bool ProgressDue(int32_t m, int64_t steps, std::chrono::steady_clock::time_point& last) {
  if (m != steps && m % kProgressEvery != 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (m != 0 && m != steps && now - last < kProgressInterval) return false;
  last = now;
  return true;
}

static void WriteText(std::FILE* file, const std::string& text) {
  if (file) std::fwrite(text.data(), 1, text.size(), file);
}

// On a terminal, once the coarse grid is scanned: the first trial and the best coarse point.
static void ReportCoarseScan(const ScanTrial& first, const ScanTrial& best) {
  if (ConsoleIsTerminal()) ConsoleWrite(ProgressText(0, first.period, first.scatter, best) + "\r");
}

// A long grid from coarse to fine (scan_refinement.h): the same tracker and plot curve; on a
// terminal a progress report after the coarse grid and the last one.
static ScanTracker RunRefinedTrials(const ScanData& data, const ScanGrid& grid, int32_t step,
                                    std::FILE* plot) {
  const RefinedScan refined = RefineScan(data, grid, step, scanSettings.threads, ReportCoarseScan);
  WriteText(plot, refined.curve);
  const ScanTrial& last = refined.tracker.window[2];
  const std::string progress = ProgressText(grid.steps, last.period, last.scatter, refined.tracker.best);
  if (ConsoleIsTerminal()) {
    ConsoleWrite(progress + "\r");
  } else {
    ConsoleWriteLine(progress);
  }
  ConsoleStartLine();
  ConsoleWriteLine("Recherche du grossier au fin: " + IntToText(static_cast<int32_t>(refined.fineTrials), 0) + " essais sur " +
                   IntToText(grid.steps + 1, 0) + " calcul\x82s, les autres born\x82s par " +
                   IntToText(static_cast<int32_t>(refined.coarseTrials), 0) + " points grossiers");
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
  const bool terminal = ConsoleIsTerminal();
  std::chrono::steady_clock::time_point lastProgress;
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
      // On a terminal each progress report overwrites the last, at most ten a second so that a
      // long scan does not flood the screen; a redirected report gets the last one only, on its
      // own line.
      if (terminal && ProgressDue(m, grid.steps, lastProgress)) {
        ConsoleWrite(ProgressText(m, period, scatter, tracker.best) + "\r");
      }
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
  if (!terminal) {
    ConsoleWriteLine(ProgressText(grid.steps, tracker.window[2].period, tracker.window[2].scatter,
                                  tracker.best));
  }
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
      ConsoleWriteLine("Recherche de p\x82riode impossible sur cet intervalle de dates");
      return scan;
    }
  } else {
    if (!(span > 0)) {
      ConsoleWriteLine("Recherche de p\x82riode impossible: toutes les mesures ont la m\x88me date");
      return scan;
    }
    AskScanRange(span, grid);
  }
  if (scanSettings.trialLimit > 0 && grid.steps > scanSettings.trialLimit) return scan;
  ConsoleStartLine();
  ConsoleWriteLine("Tnbr: " + IntToText(grid.steps, 0));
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
    ConsoleStartLine();
    ConsoleWriteLine("Bord de l'intervalle plus bas: " + RealToText(edge.period, 0, 8) + " j, f=" +
                     RealToText(edge.scatter, 0, 3) + ", la p\x82riode peut \x88tre au-del\x85; retenu le minimum " +
                     RealToText(tracker.best.period, 0, 8) + " j, f=" + RealToText(tracker.best.scatter, 0, 3));
  }
  WriteText(scan.plot, ScanPlotFinish(scan.grid, tracker, objectInfo.name, EpochText));
  CloseOutputFile(scan.plot);
  scanOutcome = {true, model.degree, model.packets + 2 * model.degree, observationStore.count,
                 scan.grid, tracker.best, tracker.minima, false, edgeLower, edgeLower ? edge : ScanTrial{}};
  return tracker.best.period;
}

double ScanPeriods() { return FinishPeriodScan(StartPeriodScan()); }
