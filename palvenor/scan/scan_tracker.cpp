// The tracking of the scan's trials: the window of the last three, the local minima, the best.
#include "palvenor/scan/scan_tracker.h"

#include <algorithm>

void InsertMinimum(ScanMinima& minima, const ScanTrial& trial) {
  int place = 1;
  while (place <= minima.count && !(minima.entry[place].scatter > trial.scatter)) ++place;
  if (place > kMaxScanMinima) return;
  // With 23 entries the shift starts at 22, overwriting the last one and staying inside the array.
  for (int i = std::min(minima.count, kMaxScanMinima - 1); i >= place; --i) {
    minima.entry[i + 1] = minima.entry[i];
  }
  minima.entry[place] = trial;
  if (minima.count < kMaxScanMinima) ++minima.count;
}

void TrackTrial(ScanTracker& tracker, int32_t m, double period, double scatter) {
  tracker.window[0] = tracker.window[1];
  tracker.window[1] = tracker.window[2];
  tracker.window[2] = {period, scatter};
  // The window is not filled before m = 2. The strict comparisons leave out flat bottoms.
  if (m >= 2 && tracker.window[0].scatter > tracker.window[1].scatter &&
      tracker.window[1].scatter < tracker.window[2].scatter) {
    InsertMinimum(tracker.minima, tracker.window[1]);
  }
  // Trial 0 replaces the default scatter 0, which no positive scatter could beat; ties keep the
  // earlier trial.
  if (m == 0 || scatter < tracker.best.scatter) tracker.best = {period, scatter};
}
