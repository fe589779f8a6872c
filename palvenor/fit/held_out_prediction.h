// How well a light-curve model predicts measurements it did not see: the choice between models
// (a search degree, the period against its double or its half) by prediction, not by fit.
//
// The measurements of the shape fit are cut into folds: each session (packet) of at least
// kLeastFoldPoints measurements is cut, in time order, into contiguous stretches of equal numbers
// of measurements, about kStretchFolds in all and each of at least kLeastFoldPoints. Each fold
// in turn is left out: the model (one zero point per packet and the harmonics at the given
// period) is fitted on the other measurements by weighted least squares, and the left-out
// stretch is predicted by its harmonics and the zero point of its session, fitted on the
// session's other stretches. (Whole sessions left out, each with its own zero point, are too few
// folds on most objects to tell two models apart, and a zero point of its own would take up the
// curve over a stretch short beside the rotation.) The prediction error of a fold is the
// weighted mean square of those residuals (mag^2) times the number of its measurements, and no
// more than that of its magnitudes about their own mean: a model that runs wild where the other
// folds leave its phases unobserved costs that much.
//
// Neither the stated errors (only relative weights within a fold count) nor one curve for every
// night need be right: a freer model predicts better only where the data hold what it adds, and a
// harmonic fitted to noise, or a half of the cycle of 2P never observed, predicts worse. Two
// models are compared fold by fold on the same folds, by the signed ranks of the differences of
// their errors (Wilcoxon's statistic): a fold where one model runs wild, in a gap of phase that
// the other folds leave, counts as one fold, not as the whole sum. One model predicts better
// than the other when the statistic exceeds its standard error under the hypothesis that both
// predict alike.
#pragma once

#include <vector>

#include "palvenor/fit/fourier_fit.h"
#include "palvenor/shared/records.h"

inline constexpr int kLeastFoldPoints = 8;    // a session of fewer is never left out
inline constexpr int kLeastComparedFolds = 5; // folds of different errors needed to compare
inline constexpr int kStretchFolds = 24;      // stretches in all, about

// The fold of every measurement, index 1..count: 0..count - 1 of `folds`, or -1 for a measurement
// never left out (out of the shape fit, or of a session too small).
struct HeldOutFolds {
  int count = 0;            // folds
  std::vector<int> fold;    // index 1..store.count
  std::vector<long double> ownSquares;  // per fold: the weighted sum of squares of its
                                        // magnitudes about their own weighted mean (mag^2)
};

// The folds of the measurements of `store`.
HeldOutFolds MakeHeldOutFolds(const ObservationStore& store);

// The prediction error of one model at one period, fold by fold.
struct PredictionScore {
  bool valid = false;          // every fold was predicted (finite)
  std::vector<double> error;   // per fold (mag^2 x measurements)
  double total = 0;            // their sum
  int points = 0;              // measurements predicted
};

// The prediction error of `model` (its packets, degree and shift) at `period` (days) on the
// measurements of `store`, with `folds`.
PredictionScore PredictHeldOut(const FitModel& model, const ObservationStore& store,
                               double period, const HeldOutFolds& folds);

// `candidate` against `other`: the signed-rank statistic of the folds (positive where the
// candidate's errors are smaller) in units of its standard error; not valid with fewer than
// kLeastComparedFolds folds of different errors.
struct PredictionComparison {
  bool valid = false;
  int folds = 0;          // folds of different errors
  double difference = 0;  // candidate.total - other.total (mag^2)
  double ranks = 0;       // the statistic over its standard error
};
PredictionComparison ComparePredictions(const PredictionScore& candidate,
                                        const PredictionScore& other);

// Whether `candidate` predicts better than `other` by more than the standard error of the
// comparison.
bool PredictsBetter(const PredictionScore& candidate, const PredictionScore& other);
