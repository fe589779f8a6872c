// The scan of a long grid from coarse to fine: the trials of a coarser grid first, then the
// trials of the grid itself only where the coarse values leave room for what the scan keeps of
// its trials (the best, the minima list, the last trial and the plot's curve), so that these come
// out as over every trial.
//
// The scatter of a trial varies with the trial frequency on a scale of about 1 / (K D), K the
// highest harmonic of the search (H + s) and D the span: the sums of the least-squares problem
// are sums over pairs of measurements of cosines of K times the trial frequency times their time
// difference, which is at most D. Between two neighbouring trials of the grid the frequency moves
// by 1 / (D F), so kCoarseSamples points per 1 / (K D) are every F / (kCoarseSamples K)-th
// trial. Between two coarse points p and q the scatters stay within
//   kCurvatureMargin x c (q - p)^2 / 8
// of the straight line through the two coarse values, c the largest second difference per trial
// squared of the coarse values at the four coarse points around the cell (the bound of a
// parabola, with a margin for the change of the curvature over a cell). Over the 83 long spans of
// the corpus and the archive, a cell's scatters strayed from the line by at most 2.1 times the
// parabola's bound at trial periods up to half a day. Above it the bound does not
// hold: a session of a few hours covers little of such a cycle, the normal equations come near
// to singular at some trial periods (one day and its multiples first), and the scatter moves by
// a tenth of its value within ten trials of the grid. Those trials, a few per cent of the grid,
// are all scanned.
// A cell between two coarse points is scanned at every trial (with one more trial on each side,
// so that the local minima of its ends are seen) when it could hold:
//  - a local minimum among the 23 deepest: its lower bound is not above the 23rd deepest coarse
//    local minimum (each coarse local minimum holds a local minimum of the grid at least as deep);
//  - the lowest or the highest trial of a plotter unit of the period axis: first the two cells
//    around the unit's lowest and around its highest coarse point;
//  - a trial period above kSmoothPeriod, or the last trial.
// After the cells are scanned, every cell left out is checked against what the scanned trials
// found (the 23rd minimum, each unit's lowest and highest trial): those whose bounds reach past
// it are scanned too, until none is left.
#pragma once

#include <cstdint>
#include <string>

#include "palvenor/fit/scan_grid.h"
#include "palvenor/fit/scan_tracker.h"
#include "palvenor/fit/scan_trials.h"

inline constexpr double kCoarseSamples = 12;   // coarse points per 1 / (K D)
inline constexpr double kCurvatureMargin = 4;  // the bound above over the parabola's
inline constexpr double kSmoothPeriod = 0.5;   // days; longer trial periods are all scanned
inline constexpr int32_t kLeastCoarseStep = 4;  // trials; below it every trial is scanned
// Coarse cells per plotter unit below which every trial is scanned: a unit's lowest and highest
// trials need four to eight of its cells scanned, with fewer cells a large part of the grid.
inline constexpr int32_t kLeastCellsPerUnit = 32;

// The coarse step (trials of the grid between two coarse points) for the highest harmonic
// `harmonic` (H + s) on `grid`; 0 when every trial of the grid is scanned.
int32_t CoarseScanStep(const ScanGrid& grid, int harmonic);

struct RefinedScan {
  ScanTracker tracker;       // the best, the minima list and, in window[2], the last trial
  std::string curve;         // the plot's curve of the trials (AddScanPlotTrial, FinishScanPlotTrials)
  int64_t coarseTrials = 0;  // trials of the coarse grid computed
  int64_t fineTrials = 0;    // trials of the grid computed (each once)
  int passes = 0;            // scans of cells (1 when the first choice of cells held)
};

// Called once the coarse grid is scanned, with the first trial and the best coarse point.
using CoarseProgress = void (*)(const ScanTrial& first, const ScanTrial& best);

// The scan of `grid` at the degree of `data`, coarse points every `step` trials (step > 0), on
// `threads` threads (0: every core); `progress` may be null.
RefinedScan RefineScan(const ScanData& data, const ScanGrid& grid, int32_t step, int threads,
                       CoarseProgress progress = nullptr);
