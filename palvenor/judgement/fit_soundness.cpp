// The soundness tests of a finished fit.
#include "palvenor/judgement/fit_soundness.h"

#include <cmath>

#include "palvenor/curve/double_peak.h"

double ModelPeakToPeak(const FitModel& model, const CoefficientTable& table) {
  double v[kCycleSamples];
  SampleModelCycle(model, table, v);
  double low = v[0], high = v[0];
  for (double x : v) {
    // A NaN fails both comparisons below and would go unnoticed, so the first non-finite sample is
    // itself the result.
    if (!std::isfinite(x)) return x;
    if (x < low) low = x;
    if (x > high) high = x;
  }
  return high - low;
}

bool ErrorReachesPeriod(double period, double error) {
  // The negated comparison makes a NaN error count as reaching the period, as does one equal to
  // it.
  return std::isfinite(period) && period > 0 && !(std::fabs(error) < period);
}

bool PeriodSound(double period, double error, double start, double width) {
  if (!std::isfinite(period) || !std::isfinite(error) || !(period > 0)) return false;
  if (ErrorReachesPeriod(period, error)) return false;
  // A period exactly `width` away still passes; a NaN start or width fails.
  return std::fabs(period - start) <= width;
}
