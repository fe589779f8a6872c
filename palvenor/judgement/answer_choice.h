// The choice of the answer among the period the scan found, its double and its third, where the
// shape of the curve or the prediction of left-out nights decides it.
//
// By the shape: a curve whose amplitude only an elongated body gives is double-peaked.
// The single-maximum rule of the BIM keyword (double_peak.h) counts every maximum of the curve of
// the search degree, so a wiggle that noise leaves near the faint end of a single-peaked curve
// keeps the half. An amplitude of kBimodalAmplitude or more needs an elongation a/b of at least
// 10^(0.4 A), and an elongated body shows two maxima per rotation, its projected area repeating
// every half turn: where such a curve has one maximum that stands out (a rise and fall of
// kProminentShare of the amplitude), the scan found the half of the rotation. The judgement of
// the doubled period is the same as of any other (the half of it is then excluded by the shape,
// unless the data exclude it first).
#pragma once

// Returns `scanned`, or twice it when the curve of the search degree (the object's model, with its
// packet zero points) at `scanned` has a full amplitude of at least kBimodalAmplitude, no larger
// than a body gives (kMaxModelAmplitude), and a single maximum that stands out, and the doubled
// period is observed over at least kLeastRotations turns; then the coefficient table and
// covariance matrix hold the solution of the search degree at the doubled period, as the scan
// leaves its own, and the console says in one line what was done.
double DoubledWhenLargeSingleMaximum(double scanned);

// Curves of more harmonics than the coefficient table holds are not compared.
inline constexpr int kMostChoiceHarmonics = 15;

// By the prediction of left-out nights (held_out_prediction.h), the fit's degree H at the period
// found P against:
//  - the double, degree 2H at 2P, which holds the curve at P as its even harmonics: where it
//    predicts the nights better at kPredictionLevel, and both halves of its cycle are observed
//    at the same phases of P (kDoubleCoveredShare of the bins), its odd harmonics are real (the
//    two halves of the rotation differ) and 2P is the answer. The judgement lowers the code of P
//    for the same comparison; answering P would answer the model the data reject.
//  - the third, degree h = H/3 (at least 1) at P/3 against degree 3h at P, which holds the
//    third's curve as its harmonics 3, 6 ...: where the third predicts the nights better at
//    kPredictionLevel, the other harmonics of P fit noise and P/3 is the answer, if it lies within
//    the range searched. (The half is not chosen so: a single-peaked half against the usual
//    convention of two maxima would undo the doubling of the BIM keyword.)
// The two comparisons are tried in this order, each at kPredictionLevel. Returns `scanned` or the
// period chosen; then the coefficient table and covariance matrix hold the solution of the search
// degree there, and the console says in one line what was done.
double ChosenByPrediction(double scanned);
