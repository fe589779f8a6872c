// The half and the double of the chosen period, tested on the light curve itself, and how well
// the curve describes the measurements.
//
// Every curve of period P also repeats at 2P, and a curve whose two halves look alike repeats
// at P/2 as well; the scan's minima need not show either. Both are tested as nested models of
// the fit's degree H at P, with the packet zero points:
//  - the double: degree 2H at 2P (which holds degree H at P as its even harmonics) against
//    degree H at P. Significant odd harmonics of 2P say that the two halves of the cycle of 2P
//    differ, so that 2P fits better. Otherwise the data cannot exclude 2P by themselves: the
//    curve must do it, by two maxima per cycle at P, and either an amplitude at which bimodal
//    curves are the rule or two halves of 2P that the data show alike within a share of the
//    amplitude.
//  - the half: degree H at P against degree H/2 (rounded down) at P/2 (the even harmonics of
//    P). Significant odd harmonics of P exclude the half; otherwise only a large amplitude does
//    (a single maximum per cycle at P/2 with such an amplitude is not seen on asteroids), unless
//    the curve at P/2 still has two maxima.
// The quality of the model: the scatter of the residuals against their scatter from one
// measurement to the next of a packet (within a tenth of a rotation). Residuals of a model that
// describes the data are independent, and both scatters agree whatever the stated errors; a
// model that misses the curve leaves residuals that follow each other, and the first scatter
// exceeds the second.
#pragma once

#include "palvenor/fit/fourier_fit.h"
#include "palvenor/run/records.h"

// The odd harmonics of a nested test are significant below this probability: the half is
// excluded by its data, the double fits better than the period.
inline constexpr double kHalfExcludedProbability = 0.001;
inline constexpr double kDoubleBetterProbability = 0.01;
// ... and the double fits better only when its scatter is also 5 % below that at P: with
// thousands of measurements and curves that change over the sessions, a gain of a few per cent
// from twice the harmonics is significant without telling anything of the period.
inline constexpr double kDoubleBetterScatter = 0.95;
// A maximum of the curve counts when the curve rises and falls again around it by this share of
// the amplitude (and by twice the curve's standard error).
inline constexpr double kProminentShare = 0.1;
// Full amplitude (mag) from which a light curve has two maxima per cycle as a rule.
inline constexpr double kBimodalAmplitude = 0.3;
// The two halves of the cycle of 2P shown alike: the largest difference the data allow between
// them (the odd harmonics with two standard errors each) below this share of the amplitude.
inline constexpr double kAlikeHalvesShare = 0.35;
// The double's fold must cover this share of its cycle for its halves to be compared.
inline constexpr double kDoubleCoveredShare = 0.8;

// Whether the half or the double of the period stays open, and why.
enum class OtherPeriodVerdict {
  kUntested,          // too few measurements for the larger model
  kExcludedByData,    // the half: P's odd harmonics are significant
  kExcludedByShape,   // the curve excludes it (see above)
  kBetter,            // the double: its odd harmonics are significant
  kOpen,              // nothing excludes it
};

struct OtherPeriodTest {
  double period = 0;       // P/2 or 2P (days)
  double scatter = 0;      // scatter of its fit (in stated errors)
  double probability = 1;  // nested F-test: the drop in the sum of squares by chance
  double halvesDiffer = 0; // the double: largest difference of its two halves the data allow (mag)
  int maxima = 0;          // maxima per cycle of its curve
  OtherPeriodVerdict verdict = OtherPeriodVerdict::kUntested;
};

struct HalfAndDouble {
  double scatter = 0;  // of the fit of degree H at P (in stated errors)
  int maxima = 0;      // maxima per cycle of the curve at P
  OtherPeriodTest half;
  OtherPeriodTest twice;
};

// The half and the double of `period` for the curve of `model` (its degree H, no shift) on the
// measurements of `store`, whose full amplitude is `amplitude` (mag).
HalfAndDouble TestHalfAndDouble(const FitModel& model, const ObservationStore& store,
                                double period, double amplitude);

// The scatter of the residuals of `model` at `period` over their scatter from one measurement
// to the next (pairs of one packet within a tenth of a rotation); 0 when fewer than
// kLeastResidualPairs pairs exist.
inline constexpr int kLeastResidualPairs = 20;
double ModelMisfit(const FitModel& model, const ObservationStore& store, double period);
