// What the period scan asks and says on the console: the range typed when the run is not
// automatic, the progress of the trials (on a terminal each report overwrites the last, at most
// ten a second; a redirected report gets the last one only, on its own line), the number of
// trials, the work of a scan from coarse to fine and the trial at an edge of the range.
#pragma once

#include <chrono>
#include <cstdint>

#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan/scan_refinement.h"
#include "palvenor/scan/scan_tracker.h"

// The range typed on the console into `grid`, asked again until it can be scanned; at the end
// of the input the automatic limits stand in for the missing answers. `span` is the time span
// of the measurements (days).
void AskScanRange(double span, ScanGrid& grid);

// "Recherche de periode impossible": on this range of dates (automatic), or because all the
// measurements have one date (`oneDate`).
void ReportImpossibleRange(bool oneDate);

// "Tnbr: " and the number of steps of the grid.
void ReportTrialCount(int32_t steps);

// The progress of the trials of one scan, in order.
struct ScanProgress {
  bool terminal = false;
  std::chrono::steady_clock::time_point last;  // the last report on the terminal
};

ScanProgress StartScanProgress();

// Trial m of the grid's `steps`, tracked: on a terminal, its report when one is due.
void ReportTrialProgress(ScanProgress& progress, int32_t m, int64_t steps, double period,
                         double scatter, const ScanTrial& best);

// Every trial tracked: the report of the last trial where the console is not a terminal.
void ReportScanEnd(const ScanProgress& progress, int32_t steps, const ScanTracker& tracker);

// On a terminal, once the coarse grid is scanned: the first trial and the best coarse point.
void ReportCoarseScan(const ScanTrial& first, const ScanTrial& best);

// A scan from coarse to fine ended: the report of its last trial, and the trials it computed.
void ReportRefinedScan(const ScanGrid& grid, const RefinedScan& refined);

// The best trial is an edge of the range, lower than the deepest minimum inside it, `kept`.
void ReportEdgeLower(const ScanTrial& edge, const ScanTrial& kept);
