// The halves of a cycle at the same phases, night by night, against the night-to-night scatter.
#include "palvenor/judgement/half_and_double_halves.h"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/chi_squared.hpp>

#include "palvenor/curve/phase_coverage.h"

HalvesComparison CompareHalves(const ObservationStore& store, const std::vector<double>& residuals,
                               const HeldOutFolds& folds, double epoch, double period) {
  HalvesComparison c;
  if (!(period > 0) || folds.nights < 1) return c;
  // Cells: night x bin x half.
  const int nights = folds.nights;
  const std::size_t cells = static_cast<std::size_t>(nights) * kCoverageBins * 2;
  std::vector<long double> weights(cells, 0), sums(cells, 0);
  for (int i = 1; i <= store.count; ++i) {
    const double r = residuals[i];
    const int night = folds.night[i];
    const long double w = store.workRow[i].weight;
    if (!std::isfinite(r) || night < 0 || !(w > 0)) continue;
    const double cycles = (store.observation[i].time - epoch) / period;
    const double phase = cycles - std::floor(cycles);
    if (!std::isfinite(phase)) continue;
    const int half = phase < 0.5 ? 0 : 1;
    const int bin = std::clamp(static_cast<int>((2 * phase - half) * kCoverageBins), 0, kCoverageBins - 1);
    const std::size_t k = (static_cast<std::size_t>(night) * kCoverageBins + bin) * 2 + half;
    weights[k] += w;
    sums[k] += w * r;
  }
  // Per bin and half: the number of cells, their mean, and the squares about it.
  long double within = 0, aboutZero = 0;
  int freedom = 0, cellCount = 0;
  int count[kCoverageBins][2] = {};
  double mean[kCoverageBins][2] = {};
  for (int b = 0; b < kCoverageBins; ++b) {
    for (int h = 0; h < 2; ++h) {
      long double sum = 0, squares = 0;
      int n = 0;
      for (int night = 0; night < nights; ++night) {
        const std::size_t k = (static_cast<std::size_t>(night) * kCoverageBins + b) * 2 + h;
        if (!(weights[k] > 0)) continue;
        const long double m = sums[k] / weights[k];
        sum += m;
        squares += m * m;
        ++n;
      }
      count[b][h] = n;
      if (n == 0) continue;
      mean[b][h] = static_cast<double>(sum / n);
      within += squares - sum * sum / n;
      freedom += n - 1;
      aboutZero += squares;
      cellCount += n;
    }
  }
  c.freedom = freedom;
  const long double variance =
      freedom >= kLeastScatterFreedom ? within / freedom : (cellCount > 0 ? aboutZero / cellCount : 0);
  c.scatter = static_cast<double>(std::sqrt(variance));
  long double chi = 0, squared = 0, variances = 0;
  for (int b = 0; b < kCoverageBins; ++b) {
    if (count[b][0] == 0 || count[b][1] == 0) continue;
    ++c.bins;
    const long double d = mean[b][0] - mean[b][1];
    const long double v = variance * (1.0L / count[b][0] + 1.0L / count[b][1]);
    squared += d * d;
    variances += v;
    if (v > 0) chi += d * d / v;
  }
  if (c.bins == 0 || !(variance > 0)) return c;
  c.difference = static_cast<double>(std::sqrt(squared / c.bins));
  const boost::math::chi_squared_distribution<double> distribution(c.bins);
  c.probability = boost::math::cdf(boost::math::complement(distribution, static_cast<double>(chi)));
  // Neighbouring bins of one night share its correlated noise, and the chi-square then counts
  // more independent bins than there are: the halves must also differ by more than one night's
  // mean differs from another's at the same phase.
  c.differ = c.probability <= kPredictionLevel && c.difference > c.scatter;
  const long double meanVariance = variances / c.bins;
  const long double bound = squared / c.bins - meanVariance + 2 * std::sqrt(2.0L / c.bins) * meanVariance;
  c.alike = !c.differ && bound <= variance;
  return c;
}
