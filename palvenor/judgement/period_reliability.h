// How sure the period is: the scan's other minima that could be the period (the alternatives),
// the phase coverage of the measurements at the chosen period, and the reliability code U of the
// Lightcurve Database's scale (3: unambiguous, 2: an alternative is not excluded or the curve
// has large gaps, 1: the period may be wrong altogether), with its reason.
//
// The assessment reads what the scan and the fit left (ScanOutcome, FitOutcome, the coefficient
// table, CurveAnalysis) and changes nothing of them: the period, the curve and the plots are those
// of the fit. The report lines go at the end of the report; the catalogue row and the results
// table read the code.
#pragma once

#include <string>

#include "palvenor/judgement/half_and_double.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/curve/phase_coverage.h"
#include "palvenor/records/records.h"

inline constexpr int kMaxAlternatives = 5;
// An alternative whose F-test probability is above this is not excluded. The test takes the two
// scatters as independent, though both come from the same measurements, so it excludes too
// little; 10 % keeps competitors within a few percent of the best scatter (p near 0.5 with a few
// hundred measurements) and lets one 6 % worse pass.
inline constexpr double kExcludedProbability = 0.1;
// An alternative whose F-test probability is above this (and below kExcludedProbability) is
// excluded only where the period also predicts the left-out nights better: the F-test takes
// correlated residuals as independent, and a few per cent of scatter is within what a drift or
// correlated noise gives.
inline constexpr double kPredictedAlternative = 0.01;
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

// Periods whose frequencies differ by less than this share are one answer: a period is judged
// right within 1 %, and over a long span the scan's neighbouring minima (cycle-count aliases, a
// rotation more or less over the span, P^2/span apart) lie far closer; which one is the period
// is said by the period's error, not by the reliability code. Ratios (1/2, 2, 3/2, 2/3) hold
// within the same share.
inline constexpr double kSameAnswerShare = 0.01;

// What an alternative period is to the chosen one, where it is one of these.
enum class PeriodRelation {
  kNone,
  kSame,         // within kSameAnswerShare of P: the same answer
  kHalf,         // P' = P/2
  kDouble,       // P' = 2P
  kThreeHalves,  // P' = 3P/2
  kTwoThirds,    // P' = 2P/3
  kAlias,        // |1/P - 1/P'| = n/2 cycles per day, n = 1..6
  kAliasOfHalf,  // |2/P - 1/P'| = n cycles per day, n = 1..3: an alias of P/2
  kDoubleOfAlias,  // |1/P - 2/P'| = n cycles per day, n = 1..3: P'/2 is an alias of P
};

struct PeriodAlternative {
  double period = 0;       // the minimum's trial period (days)
  double scatter = 0;      // its scan scatter (in stated errors)
  double ratio = 0;        // scatter / best scatter of the scan
  double probability = 0;  // F-test: the chance of a ratio this large when both fit as well
  PeriodRelation relation = PeriodRelation::kNone;
  double aliasCycles = 0;  // cycles per day of an alias (0.5, 1, 1.5 ...)
  // An alternative the F-test excludes only near its bound (probability above
  // kPredictedAlternative): whether the period predicts the left-out nights better.
  bool predictionTested = false;
  bool predictedWorse = false;
};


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

// The smallest frequency difference (cycles per day) at which two periods count as distinct
// over a span of `span` days: half a rotation of phase drift over the span.
double DistinctFrequency(double span);

// Up to kMaxAlternatives minima of the scan, deepest first, each distinct (by the resolution of
// the span, and by kSameAnswerShare) from the chosen period,
// from the scan's best period when the chosen period is that period or its double (it was read
// from it) and from every alternative already taken. Returns their number.
int FindAlternatives(const ScanOutcome& scan, double chosenPeriod, PeriodAlternative out[]);

// When the scan's list of minima is full, the minima it did not keep are no deeper than its
// last: the F-test probability of that one against the best (as for an alternative); 0 when the
// list is not full.
double UnexaminedProbability(const ScanOutcome& scan);

// The relation of `alternative` to `chosen` (days) over a span of `span` days; sets `aliasCycles`
// for an alias.
PeriodRelation RelationOf(double chosen, double alternative, double span, double& aliasCycles);

// The French label of an alternative's relation; empty for none.
std::string RelationText(const PeriodAlternative& alternative);


// The time covered by the observed stretches of the store's measurements (days): the sum of the
// intervals between neighbouring measurements closer than kStretchGap.
double ObservedTime(const ObservationStore& store);

// Whether two periods are the same or related by 1/2, 2, 3/2 or 2/3 over a span of `span` days
// (within the resolution of the span or within kSameAnswerShare).
bool PeriodsRelated(double first, double second, double span);

// Whether the best trial of a scan is the first or the last trial of its grid: the scatter still
// falls at the edge of the range, and the period may lie outside it.
bool BestAtRangeEdge(const ScanGrid& grid, double bestPeriod);

// Puts the half and the double of the assessment's period that stay open (or, the double, fit
// better) among its alternatives, in the place of the scan's minima at those periods or first.
void AddHalfAndDouble(PeriodAssessment& assessment);

// The code and its reason from the other fields of `assessment` and whether the fit converged.
void DecideReliability(PeriodAssessment& assessment, bool converged);

// Assesses the object's result from the run-wide records; an object without result gets none.
// Runs after the analysis of the model curve and before the catalogue row.
void AssessPeriodReliability();

// The report lines of the assessment: the alternatives and the reliability line. Nothing for an
// object without result.
void WriteReliabilityReport();

// Brings the record back to the start of a run.
void ResetPeriodAssessment();
