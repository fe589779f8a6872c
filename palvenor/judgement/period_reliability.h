// How sure the period is: the alternatives of the scan (period_alternatives.h), the phase
// coverage of the measurements at the chosen period, and the reliability code U of the
// Lightcurve Database's scale (3: unambiguous, 2: an alternative is not excluded or the curve
// has large gaps, 1: the period may be wrong altogether), with its reason.
//
// The assessment reads what the scan and the fit left (ScanOutcome, FitOutcome, the coefficient
// table, CurveAnalysis) and changes nothing of them: the period, the curve and the plots are those
// of the fit. The report lines (reliability_report.h) go at the end of the report; the catalogue
// row and the results table read the code.
#pragma once

#include <string>

#include "palvenor/judgement/half_and_double.h"
#include "palvenor/judgement/period_alternatives.h"
#include "palvenor/curve/phase_coverage.h"
#include "palvenor/records/records.h"

// A period error not above this (days) was not computed: the period was kept, not refined.
inline constexpr double kNoPeriodError = 1e-8;
// Less than this share of the rotation covered by measurements: the curve is not known.
inline constexpr double kLeastCoveredShare = 0.5;
// A gap in phase larger than this (a fraction of a rotation) can hide an extremum.
inline constexpr double kLargestSoundGap = 0.2;
// The measurements must cover more than this many rotations in all (their observed stretches
// added) for the period to be sure; less than one rotation has not seen the whole curve.
inline constexpr double kSureRotations = 1.5;
inline constexpr double kLeastRotations = 1.0;
// Measurements of a single night (a span shorter than this, in days) must hold this many
// rotations: a night of one or two cycles fits many curves of about its length.
inline constexpr double kOneNightSpan = 0.5;
inline constexpr double kOneNightRotations = 2.0;
// Neighbouring measurements closer than this (days) belong to one observed stretch.
inline constexpr double kStretchGap = 0.04;
// A period error above this share of the period leaves the period unknown.
inline constexpr double kLargestErrorShare = 0.1;
// Residuals more than this many times their scatter from one measurement to the next: the model
// misses the curve.
inline constexpr double kLargestMisfit = 2.5;

// The assessment of the object's result, for the report, the catalogue row and the table.
struct PeriodAssessment {
  bool assessed = false;  // the object has a result and it was assessed
  bool scanned = false;   // a scan ran: alternatives and a code; otherwise the period was given
  int code = 0;           // U = 1..3; 0 when there is none
  std::string reason;     // the reason of the code, French, CP437
  double period = 0;      // the chosen period (days)
  double amplitude = 0;   // full amplitude of the model curve (mag)
  double noise = 0;       // twice the weighted root-mean-square residual of the fit (mag)
  double periodError = 0; // formal error of a refined period (days); 0 when the period was kept
  double rotations = 0;   // rotations covered by the observed stretches, added
  double span = 0;        // from the first to the last measurement (days)
  double misfit = 0;      // ModelMisfit; 0 when it cannot be measured
  bool degreeMovedPeriod = false;  // a higher search degree moved the period to an unrelated one
  bool bestAtEdge = false;  // the scan's best period is the first or last trial of its range
  bool edgeLower = false;   // that trial is lower than the deepest minimum inside, the answer
  double edgePeriod = 0;    // that trial's period (days)
  double unexaminedProbability = 0;  // UnexaminedProbability of the scan
  HalfAndDouble halfAndDouble;
  PhaseCoverage coverage;
  int alternativeCount = 0;
  PeriodAlternative alternatives[kMaxAlternatives];
};
extern PeriodAssessment periodAssessment;
// The time covered by the observed stretches of the store's measurements (days): the sum of the
// intervals between neighbouring measurements closer than kStretchGap.
double ObservedTime(const ObservationStore& store);

// Puts the half and the double of the assessment's period that stay open (or, the double, fit
// better) among its alternatives, in the place of the scan's minima at those periods or first.
void AddHalfAndDouble(PeriodAssessment& assessment);

// The code and its reason from the other fields of `assessment` and whether the fit converged.
void DecideReliability(PeriodAssessment& assessment, bool converged);

// Assesses the object's result from the run-wide records; an object without result gets none.
// Runs after the analysis of the model curve and before the catalogue row.
void AssessPeriodReliability();

// Brings the record back to the start of a run.
void ResetPeriodAssessment();
