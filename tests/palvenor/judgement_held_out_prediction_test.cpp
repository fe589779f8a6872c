// The prediction of left-out measurements: the folds (stretches of the sessions), a harmonic that is in the data against one that is not, errors misstated in one
// session, and the signed-rank comparison that one wild fold does not decide.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "palvenor/judgement/held_out_prediction.h"
#include "palvenor/judgement/held_out_prediction_ranks.h"
#include "palvenor/records/records.h"
#include "synthetic_reports.h"

namespace {

struct Session {
  double start;  // days
  double hours;
  double sigma;  // noise added (mag)
  double stated; // error written (mag)
};

// A store of measurements every 5 minutes through each session of a curve with half amplitudes
// `first` and `second` of the first two harmonics of `period` (days), a zero point per session.
ObservationStore MakeStore(const std::vector<Session>& sessions, double period, double first,
                           double second, uint64_t seed = 3) {
  ObservationStore store;
  store.observation.resize(kStoreCapacity + 1);
  store.workRow.resize(kStoreCapacity + 1);
  Noise noise{seed};
  int packet = 0;
  for (const Session& s : sessions) {
    ++packet;
    const double offset = 0.3 * (noise.Uniform() - 0.5);
    for (double t = s.start; t < s.start + s.hours / 24 && store.count < kStoreCapacity; t += 5.0 / 1440) {
      const int i = ++store.count;
      const double phi = 2 * M_PI * t / period;
      Observation& obs = store.observation[i];
      obs.time = t;
      obs.packet = static_cast<uint8_t>(packet);
      obs.magnitude = static_cast<float>(14 + offset + first * std::cos(phi + 0.4) +
                                         second * std::cos(2 * phi + 1.1) + s.sigma * noise.Normal());
      obs.sigma = static_cast<float>(s.stated);
      store.workRow[i].weight = static_cast<float>(1 / (s.stated * s.stated));
    }
  }
  return store;
}

FitModel Model(int packets, int degree) {
  FitModel model;
  model.packets = packets;
  model.degree = degree;
  return model;
}

TEST(HeldOutPrediction, FoldsAreStretchesOfTheSessions) {
  const ObservationStore sessions =
      MakeStore({{0, 5, 0.01, 0.01}, {1, 5, 0.01, 0.01}, {2, 5, 0.01, 0.01}, {3, 5, 0.01, 0.01}, {4, 5, 0.01, 0.01}},
                0.3, 0.1, 0.2);
  // Each session cut in time order, no stretch across two sessions.
  const HeldOutFolds cut = MakeHeldOutFolds(sessions);
  EXPECT_EQ(cut.count, 5 * ((kStretchFolds + 4) / 5));
  for (int i = 2; i <= sessions.count; ++i) {
    if (sessions.observation[i].packet == sessions.observation[i - 1].packet) {
      EXPECT_LE(cut.fold[i - 1], cut.fold[i]);
    } else {
      EXPECT_LT(cut.fold[i - 1], cut.fold[i]);
    }
  }

  // One night: contiguous stretches in time order, each of at least kLeastFoldPoints.
  const ObservationStore night = MakeStore({{0, 8, 0.01, 0.01}}, 0.3, 0.1, 0.2);
  const HeldOutFolds byStretch = MakeHeldOutFolds(night);
  EXPECT_EQ(byStretch.count, std::min(kStretchFolds, night.count / kLeastFoldPoints));
  for (int i = 2; i <= night.count; ++i) EXPECT_LE(byStretch.fold[i - 1], byStretch.fold[i]);
  std::vector<int> sizes(byStretch.count, 0);
  for (int i = 1; i <= night.count; ++i) ++sizes[byStretch.fold[i]];
  for (int size : sizes) EXPECT_GE(size, kLeastFoldPoints);

  // A session too small to be left out stays in every fit.
  const ObservationStore small = MakeStore({{0, 5, 0.01, 0.01}, {1, 0.4, 0.01, 0.01}}, 0.3, 0.1, 0.2);
  const HeldOutFolds withSmall = MakeHeldOutFolds(small);
  for (int i = 1; i <= small.count; ++i) {
    if (small.observation[i].packet == 2) {
      EXPECT_EQ(withSmall.fold[i], -1);
    }
  }
}

// Twelve sessions of ten measurements on twelve nights, the last six 200 days later: the nights
// are the folds, each predicted with its own zero point, none unpredictable, and each apparition
// has a curve of its own. A session of eight to fifteen measurements cut into stretches would be
// one stretch without a zero point from the others.
TEST(HeldOutPrediction, NightsAreTheFoldsWhereThereAreTen) {
  std::vector<Session> sessions;
  for (int k = 0; k < 12; ++k) sessions.push_back({k * 1.03 + (k >= 6 ? 200 : 0), 10 * 5.0 / 60, 0.01, 0.01});
  const ObservationStore store = MakeStore(sessions, 0.25, 0.05, 0.2);
  const HeldOutFolds folds = MakeHeldOutFolds(store);
  EXPECT_EQ(folds.unit, FoldUnit::kNights);
  EXPECT_EQ(folds.count, 12);
  EXPECT_EQ(folds.nights, 12);
  EXPECT_EQ(folds.apparitions, 2);
  EXPECT_EQ(folds.tooShort, 0);
  EXPECT_FALSE(folds.slopes);
  for (bool own : folds.ownZero) EXPECT_TRUE(own);
  const PredictionScore two = PredictHeldOut(Model(12, 2), store, 0.25, folds);
  ASSERT_TRUE(two.valid);
  for (bool unmatched : two.unmatched) EXPECT_FALSE(unmatched);
  EXPECT_NEAR(std::sqrt(two.total / two.points), 0.01, 0.004);
  // Fewer nights: stretches with a slope per night.
  sessions.resize(4);
  const HeldOutFolds few = MakeHeldOutFolds(MakeStore(sessions, 0.25, 0.05, 0.2));
  EXPECT_EQ(few.unit, FoldUnit::kStretches);
  EXPECT_TRUE(few.slopes);
  EXPECT_EQ(few.count, 4);
  for (bool own : few.ownZero) EXPECT_TRUE(own);  // each session is one stretch
}

// The second harmonic that the data hold predicts better than the fundamental alone; a third
// harmonic that they do not hold does not, even where one session's stated errors are five times
// too small (its weights would dominate a test that trusts them).
TEST(HeldOutPrediction, HarmonicInTheDataPredictsBetterNoiseDoesNot) {
  const std::vector<Session> sessions = {{0, 6, 0.02, 0.02}, {1.1, 6, 0.02, 0.004}, {2.9, 6, 0.02, 0.02},
                                         {4.2, 6, 0.02, 0.02}, {6.0, 6, 0.02, 0.02}, {7.3, 6, 0.02, 0.02}};
  const ObservationStore store = MakeStore(sessions, 0.3, 0.05, 0.2);
  const HeldOutFolds folds = MakeHeldOutFolds(store);
  const PredictionScore one = PredictHeldOut(Model(6, 1), store, 0.3, folds);
  const PredictionScore two = PredictHeldOut(Model(6, 2), store, 0.3, folds);
  const PredictionScore three = PredictHeldOut(Model(6, 3), store, 0.3, folds);
  ASSERT_TRUE(one.valid && two.valid && three.valid);
  EXPECT_TRUE(PredictsBetter(two, one));
  EXPECT_FALSE(PredictsBetter(one, two));
  EXPECT_FALSE(PredictsBetter(three, two));
  // The prediction error of the right model is about the noise.
  EXPECT_NEAR(std::sqrt(two.total / two.points), 0.02, 0.005);
  // A wrong period predicts worse than the right one.
  EXPECT_TRUE(PredictsBetter(two, PredictHeldOut(Model(6, 2), store, 0.3 * 1.07, folds)));
}

// Wilcoxon's statistic: the folds where the candidate is better, by rank; one fold where the
// other model is worse by far counts as one fold. Seven folds, six for the candidate: the exact
// one-sided probability is that of a sum of ranks of 21 or more over the 128 signs, 19/128, far
// above the level; fourteen such folds decide (110/16384).
TEST(HeldOutPrediction, OneWildFoldDoesNotDecide) {
  PredictionScore candidate, other;
  candidate.valid = other.valid = true;
  candidate.error = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1000.0};
  other.error = {1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.0};
  for (double e : candidate.error) candidate.total += e;
  for (double e : other.error) other.total += e;
  const PredictionComparison c = ComparePredictions(candidate, other);
  ASSERT_TRUE(c.valid);
  EXPECT_EQ(c.folds, 7);
  // Ranks 1..6 for the candidate, rank 7 against it: (21 - 14) / sqrt(7 * 8 * 15 / 24).
  EXPECT_NEAR(c.ranks, 7 / std::sqrt(35.0), 1e-12);
  EXPECT_NEAR(c.probability, 19.0 / 128, 1e-12);
  EXPECT_FALSE(PredictsBetter(candidate, other));
  EXPECT_GT(c.difference, 0);  // its sum is far larger
  for (int k = 0; k < 7; ++k) {
    candidate.error.push_back(1.0);
    other.error.push_back(1.7 + 0.1 * k);
  }
  EXPECT_TRUE(PredictsBetter(candidate, other));

  // Too few folds of different errors: no comparison.
  candidate.error = {1, 1, 1, 1, 2, 2, 2};
  other.error = {1, 1, 1, 1, 3, 3, 3};
  EXPECT_FALSE(ComparePredictions(candidate, other).valid);
  EXPECT_FALSE(PredictsBetter(candidate, other));
}

// The signed-rank test, exact with ties, and normal with the tie correction beyond.
TEST(HeldOutPrediction, SignedRankExactWithTiesAndNormalBeyond) {
  // Sizes 1, 1, 1 share the rank 2; 2 and 3 have 4 and 5. The positive ranks sum to 13 of 15:
  // of the 32 signs, all positive (15) and the three with one tied rank negative (13) reach it.
  const SignedRankTest tied = SignedRank({1, 1, -1, 2, 3, 0});
  EXPECT_EQ(tied.count, 5);
  EXPECT_NEAR(tied.probability, 4.0 / 32, 1e-12);
  // 70 equal sizes, 40 positive: the variance n(n+1)(2n+1)/24 less (70^3 - 70)/48.
  std::vector<double> equal(70, 1.0);
  for (int k = 0; k < 30; ++k) equal[k] = -1.0;
  const SignedRankTest normal = SignedRank(equal);
  const double variance = 70.0 * 71 * 141 / 24 - (343000.0 - 70) / 48;
  EXPECT_NEAR(normal.z, (40 * 35.5 - 70 * 71 / 4.0) / std::sqrt(variance), 1e-9);
  EXPECT_GT(normal.probability, 0.1);
  EXPECT_LT(normal.probability, 0.13);
}

}  // namespace
