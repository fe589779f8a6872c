// How well a light-curve model predicts measurements it did not see: the choice between models
// (the period against its double, its half or its triple) by prediction, not by fit.
//
// The unit of the comparison is the night: the measurements of one observer (symbol) with no gap
// longer than kNightGap, a session or the sessions of one site within one night. Measurements of
// one night are not independent (a drift, correlated noise, the zero point of the session), and
// a stretch of a night predicted from the other stretches of the same night says as much of the
// night as of the model. So where the shape fit holds kLeastNightFolds nights of at least
// kLeastNightPoints measurements, each night in turn is left out, the model (one zero point per
// packet and the harmonics at the period, a set of harmonics per apparition, since the curve
// changes with the viewing geometry from one apparition to the next) is fitted on the other nights by weighted least
// squares, and the left-out night is predicted by the harmonics with zero points of its own,
// one per packet, fitted on its own measurements: neither a zero point nor the stated errors of
// the night decide (only relative weights within a night count).
// Where there are fewer nights, each night's measurements of each packet (of at least
// kLeastFoldPoints) are cut, in time order, into contiguous stretches of equal numbers of
// measurements, about kStretchFolds in all and each of at least kLeastFoldPoints; both models
// then hold a free slope per night besides the zero points, so that a drift over a night favours
// neither (a period whose curve follows the drift would otherwise predict the next stretch
// better). A left-out stretch is predicted by the harmonics, the slope of its night and the zero
// point of its packet fitted on the packet's other stretches; a packet that is a single stretch
// is predicted with a zero point fitted on its own measurements. Nights or sessions too short to
// be left out stay in every fit and are counted, for the report.
//
// The prediction error of a fold is the weighted mean square of its residuals (mag^2) times the
// number of its measurements, and no more than that of its magnitudes about their own zero
// points: a model that runs wild where the other folds leave its phases unobserved costs that
// much, not more (and the fold is counted as predicted by neither model when both do so).
// Two models are compared fold by fold on the same folds by Wilcoxon's signed-rank test
// (held_out_prediction_ranks.h): one model predicts better than the other when the one-sided
// probability of the statistic, if both predicted alike, is at most kPredictionLevel.
#pragma once

#include <vector>

#include "palvenor/fit/fourier_fit.h"
#include "palvenor/records/records.h"

inline constexpr int kLeastFoldPoints = 8;    // a stretch holds at least this many measurements
inline constexpr int kLeastNightPoints = 3;   // a night of fewer is never left out
inline constexpr int kLeastNightFolds = 10;   // nights needed for the nights to be the folds
inline constexpr int kLeastComparedFolds = 5; // folds of different errors needed to compare
inline constexpr int kStretchFolds = 24;      // stretches in all, about
inline constexpr double kNightGap = 0.3;      // days: a longer gap of one observer starts a night
// Measurements more than this many days apart belong to different apparitions.
inline constexpr double kApparitionGap = 60;
// One model predicts better than another at this one-sided level. The code U=3 promises that the
// period is not ambiguous: at most about one in a hundred such answers should be wrong, and each
// exclusion of the half by prediction is a chance of one in a hundred of excluding a true half.
inline constexpr double kPredictionLevel = 0.01;

enum class FoldUnit { kNights, kStretches };

// The fold of every measurement, index 1..count: 0..count - 1 of `folds`, or -1 for a measurement
// never left out (out of the shape fit, or of a night or session too short).
struct HeldOutFolds {
  FoldUnit unit = FoldUnit::kStretches;
  int count = 0;            // folds
  int nights = 0;           // nights of the shape fit
  int tooShort = 0;         // nights (night folds) or sessions of a night (stretches) never left out
  bool slopes = false;      // a free slope per night in the fits (stretches)
  std::vector<int> fold;    // index 1..store.count
  std::vector<int> night;   // index 1..store.count: 0..nights - 1, or -1 (out of the shape fit)
  std::vector<double> nightMiddle;  // per night: its mean time (days), the origin of its slope
  int apparitions = 0;              // apparitions of the shape fit, each with a curve of its own
  std::vector<int> apparition;      // index 1..store.count: 0..apparitions - 1, or -1
  std::vector<bool> ownZero;        // per fold: predicted with zero points of its own
  std::vector<long double> ownSquares;  // per fold: the weighted sum of squares of its
                                        // magnitudes about their own weighted mean per packet
};

// The folds of the measurements of `store`.
HeldOutFolds MakeHeldOutFolds(const ObservationStore& store);
// Stretches whatever the number of nights, with no slope: the comparison where a drift over a
// night favours the model that follows it (the longer period), for a rule that may only lower
// the code.
HeldOutFolds MakeDriftingFolds(const ObservationStore& store);

// The prediction error of one model at one period, fold by fold.
struct PredictionScore {
  bool valid = false;          // every fold was predicted (finite)
  std::vector<double> error;   // per fold (mag^2 x measurements)
  std::vector<bool> unmatched; // per fold: no better than the fold's own zero points
  double total = 0;            // their sum
  int points = 0;              // measurements predicted
};

// The prediction error of `model` (its packets, degree and shift) at `period` (days) on the
// measurements of `store`, with `folds`.
PredictionScore PredictHeldOut(const FitModel& model, const ObservationStore& store,
                               double period, const HeldOutFolds& folds);

// The residuals (mag) of `model` at `period` (a curve per apparition) fitted on every measurement
// of the shape fit, with a free slope per night of `folds` where `slopes`; NaN for a measurement
// out of the fit. Index 1..store.count.
std::vector<double> ResidualsAtPeriod(const FitModel& model, const ObservationStore& store,
                                      double period, const HeldOutFolds& folds, bool slopes);

// `candidate` against `other`: the signed-rank test of the folds (positive where the candidate's
// errors are smaller); not valid with fewer than kLeastComparedFolds folds of different errors.
struct PredictionComparison {
  bool valid = false;
  int folds = 0;          // folds of different errors
  int unpredicted = 0;    // folds that neither model predicts better than their own zero points
  double difference = 0;  // candidate.total - other.total (mag^2)
  double ranks = 0;       // the statistic over its tie-corrected standard error
  double probability = 1; // one-sided: of a statistic this large if both predicted alike
};
PredictionComparison ComparePredictions(const PredictionScore& candidate,
                                        const PredictionScore& other);

// Whether `candidate` predicts better than `other` at kPredictionLevel.
bool PredictsBetter(const PredictionScore& candidate, const PredictionScore& other);
