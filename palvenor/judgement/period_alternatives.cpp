// The alternatives of the scan and their relations to the chosen period.
#include "palvenor/judgement/period_alternatives.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "palvenor/fit/f_test.h"
#include "palvenor/scan_trials/scan_grid.h"

// An alias is looked for on spans of at least a day (one night has no daily alias), within this
// many cycles per day of its place at most.
inline constexpr double kLeastAliasSpan = 1.0;
inline constexpr double kAliasTolerance = 0.1;
inline constexpr int kMostAliasHalves = 6;  // aliases up to 3 cycles per day
inline constexpr double kRatioTolerance = 0.05;

double DistinctFrequency(double span) { return span > 0 ? 0.5 / span : 0.0; }

PeriodRelation RelationOf(double chosen, double alternative, double span, double& aliasCycles) {
  aliasCycles = 0;
  if (!(chosen > 0) || !(alternative > 0)) return PeriodRelation::kNone;
  const double f = 1 / chosen, g = 1 / alternative;
  const double tolerance = DistinctFrequency(span);
  if (std::fabs(f - g) <= kSameAnswerShare * f) return PeriodRelation::kSame;
  struct Ratio {
    double periodRatio;  // P' / P
    PeriodRelation relation;
  };
  static constexpr Ratio kRatios[] = {
      {0.5, PeriodRelation::kHalf},
      {2.0, PeriodRelation::kDouble},
      {1.5, PeriodRelation::kThreeHalves},
      {2.0 / 3.0, PeriodRelation::kTwoThirds},
  };
  // Within the resolution, and within 5 % where the resolution is coarser (a single night); at
  // least within the share of one answer.
  for (const Ratio& r : kRatios) {
    const double target = f / r.periodRatio;
    const double within = std::max(std::min(tolerance, kRatioTolerance * target), kSameAnswerShare * target);
    if (std::fabs(g - target) <= within) return r.relation;
  }
  if (!(span >= kLeastAliasSpan)) return PeriodRelation::kNone;
  const double aliasTolerance = std::min(tolerance, kAliasTolerance);
  const double difference = std::fabs(f - g);
  for (int halves = 1; halves <= kMostAliasHalves; ++halves) {
    if (std::fabs(difference - 0.5 * halves) <= aliasTolerance) {
      aliasCycles = 0.5 * halves;
      return PeriodRelation::kAlias;
    }
  }
  // A curve read with one maximum per cycle at one period and with two at the other.
  for (int cycles = 1; 2 * cycles <= kMostAliasHalves; ++cycles) {
    aliasCycles = cycles;
    if (std::fabs(std::fabs(2 * f - g) - cycles) <= aliasTolerance) return PeriodRelation::kAliasOfHalf;
    if (std::fabs(std::fabs(f - 2 * g) - cycles) <= aliasTolerance) return PeriodRelation::kDoubleOfAlias;
  }
  aliasCycles = 0;
  return PeriodRelation::kNone;
}

bool PeriodsRelated(double first, double second, double span) {
  if (!(first > 0) || !(second > 0)) return true;
  if (std::fabs(1 / first - 1 / second) < DistinctFrequency(span)) return true;
  double cycles = 0;
  switch (RelationOf(first, second, span, cycles)) {
    case PeriodRelation::kSame:
    case PeriodRelation::kHalf:
    case PeriodRelation::kDouble:
    case PeriodRelation::kThreeHalves:
    case PeriodRelation::kTwoThirds:
      return true;
    default:
      return false;
  }
}

bool BestAtRangeEdge(const ScanGrid& grid, double bestPeriod) {
  if (!(grid.steps > 0) || !(bestPeriod > 0)) return false;
  return bestPeriod <= TrialPeriod(grid, 0) || bestPeriod >= TrialPeriod(grid, grid.steps);
}

int FindAlternatives(const ScanOutcome& scan, double chosenPeriod, PeriodAlternative out[]) {
  const double span = scan.grid.span;
  const double distinct = DistinctFrequency(span);
  const double best = scan.best.scatter;
  const int freedom = scan.measurements - scan.unknowns;
  std::vector<double> taken;  // frequencies (cycles per day) of the chosen solution and those kept
  if (chosenPeriod > 0) taken.push_back(1 / chosenPeriod);
  // The scan's best is the chosen solution when the chosen period was read from it, as it is or
  // doubled; a period typed instead leaves the best as an alternative.
  if (scan.best.period > 0 && chosenPeriod > 0) {
    const double f = 1 / chosenPeriod, best = 1 / scan.best.period;
    if (std::fabs(f - best) < distinct || std::fabs(f - best / 2) < distinct) taken.push_back(best);
  }
  int count = 0;
  for (int i = 1; i <= scan.minima.count && count < kMaxAlternatives; ++i) {
    const ScanTrial& trial = scan.minima.entry[i];
    if (!(trial.period > 0)) continue;
    const double g = 1 / trial.period;
    // Within the resolution of the span, or within the share of one answer (a cycle more or
    // less over a long span): the same period as one taken.
    const bool near = std::any_of(taken.begin(), taken.end(), [&](double f) {
      return std::fabs(f - g) < std::max(distinct, kSameAnswerShare * f);
    });
    if (near) continue;
    taken.push_back(g);
    PeriodAlternative& a = out[count++];
    a.period = trial.period;
    a.scatter = trial.scatter;
    a.ratio = best > 0 ? trial.scatter / best : (trial.scatter > 0 ? INFINITY : 1.0);
    a.probability = FUpperTail(a.ratio * a.ratio, freedom, freedom);
    a.relation = RelationOf(chosenPeriod, trial.period, span, a.aliasCycles);
  }
  return count;
}

double UnexaminedProbability(const ScanOutcome& scan) {
  if (scan.minima.count < kMaxScanMinima || !(scan.best.scatter > 0)) return 0;
  const int freedom = scan.measurements - scan.unknowns;
  const double ratio = scan.minima.entry[kMaxScanMinima].scatter / scan.best.scatter;
  return FUpperTail(ratio * ratio, freedom, freedom);
}
