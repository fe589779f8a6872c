// What the period scan keeps of its trials: the best trial, the deepest local minima and the
// window of the last three trials, and the stretches of trials that a partial scan covers. The
// scans (period_scan.h, scan_refinement.h) fill these records; the scan's plot and the
// assessment of the period read them.
#pragma once

#include <cstdint>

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

// A stretch of trials m = first..last of a grid.
struct TrialWindow {
  int32_t first = 0;
  int32_t last = 0;
};
