// The reliability code of the period and its reason, from the alternatives, the tests of the
// half and the double, the coverage and the extent of the measurements.
#include "palvenor/judgement/period_reliability.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/judgement/reliability_report.h"
#include "palvenor/measurements/preparation.h"

PeriodAssessment periodAssessment;
void ResetPeriodAssessment() { periodAssessment = PeriodAssessment{}; }

double ObservedTime(const ObservationStore& store) {
  std::vector<double> times;
  for (int i = 1; i <= store.count; ++i) {
    if (store.observation[i].flag != 'X') times.push_back(store.observation[i].time);
  }
  std::sort(times.begin(), times.end());
  double covered = 0;
  for (std::size_t k = 1; k < times.size(); ++k) {
    const double gap = times[k] - times[k - 1];
    if (gap <= kStretchGap) covered += gap;
  }
  return covered;
}

// The half or the double as an alternative: its nested fit's scatter against the fit at P.
static PeriodAlternative OtherPeriodAlternative(const OtherPeriodTest& test, double scatter,
                                                PeriodRelation relation) {
  PeriodAlternative a;
  a.period = test.period;
  a.scatter = test.scatter;
  a.ratio = scatter > 0 ? test.scatter / scatter : 1.0;
  a.probability = test.probability;
  a.relation = relation;
  return a;
}

static bool StaysOpen(const OtherPeriodTest& test) {
  return test.verdict == OtherPeriodVerdict::kOpen || test.verdict == OtherPeriodVerdict::kBetter;
}

void AddHalfAndDouble(PeriodAssessment& a) {
  const HalfAndDouble& tests = a.halfAndDouble;
  const struct {
    const OtherPeriodTest* test;
    PeriodRelation relation;
  } others[] = {{&tests.twice, PeriodRelation::kDouble}, {&tests.half, PeriodRelation::kHalf}};
  for (const auto& other : others) {
    if (!StaysOpen(*other.test)) continue;
    const PeriodAlternative alternative =
        OtherPeriodAlternative(*other.test, tests.scatter, other.relation);
    int place = -1;
    for (int i = 0; i < a.alternativeCount; ++i) {
      if (a.alternatives[i].relation == other.relation) place = i;
    }
    if (place < 0) {
      // First, ahead of the scan's minima; the last of a full list makes room.
      a.alternativeCount = std::min(a.alternativeCount + 1, kMaxAlternatives);
      for (int i = a.alternativeCount - 1; i > 0; --i) a.alternatives[i] = a.alternatives[i - 1];
      place = 0;
    }
    a.alternatives[place] = alternative;
  }
}

// The reason of U=1, or empty.
static std::string UncertainReason(const PeriodAssessment& a, bool converged) {
  if (!converged) return "l'ajustement n'a converg\x82 \x85 aucun degr\x82";
  if (a.bestAtEdge) {
    return "meilleure p\x82riode de la recherche au bord de l'intervalle (" +
           RealToText(a.edgePeriod, 0, 8) + " j)";
  }
  if (a.periodError > kLargestErrorShare * a.period) {
    return "erreur de la p\x82riode " + RealToText(a.periodError, 0, 8) +
           " j au-dessus du dixi\x8Ame de la p\x82riode";
  }
  if (a.rotations < kLeastRotations) {
    return "mesures sur " + RotationsText(a.rotations) + " tour seulement";
  }
  if (!(std::fabs(a.amplitude) >= a.noise)) {
    return "amplitude " + RealToText(std::fabs(a.amplitude), 0, 3) + " mag sous le bruit " +
           RealToText(a.noise, 0, 3) + " mag";
  }
  if (a.coverage.covered < kLeastCoveredShare) {
    return "phase couverte \x85 " + PercentText(a.coverage.covered) + " seulement";
  }
  return {};
}

static bool HalfOrDouble(const PeriodAlternative& alternative) {
  return alternative.relation == PeriodRelation::kHalf ||
         alternative.relation == PeriodRelation::kDouble;
}

static std::string NotExcluded(double period, double probability, const char* what) {
  return RealToText(period, 0, 8) + " j (" + what + ") non exclue (p=" +
         RealToText(probability, 0, 3) + ")";
}

// The reason of U=2, or empty.
static std::string AmbiguousReason(const PeriodAssessment& a) {
  const OtherPeriodTest& twice = a.halfAndDouble.twice;
  const OtherPeriodTest& half = a.halfAndDouble.half;
  // Where the range's edge is lower than every minimum inside, the period may lie beyond it.
  if (a.edgeLower) {
    return "bord de l'intervalle plus bas (" + RealToText(a.edgePeriod, 0, 8) +
           " j), la p\x82riode peut \x88tre au-del\x85";
  }
  // The double that fits better explains a misfit at P, and is said first.
  if (twice.verdict == OtherPeriodVerdict::kBetter) {
    return "le double " + RealToText(twice.period, 0, 8) + " j pr\x82" "dit mieux (p=" +
           RealToText(twice.probability, 0, 3) + ")";
  }
  const OtherPeriodTest& thrice = a.halfAndDouble.thrice;
  if (thrice.verdict == OtherPeriodVerdict::kBetter) {
    return "le triple " + RealToText(thrice.period, 0, 8) + " j pr\x82" "dit mieux (p=" +
           RealToText(thrice.prediction.probability, 0, 3) + ")";
  }
  if (a.misfit > kLargestMisfit) {
    return "mod\x8Ale mal ajust\x82: r\x82sidus " + RealToText(a.misfit, 0, 2) +
           " fois leur dispersion d'une mesure \x85 la suivante";
  }
  if (half.verdict == OtherPeriodVerdict::kOpen || half.verdict == OtherPeriodVerdict::kUntested) {
    return NotExcluded(half.period, half.probability, "moiti\x82");
  }
  if (twice.verdict == OtherPeriodVerdict::kOpen || twice.verdict == OtherPeriodVerdict::kUntested) {
    return NotExcluded(twice.period, twice.probability, "double");
  }
  for (int i = 0; i < a.alternativeCount; ++i) {
    const PeriodAlternative& alternative = a.alternatives[i];
    // The half and the double are decided by their own tests above; a period within the share
    // of one answer is the period.
    if (HalfOrDouble(alternative) || alternative.relation == PeriodRelation::kSame) continue;
    if (!(alternative.probability > kExcludedProbability) &&
        !(alternative.predictionTested && !alternative.predictedWorse)) {
      continue;
    }
    return RealToText(alternative.period, 0, 8) + " j non exclue (p=" +
           RealToText(alternative.probability, 0, 3) + ")";
  }
  // The scan keeps its deepest minima only; when the list is full, those not kept are no
  // deeper than its last one, which must be excluded for them to be.
  if (a.unexaminedProbability > kExcludedProbability) {
    return "minima de la recherche au-del\x85 des " + IntToText(kMaxScanMinima, 0) +
           " premiers non exclus (p=" + RealToText(a.unexaminedProbability, 0, 3) + ")";
  }
  if (a.rotations < kSureRotations) {
    return "mesures sur " + RotationsText(a.rotations) + " tours seulement";
  }
  if (a.span < kOneNightSpan && a.rotations < kOneNightRotations) {
    return "une seule nuit de " + RotationsText(a.rotations) + " tours";
  }
  if (a.degreeMovedPeriod) return "p\x82riode chang\x82" "e par le degr\x82 de recherche";
  if (a.coverage.largestGap > kLargestSoundGap) {
    return "lacune de phase de " + PercentText(a.coverage.largestGap) + " d'un tour";
  }
  return {};
}

void DecideReliability(PeriodAssessment& a, bool converged) {
  a.code = 0;
  a.reason.clear();
  if (!a.scanned) {
    a.reason = "p\x82riode donn\x82" "e, sans recherche de p\x82riode";
    return;
  }
  a.reason = UncertainReason(a, converged);
  if (!a.reason.empty()) {
    a.code = 1;
    return;
  }
  a.reason = AmbiguousReason(a);
  if (!a.reason.empty()) {
    a.code = 2;
    return;
  }
  a.code = 3;
  a.reason = "autres p\x82riodes exclues, phase couverte \x85 " + PercentText(a.coverage.covered);
}

// The noise of the measurements about the curve: the full width of the band of one standard
// deviation on either side, twice the weighted root-mean-square residual in magnitudes (the
// scatter of the fit is in units of the stated errors, over count - 1 degrees of freedom).
static double ResidualNoise() {
  const int count = observationStore.count;
  long double weights = 0;
  for (int i = 1; i <= count; ++i) weights += observationStore.workRow[i].weight;
  if (!(weights > 0)) return 0;
  const int divisor = std::max(1, count - 1);
  return static_cast<double>(2 * fitScatter * std::sqrt(divisor / weights));
}

void AssessPeriodReliability() {
  periodAssessment = PeriodAssessment{};
  if (!fitOutcome.hasResult) return;
  PeriodAssessment& a = periodAssessment;
  a.assessed = true;
  a.scanned = scanOutcome.ran;
  a.period = coefficientTable.entry[PeriodEntry(packetTable.count, objectInfo.fitDegree)].value;
  a.periodError = curveAnalysis.periodError > kNoPeriodError ? curveAnalysis.periodError : 0;
  a.amplitude = curveAnalysis.amplitude;
  a.noise = ResidualNoise();
  a.coverage = FoldedCoverage(observationStore, objectInfo.epoch, a.period);
  if (a.scanned) {
    const FitModel model = CurrentFitModel();
    a.span = lastTime - firstTime;
    a.rotations = a.period > 0 ? ObservedTime(observationStore) / a.period : 0;
    a.misfit = ModelMisfit(model, observationStore, a.period);
    a.degreeMovedPeriod = scanOutcome.degreeMovedPeriod;
    a.bestAtEdge = BestAtRangeEdge(scanOutcome.grid, scanOutcome.best.period);
    a.edgeLower = scanOutcome.edgeLower;
    a.edgePeriod = scanOutcome.edgeLower ? scanOutcome.edge.period : scanOutcome.best.period;
    a.halfAndDouble = TestHalfAndDouble(model, observationStore, a.period, a.amplitude);
    a.alternativeCount = FindAlternatives(scanOutcome, a.period, a.alternatives);
    a.unexaminedProbability = UnexaminedProbability(scanOutcome);
    for (int i = 0; i < a.alternativeCount; ++i) {
      PeriodAlternative& alternative = a.alternatives[i];
      if (alternative.relation == PeriodRelation::kSame || alternative.relation == PeriodRelation::kHalf ||
          alternative.relation == PeriodRelation::kDouble || !(alternative.probability > kPredictedAlternative) ||
          alternative.probability > kExcludedProbability) {
        continue;
      }
      alternative.predictionTested = true;
      alternative.predictedWorse = PeriodPredictsBetter(model, observationStore, a.period, alternative.period);
    }
    AddHalfAndDouble(a);
  }
  DecideReliability(a, fitOutcome.converged);
}
