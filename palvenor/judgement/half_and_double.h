// The half and the double of the chosen period, tested on the light curve itself, and how well
// the curve describes the measurements.
//
// Every curve of period P also repeats at 2P, and a curve whose two halves look alike repeats
// at P/2 as well; the scan's minima need not show either. Both are judged as nested models of
// the fit's degree H at P, with the packet zero points, by how well each predicts nights it did
// not see (held_out_prediction.h) and by the two halves of the longer cycle observed at the same
// phases of the shorter against the night-to-night scatter (half_and_double_halves.h); the
// nested F-test of each stays as information:
//  - the double: degree 2H at 2P (which holds degree H at P as its even harmonics) against
//    degree H at P. The double predicts better when its odd harmonics (the two halves of the
//    cycle of 2P differ) predict left-out nights better at kPredictionLevel, where both halves
//    are observed at the same phases of P (otherwise what the double predicts better, a drift
//    over a night, says nothing of its halves).
//    It is excluded only where the data compare the halves: both halves of the cycle of 2P are
//    observed at the same phases of P (kDoubleCoveredShare of the bins), they agree (the double
//    does not predict better, and the halves differ no more than the night-to-night scatter
//    allows, or the largest difference the fit at 2P allows between them is below
//    kAlikeHalvesShare of the amplitude) and the curve at P has two maxima that stand out (a
//    single maximum at P is the half of a double-peaked curve whose halves are alike as often as
//    a curve of its own). Where the halves are not compared, the double is excluded by the
//    shape alone when the curve at P has exactly two maxima and an amplitude of
//    kBimodalAmplitude or more (the double would have four such maxima), where the left-out
//    nights were compared and the double predicts them no better, and the halves, where
//    observed at the same phases, do not differ.
//  - the half: degree H at P against degree H/2 (rounded down) at P/2 (the even harmonics of
//    P). The half is excluded by the data when P predicts left-out nights better at
//    kPredictionLevel, or when the halves of the cycle of P, at the same phases of P/2 (the curve
//    at P/2 fitted with a free slope per night, so that a drift does not part them), differ
//    more than the night-to-night scatter allows at that level (P's odd harmonics are real);
//    otherwise only a large amplitude excludes it (a single maximum per cycle at P/2 with such
//    an amplitude is not seen on asteroids), unless the curve at P/2 still has two maxima.
//  - the triple: degree 3H at 3P (which holds the curve at P as its harmonics 3, 6 ...) against
//    degree H at P, by the prediction of left-out nights only: where it predicts better at
//    kPredictionLevel, the period is not sure (a curve of three unlike thirds folded at P).
// The quality of the model: the scatter of the residuals against their scatter from one
// measurement to the next of a packet (within a tenth of a rotation), the curve fitted on each
// apparition (sessions closer than kApparitionGap) on its own, since the curve changes with the
// viewing geometry from one apparition to the next. Residuals of a model that describes the data
// are independent, and both scatters agree whatever the stated errors; a model that misses the
// curve (a wrong period folds nights that do not match) leaves residuals that follow each other,
// and the first scatter exceeds the second.
#pragma once

#include "palvenor/fit/fourier_fit.h"
#include "palvenor/judgement/half_and_double_halves.h"
#include "palvenor/judgement/held_out_prediction.h"
#include "palvenor/records/records.h"

// A maximum of the curve counts when the curve rises and falls again around it by this share of
// the amplitude (and by twice the curve's standard error).
inline constexpr double kProminentShare = 0.1;
// The two halves of the cycle of 2P shown alike: the largest difference the data allow between
// them (the odd harmonics with two standard errors each) below this share of the amplitude.
inline constexpr double kAlikeHalvesShare = 0.35;
// Full amplitude (mag) from which a light curve has two maxima per cycle as a rule. Single-peaked
// curves come from albedo markings or irregular shapes and reach about 0.3 mag at most; an
// amplitude A at an equatorial view needs an elongation a/b of at least 10^(0.4 A)
// (2.5 log10(a/b) = A), 1.45 for 0.4 mag, and an elongated body shows two maxima per rotation,
// its projected area repeating every half turn. The bound lies above the albedo curves' 0.3 mag
// by what noise and drifts add to a measured amplitude. The report gives a/b for the amplitude.
// The same bound works the other way for the double: a light curve of such an amplitude is
// dominated by its second harmonic (the elongation), and three or four maxima per rotation come
// only with amplitudes of a few tenths of a magnitude at most, the higher harmonics of an
// irregular shape being small beside the elongation's; a double-peaked curve of 0.4 mag or more
// at P read at 2P would be a curve of four maxima of that amplitude.
inline constexpr double kBimodalAmplitude = 0.4;
// The double predicts better by stretches without slopes when the signed-rank statistic exceeds
// this many standard errors (a one-sided level of 16 %: lenient, as the rule only lowers the code).
inline constexpr double kDriftingRanks = 1.0;
// The halves of the double are compared where both are observed in this share of the bins of
// phase of P.
inline constexpr double kDoubleCoveredShare = 0.5;

// Whether the half or the double of the period stays open, and why.
enum class OtherPeriodVerdict {
  kUntested,          // too few measurements for the larger model
  kExcludedByData,    // the half: P's odd harmonics are significant
  kExcludedByShape,   // the curve's shape and amplitude exclude it (see above)
  kBetter,            // the double: it predicts left-out measurements better
  kOpen,              // nothing excludes it
};

struct OtherPeriodTest {
  double period = 0;       // P/2 or 2P (days)
  double scatter = 0;      // scatter of its fit (in stated errors)
  double probability = 1;  // nested F-test: the drop in the sum of squares by chance
  double halvesDiffer = 0; // the double: largest difference of its two halves the data allow (mag)
  int maxima = 0;          // maxima per cycle of its curve
  OtherPeriodVerdict verdict = OtherPeriodVerdict::kUntested;
  bool halvesCompared = false;  // the double: both halves observed at the same phases of P
  PredictionComparison prediction;  // the longer period against the shorter, night by night
  HalvesComparison halves;          // the halves of the longer period against the night's scatter
};

struct HalfAndDouble {
  double scatter = 0;  // of the fit of degree H at P (in stated errors)
  int maxima = 0;      // maxima per cycle of the curve at P
  OtherPeriodTest half;
  OtherPeriodTest twice;
  OtherPeriodTest thrice;  // 3P at degree 3H: only kBetter, kOpen or kUntested
  FoldUnit unit = FoldUnit::kStretches;  // of the held-out comparisons
  int folds = 0;
  int nights = 0;
  int tooShort = 0;  // nights or sessions too short to be left out
};

// The half and the double of `period` for the curve of `model` (its degree H, no shift) on the
// measurements of `store`, whose full amplitude is `amplitude` (mag).
HalfAndDouble TestHalfAndDouble(const FitModel& model, const ObservationStore& store,
                                double period, double amplitude);

// Whether `model` (its degree, no shift) at `period` predicts the left-out nights of `store`
// better than at `other` (days), at kPredictionLevel.
bool PeriodPredictsBetter(const FitModel& model, const ObservationStore& store, double period,
                          double other);

// The maxima of brightness over one cycle of the harmonics of `model` with the coefficients of
// `table` that stand out: counted with hysteresis from the faintest phase on, a maximum needs the
// curve to rise by `rise` (mag) and fall again by as much (the wiggles of harmonics that noise
// leaves in the fit do not count).
int ProminentMaxima(const FitModel& model, const CoefficientTable& table, double rise);

// The share of the kCoverageBins bins of phase of `period` in which both halves of the cycle of
// twice the period hold a measurement of the shape fit (epoch `epoch`).
double HalvesObservedShare(const ObservationStore& store, double epoch, double period);

// The scatter of the residuals of `model` at `period` over their scatter from one measurement
// to the next (pairs of one packet within a tenth of a rotation); 0 when fewer than
// kLeastResidualPairs pairs exist.
inline constexpr int kLeastResidualPairs = 20;
double ModelMisfit(const FitModel& model, const ObservationStore& store, double period);
