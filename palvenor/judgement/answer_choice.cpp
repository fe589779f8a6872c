// The choice among the scanned period, its double and its third: by the shape of a curve whose
// amplitude only an elongated body gives, and by the prediction of left-out nights.
#include "palvenor/judgement/answer_choice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "palvenor/astro/text.h"
#include "palvenor/curve/double_peak.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/io/console.h"
#include "palvenor/judgement/half_and_double.h"
#include "palvenor/judgement/fit_soundness.h"
#include "palvenor/judgement/held_out_prediction.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/records/records.h"
#include "palvenor/scan/period_scan.h"

double DoubledWhenLargeSingleMaximum(double scanned) {
  if (!(scanned > 0) || observationStore.count < 1) return scanned;
  FitModel model = CurrentFitModel();
  model.degree = objectInfo.searchDegree;
  if (model.degree < 1) return scanned;
  CoefficientTable table;
  CovarianceMatrix covariance;
  SolveAtPeriod(model, observationStore, scanned, table, covariance);
  double v[kCycleSamples];
  SampleModelCycle(model, table, v);
  const auto [low, high] = std::minmax_element(v, v + kCycleSamples);
  const double amplitude = *high - *low;
  if (!(amplitude >= kBimodalAmplitude)) return scanned;
  // A curve beyond what a body gives is no shape to judge, and a doubled period observed over
  // less than a turn cannot show its second maximum: its curve would be free where nothing was
  // measured.
  if (!(amplitude <= kMaxModelAmplitude)) return scanned;
  const double doubled = 2 * scanned;
  if (!(ObservedTime(observationStore) / doubled >= kLeastRotations)) return scanned;
  if (ProminentMaxima(model, table, kProminentShare * amplitude) != 1) return scanned;
  // On a screen the scan's last progress report stays above the message.
  if (ConsoleIsTerminal()) ConsoleWriteLine();
  ConsoleWriteLine("Un seul maximum marqu\x82 par cycle \x85 " + RealToText(scanned, 0, 8) + " pour " +
                   RealToText(amplitude, 0, 3) + " mag (a/b d'au moins " +
                   RealToText(std::pow(10.0, 0.4 * amplitude), 0, 2) + "): p\x82riode doubl\x82" "e");
  SolveAtPeriod(model, observationStore, doubled, coefficientTable, covarianceMatrix);
  return doubled;
}


// The prediction of the left-out nights by the curve of `degree` harmonics (at most
// kMostChoiceHarmonics) at `period`, with the object's packets.
static PredictionScore PredictedAt(const FitModel& object, int degree, double period,
                                   const HeldOutFolds& folds) {
  FitModel model = object;
  model.shift = 0;
  model.degree = std::clamp(degree, 1, kMostChoiceHarmonics);
  return PredictHeldOut(model, observationStore, period, folds);
}

// The solution of the search degree at `period` where the fit starts, as the scan leaves its own.
static void StartFitAt(double period) {
  FitModel model = CurrentFitModel();
  model.degree = objectInfo.searchDegree;
  SolveAtPeriod(model, observationStore, period, coefficientTable, covarianceMatrix);
}

static void SayChoice(const std::string& what, double period, double probability, const char* done) {
  if (ConsoleIsTerminal()) ConsoleWriteLine();
  ConsoleWriteLine(what + " " + RealToText(period, 0, 8) + " j pr\x82" "dit mieux les nuits laiss\x82" "es de c\x93t\x82 (p=" +
                   RealToText(probability, 0, 3) + "): " + done);
}

double ChosenByPrediction(double scanned) {
  if (!(scanned > 0) || observationStore.count < 1) return scanned;
  const FitModel object = CurrentFitModel();
  const int degree = std::clamp<int>(objectInfo.fitDegree, 1, kMostChoiceHarmonics);
  const HeldOutFolds folds = MakeHeldOutFolds(observationStore);
  const PredictionScore atPeriod = PredictedAt(object, degree, scanned, folds);
  // The double: its odd harmonics say the two halves of its cycle differ; only where both
  // halves are observed at the same phases of the period found.
  if (2 * degree <= kMostChoiceHarmonics &&
      HalvesObservedShare(observationStore, object.epoch, scanned) >= kDoubleCoveredShare) {
    const PredictionComparison twice =
        ComparePredictions(PredictedAt(object, 2 * degree, 2 * scanned, folds), atPeriod);
    if (twice.valid && twice.probability <= kPredictionLevel) {
      SayChoice("Le double", 2 * scanned, twice.probability, "p\x82riode doubl\x82" "e");
      StartFitAt(2 * scanned);
      return 2 * scanned;
    }
  }
  // The third: the curve of the period found at three times the third's degree holds the
  // third's curve as its harmonics 3, 6 ...; where the third predicts better, the others are
  // noise fitted. Only within the range searched.
  const double third = scanned / 3;
  const int thirdDegree = std::max(1, degree / 3);
  if (scanOutcome.ran && third >= scanOutcome.grid.tMin) {
    const PredictionComparison shorter =
        ComparePredictions(PredictedAt(object, thirdDegree, third, folds),
                           PredictedAt(object, 3 * thirdDegree, scanned, folds));
    if (shorter.valid && shorter.probability <= kPredictionLevel) {
      SayChoice("Le tiers", third, shorter.probability, "p\x82riode divis\x82" "e par 3");
      StartFitAt(third);
      return third;
    }
  }
  return scanned;
}
