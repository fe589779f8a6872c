// The period scan: a linear weighted least-squares fit of the packet zero points and a Fourier
// series of the search degree at every trial period of a range evenly spaced in frequency, the
// scatter of each trial, the best trial and the deepest local minima, the console progress and
// the scan plot (letter position 7).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palvenor/fit/fourier_fit.h"
#include "palvenor/fit/scan_grid.h"

inline constexpr int kMaxScanMinima = 23;

struct ScanTrial {
  double period = 0;   // trial period (days)
  double scatter = 0;  // its weighted scatter f (mag)
};

// Local minima sorted by increasing scatter (equal ones in the order found), entries 1..count.
struct ScanMinima {
  int count = 0;
  ScanTrial entry[kMaxScanMinima + 1];
};

// What the scan keeps of its trials: the window of the last three, the minima and the best.
struct ScanTracker {
  ScanTrial window[3];  // oldest first
  ScanTrial best;
  ScanMinima minima;
};

// Takes trial m (0, 1, ... in order) into the window, the minima list and the best trial.
void TrackTrial(ScanTracker& tracker, int32_t m, double period, double scatter);

// Inserts a local minimum after all entries of equal or smaller scatter; the 23rd entry is lost
// when the list is full.
void InsertMinimum(ScanMinima& minima, const ScanTrial& trial);

// How the trials are computed: the fast path on `threads` threads (0: every core), or the
// reference loop through the solver. Settings of the program, changed by tests and benchmarks.
struct ScanSettings {
  bool reference = false;
  int threads = 0;
  int32_t trialLimit = 0;  // a grid of more steps is not scanned (0: no limit; the fuzz target
                           // keeps each input fast with it)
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
  // With DRA: a higher degree moved the best period to one not related to the best of degree
  // DER (the same, 1/2, 2, 3/2 or 2/3 of it); the period then depends on the degree.
  bool degreeMovedPeriod = false;
};
extern ScanOutcome scanOutcome;

// A stretch of trials m = first..last of a grid.
struct TrialWindow {
  int32_t first = 0;
  int32_t last = 0;
};

// The trials of `windows` (in increasing order, not overlapping) at the degree of `model`,
// without console progress or plot. Each window is tracked on its own (a local minimum needs
// both neighbours inside its window); the best is the smallest scatter of all (the shorter
// period on ties) and the minima of all windows go into one list. The store's work rows must
// have been prepared (PrepareScanRows) for the packets of `model`.
ScanTracker ScanTrialWindows(const FitModel& model, const ScanGrid& grid,
                             const std::vector<TrialWindow>& windows);

// Asks for the range (or takes the automatic one), scans, writes the plot of letter position 7
// and the console lines, and returns the best period (days). In the automatic mode sets
// ObjectInfo.keepPeriod. With DRA, in the automatic mode, the search degree is then chosen by
// the data (degree_choice.h): ObjectInfo.searchDegree, and the fit degree when it is lower,
// become the chosen degree, and the plot's markers and table, the returned period and
// scanOutcome are those of its scan. Leaves the solution of the last trial in entries 1..Z + 2H of the
// coefficient table and in the covariance matrix. A range that cannot be scanned (all
// measurements at one time) writes a short message and returns the nominal period.
double ScanPeriods();
