// The measurements folded at a period: the bins of phase they fill and their largest gap.
#include "palvenor/curve/phase_coverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Folds the measurements not flagged X to phases in [0, 1), marks their bins, then sorts the
// phases so that neighbours give the gaps; a period not above 0, or no phase kept, returns covered
// 0 and gap 1.
PhaseCoverage FoldedCoverage(const ObservationStore& store, double epoch, double period) {
  PhaseCoverage coverage;
  if (!(period > 0)) return coverage;
  std::vector<double> phases;
  bool bins[kCoverageBins] = {};
  for (int i = 1; i <= store.count; ++i) {
    const Observation& o = store.observation[i];
    if (o.flag == 'X') continue;  // left out of the shape fit
    const long double cycles = (static_cast<long double>(o.time) - epoch) / period;
    double phase = static_cast<double>(cycles - std::floor(cycles));
    // A time just before the epoch can round up to exactly 1, which is phase 0 again; a NaN also
    // becomes 0.
    if (!(phase >= 0 && phase < 1)) phase = 0;
    phases.push_back(phase);
    bins[std::min(kCoverageBins - 1, static_cast<int>(phase * kCoverageBins))] = true;
  }
  coverage.points = static_cast<int>(phases.size());
  if (phases.empty()) return coverage;
  coverage.covered =
      static_cast<double>(std::count(bins, bins + kCoverageBins, true)) / kCoverageBins;
  std::sort(phases.begin(), phases.end());
  // Starts with the gap across the cycle's end: phases 0.1, 0.4 and 0.9 give 0.2 here, and the
  // loop raises it to 0.5; a lone phase gives 1.
  double gap = 1 + phases.front() - phases.back();
  for (std::size_t k = 1; k < phases.size(); ++k) gap = std::max(gap, phases[k] - phases[k - 1]);
  coverage.largestGap = gap;
  return coverage;
}
