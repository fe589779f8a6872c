// What the period scan keeps of its trials: the best trial, the deepest local minima and the
// window of the last three trials. The scan (period_scan.h) fills these records; the scan's
// plot and the assessment of the period read them.
#pragma once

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
