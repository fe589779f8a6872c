// Measurements that stand alone in time: the rule on stores of chosen times, the console line,
// and the line after the summary of the preparation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "palvenor/measurements/isolated_measurements.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

// A Julian date starts at noon, so a fraction of .5 is midnight.
constexpr double kNight = 2461376.5;  // 2026-12-02.0

// `count` times spread evenly over `span` days from `start`.
std::vector<double> Spread(int count, double start, double span) {
  // Both ends are included: the first time is `start` and the last is `start + span`, as the steps
  // are counted by count - 1. `count` must be at least 2, since a single time would be 0.0 / 0,
  // not a number.
  std::vector<double> times;
  for (int k = 0; k < count; ++k) times.push_back(start + span * k / (count - 1));
  return times;
}

// The order of the arguments becomes the order in the store. Nothing is sorted, so a case can put
// a far time anywhere in the file.
std::vector<double> Join(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The store counts from 1: the increment comes before the write, so times[0] lands in
// observation[1]. The indices expected below follow this count.
ObservationStore StoreOf(const std::vector<double>& times) {
  ObservationStore store;
  CreateObservationStore(store);
  for (double t : times) store.observation[++store.count].time = t;
  return store;
}

}  // namespace

TEST(FindIsolatedMeasurements, TheRuleOnChosenTimes) {
  const double year = 365.25;
  struct Case {
    const char* what;
    std::vector<double> times;
    std::vector<int> isolated;  // store indices
    // In days: `gap` from the rest to the nearest isolated time, `restSpan` from the first to the
    // last of the rest.
    double gap, restSpan;
  };
  // Together the cases fix the rule. The gap must exceed ten times the span of the rest: with 12
  // days, 120 is not enough and 120.01 is. One isolated time is allowed even among ten; beyond
  // that at most one in twenty, and three at most, so 3 of 60 pass but 2 of 20 and 4 of 100 do
  // not. With one at each end, the gaps are 200 and 400 - 10 = 390, and the smaller is kept.
  const Case cases[] = {
      {"a year typed ten years off", Join({kNight - 10 * year}, Spread(40, kNight, 12)), {1}, 10 * year, 12},
      {"a sound run of nights", Spread(40, kNight, 12), {}, 0, 0},
      {"two nights far apart, as many on each", Join(Spread(20, kNight, 0.3), Spread(20, kNight + 300, 0.3)), {}, 0, 0},
      {"the last one, in file order anywhere", Join(Join(Spread(10, kNight, 5), {kNight + 500}), Spread(29, kNight + 5.5, 4.5)),
       {11}, 490, 10},
      {"one at each end", Join(Join({kNight - 200}, Spread(58, kNight, 10)), {kNight + 400}), {1, 60}, 200, 10},
      {"two together far ahead", Join({kNight - 3000, kNight - 2999.9}, Spread(58, kNight, 10)), {1, 2}, 2999.9, 10},
      {"a nearer one makes the far one count", Join({kNight - 3000, kNight - 200}, Spread(58, kNight, 10)), {1, 2}, 200, 10},
      {"exactly ten times the span is not far", Join({kNight - 120}, Spread(40, kNight, 12)), {}, 0, 0},
      {"just more than ten times is", Join({kNight - 120.01}, Spread(40, kNight, 12)), {1}, 120.01, 12},
      {"four far ones are too many", Join(Spread(4, kNight - 3000, 0.1), Spread(96, kNight, 10)), {}, 0, 0},
      {"three of sixty may be", Join(Spread(3, kNight - 3000, 0.1), Spread(57, kNight, 10)), {1, 2, 3}, 2999.9, 10},
      {"one in twenty at most: two of twenty are not", Join(Spread(2, kNight - 3000, 0.1), Spread(18, kNight, 10)), {}, 0, 0},
      {"one of ten may be", Join(Spread(9, kNight, 1), {kNight + 100}), {10}, 99, 1},
      {"the rest at one time gives no scale", {kNight, kNight, kNight + 50}, {}, 0, 0},
      {"two measurements", {kNight, kNight + 5000}, {}, 0, 0},
      {"none", {}, {}, 0, 0},
      {"a time that is not a number", Join({std::numeric_limits<double>::quiet_NaN()}, Spread(40, kNight, 12)), {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ObservationStore store = StoreOf(c.times);
    const IsolatedMeasurements found = FindIsolatedMeasurements(store);
    // The loop below relies on equal counts to stay inside c.isolated. A wrong count ends the
    // whole test, so later cases are then not run.
    ASSERT_EQ(found.count, static_cast<int>(c.isolated.size()));
    for (int k = 1; k <= found.count; ++k) EXPECT_EQ(found.index[k], c.isolated[k - 1]) << k;
    if (found.count == 0) continue;
    // Doubles near 2.46 million are about 5e-10 apart, so a difference of two dates cannot be
    // expected to match exactly.
    EXPECT_NEAR(found.gap, c.gap, 1e-6);
    EXPECT_NEAR(found.restSpan, c.restSpan, 1e-6);
  }
}

TEST(IsolatedMeasurementsText, OneAndSeveral) {
  // The first time is 3651.5 days before kNight. Ten years back is 3652 days, which gives
  // 2016-12-02.0, and the other half day makes it .5.
  const ObservationStore one = StoreOf(Join({kNight - 3652.25 + 0.75}, Spread(40, kNight, 11.14)));
  // The text is in CP437, one byte per accented letter. The literal is split after \x82 because
  // the e that follows would be read as another hexadecimal digit.
  EXPECT_EQ(IsolatedMeasurementsText(FindIsolatedMeasurements(one), one),
            "Mesure isol\x82" "e: la mesure 1 (2016-12-02.50000) est \x85 3651.50 jours des autres, "
            "qui couvrent 11.14 jours");
  const ObservationStore two = StoreOf(Join(Join({kNight - 200}, Spread(58, kNight, 10)), {kNight + 400.5}));
  EXPECT_EQ(IsolatedMeasurementsText(FindIsolatedMeasurements(two), two),
            "Mesures isol\x82" "es: les mesures 1 (2026-05-16.00000), 60 (2028-01-06.50000) sont \x85 200.00 "
            "jours des autres, qui couvrent 10.00 jours");
  EXPECT_EQ(IsolatedMeasurementsText(IsolatedMeasurements{}, two), "");
}

// The line follows the summary, after the nominal period; a sound object gets none.
TEST(IsolatedMeasurements, NamedAfterTheSummaryOfThePreparation) {
  for (bool typo : {false, true}) {
    SCOPED_TRACE(typo);
    // The records and the store are global, so each round starts them anew; otherwise the second
    // would add its 40 times to those of the first.
    ResetRunRecords();
    ResetPreparationRecords();
    CreateObservationStore(observationStore);
    objectInfo.name = objectInfo.alias = "Eros";
    for (double t : Spread(40, kNight, 12)) {
      Observation& o = observationStore.observation[++observationStore.count];
      o.time = t;
      o.sigma = 0.01f;
      o.symbol = o.packetKey = 1;
    }
    // Measurement 7 stands at 12 * 6 / 39 = 1.84615 days after kNight. Moved back 3652 days, it is
    // 3650.15 days from the first of the others, whose span stays 12 because both ends are
    // untouched.
    if (typo) observationStore.observation[7].time -= 3652;
    ConsoleCaptureBegin();
    PrepareObservations();
    const std::string out = ConsoleCaptureEnd();
    const std::size_t period = out.find("P\x82riode nominale: 0.00000\n");
    ASSERT_NE(period, std::string::npos) << out;
    // 26 is the length in bytes of the line searched for, its line end included. All that follows
    // is compared, so a sound object must end its output there.
    const std::string after = out.substr(period + 26);
    EXPECT_EQ(after, typo ? "Mesure isol\x82" "e: la mesure 7 (2016-12-03.84615) est \x85 3650.15 jours des "
                            "autres, qui couvrent 12.00 jours\n"
                          : "");
  }
}
