// The scan's other minima that could be the period (the alternatives): which of them are
// distinct from the chosen period, how each relates to it (the same answer, its half or double,
// 3/2, 2/3, a daily alias ...), and the F-test probability that it fits as well.
#pragma once

#include "palvenor/scan/period_scan.h"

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

// Whether two periods are the same or related by 1/2, 2, 3/2 or 2/3 over a span of `span` days
// (within the resolution of the span or within kSameAnswerShare).
bool PeriodsRelated(double first, double second, double span);

// Whether the best trial of a scan is the first or the last trial of its grid: the scatter still
// falls at the edge of the range, and the period may lie outside it.
bool BestAtRangeEdge(const ScanGrid& grid, double bestPeriod);
