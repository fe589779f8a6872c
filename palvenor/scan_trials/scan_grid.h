// The grid of trial periods of the period scan: evenly spaced in frequency between the first
// and the last trial period, so that between two neighbouring trials the phase over the whole
// time span moves by 1/F of a rotation.
#pragma once

#include <cstdint>

struct ScanGrid {
  double tMin = 0;      // first trial period P_0 (days)
  double tMax = 0;      // last trial period P_N (days)
  double fineness = 0;  // F, adjusted so that N steps span the range exactly
  int32_t steps = 0;    // N: the trials are m = 0..N
  double span = 0;      // D = lastTime - firstTime (days)
};

// Largest number of steps accepted, so that m and N stay 32-bit.
inline constexpr int64_t kMaxScanSteps = 2000000000;

// N := round(D F (1/Tmin - 1/Tmax)) + 1 (halves to even), then F := N / (D (1/Tmin - 1/Tmax)).
// Returns false, leaving `grid` unchanged, when the range cannot be scanned: Tmin or Tmax or F
// not above 0 or not finite, Tmin not below Tmax, D not above 0, or more than kMaxScanSteps.
bool MakeScanGrid(double tMin, double tMax, double fineness, double span, ScanGrid& grid);

// P_m = 1 / (1/Tmin - m / (D F)) (days).
double TrialPeriod(const ScanGrid& grid, int32_t m);

// 2 pi / P_m, the angular frequency of trial m (radians per day), rounded to 64 bits.
double TrialAngularFrequency(const ScanGrid& grid, int32_t m);
