// The grid of trial periods: number of steps, adjusted fineness, trial periods.
#include "palvenor/scan_trials/scan_grid.h"

#include <cmath>

#include "palvenor/astro/numbers.h"
#include "palvenor/fit/fit_constants.h"

static bool PositiveFinite(double x) { return std::isfinite(x) && x > 0; }

bool MakeScanGrid(double tMin, double tMax, double fineness, double span, ScanGrid& grid) {
  if (!PositiveFinite(tMin) || !PositiveFinite(tMax) || !PositiveFinite(fineness) ||
      !PositiveFinite(span) || !(tMin < tMax)) {
    return false;
  }
  const long double range = 1.0L / tMin - 1.0L / tMax;  // frequency range (1/days)
  if (!(range > 0)) return false;
  // For periods 1 to 2, span 100 and fineness 10, the range is 0.5 and steps = 500 + 1 = 501.
  const long double steps = RoundHalfEven(static_cast<long double>(span) * fineness * range) + 1;
  // Tested before the narrowing to int32_t, which is undefined for values that do not fit; the
  // negated form also rejects NaN.
  if (!(steps <= kMaxScanSteps)) return false;
  grid.tMin = tMin;
  grid.tMax = tMax;
  grid.span = span;
  grid.steps = static_cast<int32_t>(steps);
  // In the same example 501 / 50 = 10.02, so trial 501 lands on tMax = 2 up to rounding.
  grid.fineness = static_cast<double>(steps / (span * range));
  return true;
}

double TrialPeriod(const ScanGrid& grid, int32_t m) {
  const long double frequency =
      1.0L / grid.tMin - m / (static_cast<long double>(grid.span) * grid.fineness);
  return static_cast<double>(1.0L / frequency);
}

// Starts from the period already rounded to double, so the result belongs to exactly the value
// TrialPeriod returns.
double TrialAngularFrequency(const ScanGrid& grid, int32_t m) {
  return static_cast<double>(kTwoPi / TrialPeriod(grid, m));
}
