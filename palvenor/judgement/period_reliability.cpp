// The alternatives of the scan, the phase coverage and the reliability code of the period.
#include "palvenor/judgement/period_reliability.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/f_test.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/scan/scan_grid.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"

PeriodAssessment periodAssessment;

// An alias is looked for on spans of at least a day (one night has no daily alias), within this
// many cycles per day of its place at most.
inline constexpr double kLeastAliasSpan = 1.0;
inline constexpr double kAliasTolerance = 0.1;
inline constexpr int kMostAliasHalves = 6;  // aliases up to 3 cycles per day
inline constexpr double kRatioTolerance = 0.05;

void ResetPeriodAssessment() { periodAssessment = PeriodAssessment{}; }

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

// "1/2", "1", "3/2" ... for a number of half cycles.
static std::string HalvesText(double cycles) {
  const int halves = static_cast<int>(std::lround(2 * cycles));
  if (halves % 2 == 0) return IntToText(halves / 2, 0);
  return IntToText(halves, 0) + "/2";
}

std::string RelationText(const PeriodAlternative& alternative) {
  switch (alternative.relation) {
    case PeriodRelation::kSame: return "m\x88me p\x82riode \x85 1 % pr\x8As";
    case PeriodRelation::kHalf: return "moiti\x82";
    case PeriodRelation::kDouble: return "double";
    case PeriodRelation::kThreeHalves: return "3/2";
    case PeriodRelation::kTwoThirds: return "2/3";
    case PeriodRelation::kAlias:
      if (alternative.aliasCycles == 1) return "alias d'un jour";
      if (alternative.aliasCycles == 0.5) return "alias d'un jour (2 maxima)";
      return "alias de " + HalvesText(alternative.aliasCycles) + " cycles par jour";
    case PeriodRelation::kAliasOfHalf:
      if (alternative.aliasCycles == 1) return "alias d'un jour de la moiti\x82";
      return "alias de " + HalvesText(alternative.aliasCycles) + " cycles par jour de la moiti\x82";
    case PeriodRelation::kDoubleOfAlias:
      if (alternative.aliasCycles == 1) return "double d'un alias d'un jour";
      return "double d'un alias de " + HalvesText(alternative.aliasCycles) + " cycles par jour";
    case PeriodRelation::kNone: break;
  }
  return {};
}


static std::string Percent(double share) {
  return IntToText(static_cast<int32_t>(std::lround(100 * share)), 0) + " %";
}

static std::string Rotations(double rotations) { return RealToText(rotations, 0, 2); }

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
    return "mesures sur " + Rotations(a.rotations) + " tour seulement";
  }
  if (!(std::fabs(a.amplitude) >= a.noise)) {
    return "amplitude " + RealToText(std::fabs(a.amplitude), 0, 3) + " mag sous le bruit " +
           RealToText(a.noise, 0, 3) + " mag";
  }
  if (a.coverage.covered < kLeastCoveredShare) {
    return "phase couverte \x85 " + Percent(a.coverage.covered) + " seulement";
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
    return "mesures sur " + Rotations(a.rotations) + " tours seulement";
  }
  if (a.span < kOneNightSpan && a.rotations < kOneNightRotations) {
    return "une seule nuit de " + Rotations(a.rotations) + " tours";
  }
  if (a.degreeMovedPeriod) return "p\x82riode chang\x82" "e par le degr\x82 de recherche";
  if (a.coverage.largestGap > kLargestSoundGap) {
    return "lacune de phase de " + Percent(a.coverage.largestGap) + " d'un tour";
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
  a.reason = "autres p\x82riodes exclues, phase couverte \x85 " + Percent(a.coverage.covered);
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

// "Moitié: 0.10881777 j, f=3.442, p=0.000, exclue par les données" and the like.
static std::string OtherPeriodLine(const char* name, const OtherPeriodTest& test, bool doubled,
                                   double amplitude) {
  std::string line = std::string(name) + ": " + RealToText(test.period, 0, 8) + " j";
  if (test.verdict == OtherPeriodVerdict::kUntested) return line + ", trop peu de mesures pour la tester";
  line += ", f=" + RealToText(test.scatter, 0, 3) + ", p=" + RealToText(test.probability, 0, 3);
  if (test.halvesCompared) {
    line += ", moiti\x82s diff\x82rentes d'au plus " + RealToText(test.halvesDiffer, 0, 3) + " mag";
  }
  if (test.halves.bins > 0 && (test.halvesCompared || !doubled)) {
    line += ", \x82" "cart des moiti\x82s " + RealToText(test.halves.difference, 0, 3) + " mag pour " +
            RealToText(test.halves.scatter, 0, 3) + " d'une nuit \x85 l'autre";
  }
  if (!test.halvesCompared && doubled) {
    line += ", moiti\x82s non compar\x82" "es";
  }
  line += ", ";
  switch (test.verdict) {
    case OtherPeriodVerdict::kExcludedByData: return line + "exclue par les donn\x82" "es";
    case OtherPeriodVerdict::kExcludedByShape:
      // An amplitude A at an equatorial view needs an elongation a/b of at least 10^(0.4 A),
      // and an elongated body shows two maxima per rotation.
      return line + "exclue par la forme de la courbe (un seul maximum pour " +
             RealToText(std::fabs(amplitude), 0, 3) + " mag: a/b d'au moins " +
             RealToText(std::pow(10.0, 0.4 * std::fabs(amplitude)), 0, 2) + ")";
    case OtherPeriodVerdict::kBetter: return line + "pr\x82" "dit mieux";
    case OtherPeriodVerdict::kOpen: return line + "non exclue";
    case OtherPeriodVerdict::kUntested: break;
  }
  return line;
}

// "moitié p=0.003" and the like: the one-sided probability of the comparison by prediction,
// and the folds that neither model predicts.
static std::string ComparisonText(const char* name, const OtherPeriodTest& test) {
  const PredictionComparison& c = test.prediction;
  std::string text = std::string(name);
  if (test.verdict == OtherPeriodVerdict::kUntested || !c.valid) return text + " non compar\x82" "e";
  text += " p=" + RealToText(c.probability, 0, 3);
  if (c.unpredicted > 0) text += " (" + IntToText(c.unpredicted, 0) + " sans pr\x82" "diction)";
  return text;
}

// "Prédiction: 14 nuits laissées de côté, moitié p=0.003, double p=0.420".
static std::string PredictionLine(const HalfAndDouble& tests) {
  const bool nights = tests.unit == FoldUnit::kNights;
  std::string line = "Pr\x82" "diction: ";
  if (nights) {
    line += IntToText(tests.folds, 0) + " nuits laiss\x82" "es de c\x93t\x82";
  } else {
    line += IntToText(tests.folds, 0) + " tranches de " + IntToText(tests.nights, 0) +
            (tests.nights == 1 ? " nuit" : " nuits") + " laiss\x82" "es de c\x93t\x82, pente libre par nuit";
  }
  if (tests.tooShort > 0) {
    line += ", " + IntToText(tests.tooShort, 0) + (nights ? " trop courte" : " session trop courte") +
            (tests.tooShort > 1 ? "s" : "");
  }
  return line + ", " + ComparisonText("moiti\x82", tests.half) + ", " + ComparisonText("double", tests.twice) +
         ", " + ComparisonText("triple", tests.thrice);
}

static const char* CodeWord(int code) {
  if (code == 3) return "s\x96re";
  if (code == 2) return "ambigu\x89";
  return "incertaine";
}

void WriteReliabilityReport() {
  const PeriodAssessment& a = periodAssessment;
  if (!a.assessed) return;
  ConsoleStartLine();
  if (!a.scanned) {
    ConsoleWriteLine("Fiabilit\x82: " + a.reason);
    return;
  }
  if (a.alternativeCount == 0) {
    ConsoleWriteLine("Autres p\x82riodes de la recherche: aucune");
  } else {
    ConsoleWriteLine("Autres p\x82riodes de la recherche:");
    ConsoleWriteLine("        P (j)       f  f/fmin       p");
    for (int i = 0; i < a.alternativeCount; ++i) {
      const PeriodAlternative& alternative = a.alternatives[i];
      std::string line = RealToText(alternative.period, 13, 8) +
                         RealToText(alternative.scatter, 8, 3) +
                         RealToText(alternative.ratio, 8, 3) +
                         RealToText(alternative.probability, 8, 3);
      const std::string relation = RelationText(alternative);
      if (!relation.empty()) line += "  " + relation;
      ConsoleWriteLine(line);
    }
  }
  ConsoleWriteLine("Amplitude: " + RealToText(std::fabs(a.amplitude), 0, 3) + " mag, bruit: " +
                   RealToText(a.noise, 0, 3) + " mag");
  ConsoleWriteLine("Phase couverte: " + Percent(a.coverage.covered) + ", plus grande lacune " +
                   Percent(a.coverage.largestGap) + " d'un tour");
  ConsoleWriteLine(OtherPeriodLine("Moiti\x82", a.halfAndDouble.half, false, a.amplitude));
  ConsoleWriteLine(OtherPeriodLine("Double", a.halfAndDouble.twice, true, a.amplitude));
  if (a.halfAndDouble.folds > 0) ConsoleWriteLine(PredictionLine(a.halfAndDouble));
  std::string extent = "Mesures sur " + Rotations(a.rotations) + " tours en tout";
  if (a.misfit > 0) {
    extent += ", r\x82sidus " + RealToText(a.misfit, 0, 2) +
              " fois leur dispersion d'une mesure \x85 la suivante";
  }
  ConsoleWriteLine(extent);
  ConsoleWriteLine("Fiabilit\x82: U=" + IntToText(a.code, 0) + " (" + CodeWord(a.code) + "), " +
                   a.reason);
}
