// The two halves of a cycle compared at the same phases against the measurements' own
// night-to-night scatter: do the halves of the cycle of Q, observed at the same phases of Q/2,
// differ more than two nights of one half do?
//
// The residuals of a model at Q/2 (which cannot tell the halves apart) are averaged in cells:
// one night, one of kCoverageBins bins of the phase of Q/2, one half of the cycle of Q. The
// nights are the units: a cell is one number whatever its measurements, since the measurements
// of one night share its zero point, its drift and its correlated noise. For each bin where both
// halves hold cells, the difference d of the halves' means of cells; the night-to-night scatter
// s is that of the cells about the mean of their bin and half (pooled, from bins and halves seen
// on several nights: what the halves of Q cannot explain), or, with fewer than
// kLeastScatterFreedom degrees of freedom, that of every cell about zero (larger where the halves
// differ, so that a difference shows less). Under the hypothesis that the halves are alike, d
// has the variance s^2 (1/n1 + 1/n2) for n1 and n2 cells:
//  - the halves differ when the sum of d^2 over those variances exceeds the upper
//    kPredictionLevel point of chi-square with one degree of freedom per bin, and the
//    root-mean-square of d exceeds s (neighbouring bins of one night share its correlated
//    noise, so that the chi-square counts more independent bins than there are);
//  - they are alike when the mean of d^2, less its mean variance, with two standard errors
//    (sqrt(2 / bins) of the mean variance), stays below s^2 itself: a difference of the halves
//    smaller than the difference between two nights at the same phase of the same half,
//    with the repetition needed to say so (a bin seen once in each half never shows it).
#pragma once

#include <vector>

#include "palvenor/judgement/held_out_prediction.h"
#include "palvenor/records/records.h"

inline constexpr int kLeastScatterFreedom = 10;

struct HalvesComparison {
  int bins = 0;             // bins where both halves hold cells
  double difference = 0;    // root-mean-square of d over those bins (mag)
  double scatter = 0;       // s (mag)
  int freedom = 0;          // degrees of freedom of s
  double probability = 1;   // of the chi-square of d if the halves were alike
  bool differ = false;
  bool alike = false;
};

// The halves of the cycle of `period` (days, Q) of the measurements of `store`, from the
// residuals `residuals` (mag, index 1..count, NaN out of the fit) of a model at Q/2, with the
// nights of `folds` and phases from `epoch`.
HalvesComparison CompareHalves(const ObservationStore& store, const std::vector<double>& residuals,
                               const HeldOutFolds& folds, double epoch, double period);
