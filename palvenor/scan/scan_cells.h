// The coarse points of the scan from coarse to fine, and the bounds of the scatters of every
// cell between two neighbouring points that scan_refinement.h proves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan_trials/scan_trials.h"

// The coarse points (trial numbers of the grid), their scatters and the bounds of the smallest
// eigenvalue of their N~, and the bounds of the scatters of every cell between two neighbouring
// points: cell j is trials at[j]..at[j + 1].
struct CoarseScan {
  std::vector<int32_t> at;
  std::vector<double> value, eigen;
  std::vector<double> low, high;  // per cell
};

// What the bounds of the second derivative take from the measurements (CellBoundConstants).
struct DesignConstants {
  double y2 = 0;        // Y^2 = sum w r~^2
  double a1Squared = 0; // (2 pi)^2 S2 T2 >= |X'|^2
  double c4 = 0;        // 2 (2 pi)^2 sqrt (S4 T4c): 2 |e^T X'' beta| <= c4 |e| |beta|
  double lipschitz = 0; // L_N = 2 sqrt (H W) sqrt (a1^2) >= |dN~ / dnu|
  double eigenFloor = 0;  // what the rounding of N~'s sums may take from its eigenvalues
  double count = 1;     // f^2 = RSS / count
};

// The coarse grid of every `step`-th trial of `grid` from trial `offset`: its trial i is trial
// offset + i x step of `grid` (its frequency rounded to 64 bits once more).
ScanGrid CoarseGrid(const ScanGrid& grid, int32_t step, int32_t offset = 0);

// The coarse points every `step` trials of `grid` and its last trial, their scatters and
// eigenvalue bounds (bounds of the cells not yet taken).
void ComputeCoarse(const ScanData& data, const ScanGrid& grid, int32_t step, int threads,
                   CoarseScan& coarse);

DesignConstants CellBoundConstants(const ScanData& data);

// The bounds of the scatters of every cell (low, high); -inf and +inf where no bound holds.
// On `threads` threads (0: every core); the bounds do not depend on their number.
void BoundCells(CoarseScan& coarse, const ScanGrid& grid, const DesignConstants& k, int threads);

// The cell that holds trial m (the last cell for the last trial).
std::size_t CellOf(const CoarseScan& coarse, int32_t m);

// Adds the middle trial of every cell flagged in `split` that spans 2 x `half` trials from a
// multiple of 2 x `half` (the cells of the other lengths stay whole); bounds not yet taken.
void SplitCells(const ScanData& data, const ScanGrid& grid, int32_t half, int threads,
                const std::vector<char>& split, CoarseScan& coarse);
