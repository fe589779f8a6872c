// The period scan: a linear weighted least-squares fit of the packet zero points and a Fourier
// series of the search degree at every trial period of a range evenly spaced in frequency, the
// scatter of each trial, the best trial and the deepest local minima, the console progress
// (scan_console.h) and the scan plot (letter position 7). A scan has a start (range, grid,
// trials) and a finish (the last trial's solution, the end of the plot, scanOutcome), so that
// the run can make other scans of the same grid in between (the degree chosen by the data:
// palvenor/run/period_questions.cpp calls degree_choice.h, which calls ScanTrialWindows here).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan/scan_tracker.h"

// The automatic range of trial periods (days).
inline constexpr long double kAutoMinPeriod = 0.02L;  // 80-bit
inline constexpr double kAutoMaxPeriod = 3.0;

// How the trials are computed: the fast path on `threads` threads (0: every core), or the
// reference loop through the solver. Settings of the program, changed by tests and benchmarks.
struct ScanSettings {
  bool reference = false;
  int threads = 0;
  int32_t trialLimit = 0;  // a grid of more steps is not scanned (0: no limit; the fuzz target
                           // keeps each input fast with it)
  bool alwaysCoarseToFine = false;  // from coarse to fine wherever the grid allows, even where
                                    // the probe finds that it does not pay (tests)
};
extern ScanSettings scanSettings;

// What the last scan of the run found, for the report after the fit: the grid, the best trial,
// the deepest minima and the size of each trial's least-squares problem.
struct ScanOutcome {
  bool ran = false;
  int degree = 0;        // the search degree of the trials
  int unknowns = 0;      // zero points and harmonic coefficients of each trial
  int measurements = 0;  // measurements fitted at each trial
  ScanGrid grid;
  ScanTrial best;
  ScanMinima minima;
  // Set by the run after the finish when the search degree was chosen by the data: a higher
  // degree moved the best period to one not related to the best of degree DER (the same, 1/2,
  // 2, 3/2 or 2/3 of it); the period then depends on the degree.
  bool degreeMovedPeriod = false;
  // A trial at an edge of the range is no minimum: where the best trial is the first or the
  // last, `best` is the deepest minimum inside the range and `edge` that trial, lower than it
  // (the period may lie beyond the range). Not set when the scan has no minimum.
  bool edgeLower = false;
  ScanTrial edge;
};
extern ScanOutcome scanOutcome;

// The trials of `windows` (in increasing order, not overlapping) at the degree of `model`,
// without console progress or plot. Each window is tracked on its own (a local minimum needs
// both neighbours inside its window); the best is the smallest scatter of all (the shorter
// period on ties) and the minima of all windows go into one list. The store's work rows must
// have been prepared (PrepareScanRows) for the packets of `model`.
ScanTracker ScanTrialWindows(const FitModel& model, const ScanGrid& grid,
                             const std::vector<TrialWindow>& windows);

// A scan between its trials and its finish. Between the two the caller may scan other degrees
// of the same grid (ScanTrialWindows) and put one of them in `model` and `tracker`, with
// `otherTrials` set: the finish then describes that degree's scan.
struct PeriodScan {
  bool scanned = false;  // false: nothing was scanned, and the finish returns the nominal period
  FitModel model;        // the model of the trials (degree ObjectInfo.searchDegree)
  ScanGrid grid;
  ScanTracker tracker;   // its best and minima: the plot's markers and table, the result
  std::FILE* plot = nullptr;  // the scan plot, open, its curve of the trials written (null when
                              // the file could not be created)
  // Other trials ran on the store's work rows and the coefficient table after the scan's own:
  // the finish solves the last trial again at the degree of `model` and clears the entries
  // above that degree's.
  bool otherTrials = false;
};

// Asks for the range (or takes the automatic one), writes "Tnbr", opens the plot of letter
// position 7 and runs the trials at ObjectInfo.searchDegree with the console progress and the
// plot's curve: every trial, or on a long grid from coarse to fine with the same best, minima
// and curve (scan_refinement.h; every trial with RunOptions.exactScan, /EXACT). In the automatic mode sets ObjectInfo.keepPeriod. Clears scanOutcome. A range
// that cannot be scanned (all measurements at one time) writes a short message and returns a
// record that is not `scanned`, as does a grid of more than scanSettings.trialLimit steps.
PeriodScan StartPeriodScan();

// Leaves the solution of the last trial in entries 1..Z + 2H of the coefficient table and in
// the covariance matrix, writes the end of the plot (the markers and table of `scan.tracker`)
// and closes it, sets scanOutcome (degreeMovedPeriod false) and returns the best period (days):
// the deepest minimum inside the range where the best trial is an edge of it (said on the
// console, ScanOutcome.edgeLower); the nominal period when nothing was scanned.
double FinishPeriodScan(const PeriodScan& scan);

// The scan at ObjectInfo.searchDegree from its start to its finish, with nothing in between.
double ScanPeriods();
