// The halves of a cycle compared at the same phases against the night-to-night scatter: halves
// alike on nights that repeat the phases, halves that differ, and a single night per half that
// says neither.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "palvenor/judgement/half_and_double_halves.h"
#include "palvenor/judgement/held_out_prediction.h"
#include "palvenor/records/records.h"
#include "synthetic_reports.h"

namespace {

// Nights of `hours` every `step` days, a measurement every 5 minutes, residuals of noise `sigma`
// per night (a night's own offset of `nightly`) plus `difference`/2 of opposite signs in the two
// halves of the cycle of `period`.
struct Halves {
  ObservationStore store;
  std::vector<double> residuals;
};

Halves MakeHalves(int nights, double step, double hours, double period, double difference,
                  double sigma, double nightly, uint64_t seed) {
  Halves h;
  h.store.observation.resize(kStoreCapacity + 1);
  h.store.workRow.resize(kStoreCapacity + 1);
  h.residuals.assign(kStoreCapacity + 1, NAN);
  Noise noise{seed};
  for (int n = 0; n < nights; ++n) {
    const double offset = nightly * noise.Normal();
    for (double t = n * step; t < n * step + hours / 24 && h.store.count < kStoreCapacity; t += 5.0 / 1440) {
      const int i = ++h.store.count;
      Observation& obs = h.store.observation[i];
      obs.time = t;
      obs.symbol = 1;
      obs.packet = static_cast<uint8_t>(std::min(n + 1, kMaxPackets));
      h.store.workRow[i].weight = 1;
      const double phase = t / period - std::floor(t / period);
      h.residuals[i] = offset + sigma * noise.Normal() + (phase < 0.5 ? difference / 2 : -difference / 2);
    }
  }
  return h;
}

TEST(HalvesComparison, AlikeDifferOrNeither) {
  struct Case {
    const char* what;
    int nights;
    double step, hours, difference;
    bool differ, alike;
  };
  // A cycle of 0.3 d: nights of 7.2 hours cover it once; nights 1.07 d apart move its phase.
  const Case cases[] = {
      {"twelve nights, halves alike", 12, 1.07, 7.2, 0.0, false, true},
      {"twelve nights, halves 0.05 mag apart", 12, 1.07, 7.2, 0.05, true, false},
      {"one night: no night-to-night scatter to compare with", 1, 1.07, 7.2, 0.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Halves h = MakeHalves(c.nights, c.step, c.hours, 0.3, c.difference, 0.01, 0.01, 5);
    const HeldOutFolds folds = MakeHeldOutFolds(h.store);
    const HalvesComparison comparison = CompareHalves(h.store, h.residuals, folds, 0, 0.3);
    EXPECT_GT(comparison.bins, 0);
    EXPECT_EQ(comparison.differ, c.differ) << comparison.difference << " " << comparison.scatter;
    EXPECT_EQ(comparison.alike, c.alike) << comparison.difference << " " << comparison.scatter;
  }
}

}  // namespace
