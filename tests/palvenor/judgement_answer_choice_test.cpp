// The choice among the period found, its double and its third by the prediction of left-out
// nights: a store of twelve nights of a known curve, the period found given as the period, its
// half or three times it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "palvenor/io/console.h"
#include "palvenor/judgement/answer_choice.h"
#include "palvenor/records/records.h"
#include "palvenor/scan/period_scan.h"
#include "synthetic_reports.h"

namespace {

struct Harmonic {
  int order;         // of the rotation
  double amplitude;  // half amplitude (mag)
  double phase;
};

// Twelve nights, one a day with a drift of the start, of five hours, a measurement every five
// minutes, each night a packet with a zero point of its own; noise of 0.01 mag as stated.
void FillStore(double rotation, const std::vector<Harmonic>& curve, double hours, double sigma) {
  ResetRunRecords();
  CreateObservationStore(observationStore);
  Noise noise{7};
  const int nights = 12;
  for (int n = 0; n < nights; ++n) {
    const double start = 2452000.6 + 1.07 * n;
    const double offset = 0.3 * (noise.Uniform() - 0.5);
    for (double t = start; t < start + hours / 24; t += 5.0 / 1440) {
      const int i = ++observationStore.count;
      double m = 14 + offset + sigma * noise.Normal();
      for (const Harmonic& h : curve) {
        m += h.amplitude * std::cos(2 * M_PI * h.order * (t - 2452000.5) / rotation + h.phase);
      }
      Observation& obs = observationStore.observation[i];
      obs.time = t;
      obs.packet = static_cast<uint8_t>(n + 1);
      obs.symbol = 1;
      obs.magnitude = static_cast<float>(m);
      obs.sigma = static_cast<float>(sigma);
      observationStore.workRow[i].weight = static_cast<float>(1 / (sigma * sigma));
    }
  }
  packetTable.count = nights;
  objectInfo.epoch = 2452000.5;
  scanOutcome.ran = true;
}

struct ChoiceCase {
  const char* what;
  double rotation;  // days
  std::vector<Harmonic> curve;
  int fitDegree;
  double found;     // the period found (days)
  double rangeStart;  // the shortest period searched (days)
  double chosen;    // expected
  double hours = 5, sigma = 0.01;  // of each night, and the noise (mag)
};

const std::vector<Harmonic> kTwoMaxima = {{1, 0.03, 0.2}, {2, 0.2, 1.1}};
// Four maxima per rotation, the two halves unlike (harmonics 1 and 3): the half of the rotation
// fits the even part as well.
const std::vector<Harmonic> kUnlikeHalves = {{1, 0.04, 0.3}, {2, 0.2, 1.1}, {3, 0.04, 2.0}, {4, 0.07, 0.5}};
const std::vector<Harmonic> kAlikeHalves = {{2, 0.2, 1.1}, {4, 0.07, 0.5}};

// The third is chosen where the longer period's other harmonics fit noise that the left-out
// nights do not repeat: nights of 1.5 h see a fifth of the cycle of three times the period each,
// so its harmonics 1, 2, 4, 5 rest on a few nights. (With longer nights they are held well, the
// longer period predicts as well, and it is kept, the code saying what stays open.)
const ChoiceCase kChoiceCases[] = {
    {"the period of the curve: kept", 0.3, kTwoMaxima, 4, 0.3, 0.05, 0.3},
    {"the half of a rotation whose halves differ: the double", 0.3, kUnlikeHalves, 3, 0.15, 0.05, 0.3},
    {"the half of a rotation whose halves are alike: kept (the data cannot tell)", 0.3, kAlikeHalves, 3,
     0.15, 0.05, 0.15},
    {"three times the period: the third", 0.1, kTwoMaxima, 6, 0.3, 0.05, 0.1, 1.5, 0.03},
    {"three times the period, the third below the range: kept", 0.1, kTwoMaxima, 6, 0.3, 0.15, 0.3, 1.5, 0.03},
};

TEST(AnswerChoice, ThePredictionOfLeftOutNightsChoosesTheDoubleOrTheThird) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.what);
    FillStore(c.rotation, c.curve, c.hours, c.sigma);
    objectInfo.fitDegree = static_cast<int16_t>(c.fitDegree);
    objectInfo.searchDegree = 2;
    scanOutcome.grid.tMin = c.rangeStart;
    scanOutcome.grid.tMax = 2;
    ConsoleCaptureBegin();
    const double chosen = ChosenByPrediction(c.found);
    const std::string said = ConsoleCaptureEnd();
    EXPECT_DOUBLE_EQ(chosen, c.chosen);
    EXPECT_EQ(said.find("pr\x82" "dit mieux les nuits") != std::string::npos, c.chosen != c.found) << said;
    ReleaseObservationStore(observationStore);
  }
}

}  // namespace
