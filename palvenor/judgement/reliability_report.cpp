// The reliability's lines of the report.
#include "palvenor/judgement/reliability_report.h"

#include <cmath>

#include "palvenor/astro/text.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/io/console.h"

// "1/2", "1", "3/2" ... for a number of half cycles.
static std::string HalvesText(double cycles) {
  // Rounds to the nearest half cycle and counts in halves: 1.5 gives 3, which is odd and prints as
  // "3/2", while 2 gives 4, which is even and prints as "2".
  const int halves = static_cast<int>(std::lround(2 * cycles));
  if (halves % 2 == 0) return IntToText(halves / 2, 0);
  return IntToText(halves, 0) + "/2";
}

// The label is built from CP437 bytes written as hex escapes. A literal is split wherever a letter
// from a to f follows such an escape, because the compiler would otherwise read that letter as
// part of the number.
std::string RelationText(const PeriodAlternative& alternative) {
  switch (alternative.relation) {
    case PeriodRelation::kSame: return "m\x88me p\x82riode \x85 1 % pr\x8As";
    case PeriodRelation::kHalf: return "moiti\x82";
    case PeriodRelation::kDouble: return "double";
    case PeriodRelation::kThreeHalves: return "3/2";
    case PeriodRelation::kTwoThirds: return "2/3";
    case PeriodRelation::kAlias:
      if (alternative.aliasCycles == 1) return "alias d'un jour";
      // The half-cycle alias gets its own wording here; without this test it would fall through to
      // HalvesText and read "alias de 1/2 cycles par jour". The exact comparison works because 0.5
      // and 1 have exact binary forms.
      if (alternative.aliasCycles == 0.5) return "alias d'un jour (2 maxima)";
      return "alias de " + HalvesText(alternative.aliasCycles) + " cycles par jour";
    case PeriodRelation::kAliasOfHalf:
      if (alternative.aliasCycles == 1) return "alias d'un jour de la moiti\x82";
      return "alias de " + HalvesText(alternative.aliasCycles) + " cycles par jour de la moiti\x82";
    case PeriodRelation::kDoubleOfAlias:
      if (alternative.aliasCycles == 1) return "double d'un alias d'un jour";
      return "double d'un alias de " + HalvesText(alternative.aliasCycles) + " cycles par jour";
    // Leaves the switch for the empty string, which WriteReliabilityReport takes as the sign to
    // print no label after the figures.
    case PeriodRelation::kNone: break;
  }
  return {};
}


// Rounds to the nearest whole percent, so 0.374 prints as "37 %" and 0.996 already prints as "100
// %".
std::string PercentText(double share) {
  return IntToText(static_cast<int32_t>(std::lround(100 * share)), 0) + " %";
}

std::string RotationsText(double rotations) { return RealToText(rotations, 0, 2); }

// "Moitié: 0.10881777 j, f=3.442, p=0.000, exclue par les données" and the like.
static std::string OtherPeriodLine(const char* name, const OtherPeriodTest& test, bool doubled,
                                   double amplitude) {
  std::string line = std::string(name) + ": " + RealToText(test.period, 0, 8) + " j";
  // An untested period has no figures worth printing, so the line ends here, before the scatter
  // and the probability.
  if (test.verdict == OtherPeriodVerdict::kUntested) return line + ", trop peu de mesures pour la tester";
  line += ", f=" + RealToText(test.scatter, 0, 3) + ", p=" + RealToText(test.probability, 0, 3);
  if (test.halvesCompared) {
    line += ", moiti\x82s diff\x82rentes d'au plus " + RealToText(test.halvesDiffer, 0, 3) + " mag";
  }
  // For the half, the night-to-night figures appear whenever there are bins. For the double they
  // appear only when its halves were compared, so that they never stand beside the "non comparées"
  // clause added below.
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
      // and an elongated body shows two maxima per rotation: one at the half, four at the double.
      return line + "exclue par la forme de la courbe (" +
             (doubled ? "deux maxima, quatre au double, pour " : "un seul maximum pour ") +
             RealToText(std::fabs(amplitude), 0, 3) + " mag: a/b d'au moins " +
             RealToText(std::pow(10.0, 0.4 * std::fabs(amplitude)), 0, 2) + ")";
    case OtherPeriodVerdict::kBetter: return line + "pr\x82" "dit mieux";
    case OtherPeriodVerdict::kOpen: return line + "non exclue";
    // Cannot be reached, since the untested verdict has already returned above.
    case OtherPeriodVerdict::kUntested: break;
  }
  return line;
}

// "moitié p=0.003" and the like: the one-sided probability of the comparison by prediction,
// and the folds that neither model predicts.
static std::string ComparisonText(const char* name, const OtherPeriodTest& test) {
  const PredictionComparison& c = test.prediction;
  std::string text = std::string(name);
  // Either condition means there is no probability to show: the period was not tested at all, or
  // the prediction gave no valid comparison.
  if (test.verdict == OtherPeriodVerdict::kUntested || !c.valid) return text + " non compar\x82" "e";
  text += " p=" + RealToText(c.probability, 0, 3);
  if (c.unpredicted > 0) text += " (" + IntToText(c.unpredicted, 0) + " sans pr\x82" "diction)";
  return text;
}

// "Prédiction: 14 nuits laissées de côté, moitié p=0.003, double p=0.420".
static std::string PredictionLine(const HalfAndDouble& tests) {
  // The unit decides the whole wording: with nights, the folds are themselves the nights left out;
  // otherwise the folds are slices and the number of nights they come from is given beside them.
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
  // The triple has no line of its own in WriteReliabilityReport, so its result appears only here.
  return line + ", " + ComparisonText("moiti\x82", tests.half) + ", " + ComparisonText("double", tests.twice) +
         ", " + ComparisonText("triple", tests.thrice);
}

// Whatever is neither 3 nor 2 reads as "incertaine", so a code of 0 would get the same word as 1.
static const char* CodeWord(int code) {
  if (code == 3) return "s\x96re";
  if (code == 2) return "ambigu\x89";
  return "incertaine";
}

// Reads the run-wide record and computes no verdict itself, so AssessPeriodReliability must have
// filled it first. An object that was not assessed leaves the report untouched, without even a new
// line started.
void WriteReliabilityReport() {
  const PeriodAssessment& a = periodAssessment;
  if (!a.assessed) return;
  ConsoleStartLine();
  // With a given period there are no alternatives and no code, so the reason stands alone and no
  // "U=" is printed.
  if (!a.scanned) {
    ConsoleWriteLine("Fiabilit\x82: " + a.reason);
    return;
  }
  if (a.alternativeCount == 0) {
    ConsoleWriteLine("Autres p\x82riodes de la recherche: aucune");
  } else {
    ConsoleWriteLine("Autres p\x82riodes de la recherche:");
    // The heading is spaced to the widths used in the loop, 13 columns and then three times 8;
    // change both together or the columns drift apart.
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
  ConsoleWriteLine("Phase couverte: " + PercentText(a.coverage.covered) + ", plus grande lacune " +
                   PercentText(a.coverage.largestGap) + " d'un tour");
  ConsoleWriteLine(OtherPeriodLine("Moiti\x82", a.halfAndDouble.half, false, a.amplitude));
  ConsoleWriteLine(OtherPeriodLine("Double", a.halfAndDouble.twice, true, a.amplitude));
  if (a.halfAndDouble.folds > 0) ConsoleWriteLine(PredictionLine(a.halfAndDouble));
  std::string extent = "Mesures sur " + RotationsText(a.rotations) + " tours en tout";
  // A misfit of 0 means that it could not be measured, so the clause is left out instead of
  // showing a perfect-looking 0.00.
  if (a.misfit > 0) {
    extent += ", r\x82sidus " + RealToText(a.misfit, 0, 2) +
              " fois leur dispersion d'une mesure \x85 la suivante";
  }
  ConsoleWriteLine(extent);
  ConsoleWriteLine("Fiabilit\x82: U=" + IntToText(a.code, 0) + " (" + CodeWord(a.code) + "), " +
                   a.reason);
}
