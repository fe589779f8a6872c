// The period questions, the scan with the degree chosen by the data, the fit: one function per
// step of the run.
#include "palvenor/run/period_questions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/judgement/answer_choice.h"
#include "palvenor/judgement/degree_choice.h"
#include "palvenor/curve/double_peak.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/judgement/fit_soundness.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/run/no_result.h"
#include "palvenor/run/questions.h"
#include "palvenor/io/ask_real.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

inline constexpr long double kCoverageShare = 0.8L;  // share of the period the data must cover; 80-bit
inline constexpr double kFallbackPeriod = 0.2;       // days
inline constexpr int16_t kMaxDegree = 15;

// Number of packets the fit works with.
static int Packets() { return packetTable.count < 1 ? 1 : packetTable.count; }

// Objects marked for manual analysis only are not analysed in the automatic mode.
static bool RefusedInAutomaticMode() {
  if (!runOptions.autoMode || !objectInfo.manualOnly) return false;
  SayNoResultLine("/AUTO pas admis");
  return true;
}

static char AskForScan() {
  return AskQuestion("Rechercher la p\x82riode ?: ", runOptions.autoMode,
                     objectInfo.period == 0 ? 'O' : 'N', true);
}

// A scan needs a time span and more measurements than its unknowns; otherwise the run goes on
// as without a scan.
static bool ScanPossible() {
  const int unknowns = Packets() + 2 * objectInfo.searchDegree;
  if (observationStore.count <= unknowns) {
    ConsoleWriteLine("Trop peu de mesures pour la recherche de p\x82riode: " +
                     IntToText(observationStore.count, 0) + " pour " + IntToText(unknowns, 0) +
                     " inconnues");
    return false;
  }
  if (!(lastTime > firstTime)) {
    ConsoleWriteLine("Recherche de p\x82riode impossible: toutes les mesures ont la m\x88me date");
    return false;
  }
  return true;
}

// In the automatic mode, with no period in the file: a span that covers the period well enough
// lets the fit refine the period (and with enough measurements use one more harmonic).
static void AdaptToCoverage(double found) {
  const double span = lastTime - firstTime;
  const int count = observationStore.count;
  const bool covered = kCoverageShare * found < span;
  if (covered && count > 25) {
    objectInfo.keepPeriod = false;
    objectInfo.noFundamental = false;
    // The coefficient table holds at most 15 harmonics.
    objectInfo.fitDegree = MinInt(static_cast<int16_t>(objectInfo.fitDegree + 1), kMaxDegree);
  } else if (covered && count > 10) {
    objectInfo.keepPeriod = false;
  }
}

double ScanPeriodsOfTheRun() {
  PeriodScan scan = StartPeriodScan();
  const bool chooseDegree = scan.scanned && runOptions.autoMode && objectInfo.degreeByData;
  if (!chooseDegree) return FinishPeriodScan(scan);
  const DegreeChoice choice = ChooseSearchDegree(scan.model, scan.grid, scan.tracker);
  scan.model.degree = choice.degree;
  scan.tracker = choice.tracker;
  scan.otherTrials = true;
  objectInfo.searchDegree = static_cast<int16_t>(choice.degree);
  // The fit has at least the harmonics that the data showed.
  objectInfo.fitDegree = std::max(objectInfo.fitDegree, objectInfo.searchDegree);
  const double found = FinishPeriodScan(scan);
  scanOutcome.degreeMovedPeriod = choice.periodUnrelated;
  return found;
}

static void ScanAndOfferPeriod() {
  double found = ScanPeriodsOfTheRun();
  // A best period at the edge of the range is not a minimum: it is never doubled (the
  // reliability code says why it is not sure). A curve with a single maximum is doubled, and so
  // is one of a large amplitude whose single maximum stands out above the wiggles.
  // The double or the third chosen by the prediction of left-out nights is judged at the
  // degree the fit will have.
  const bool choose = runOptions.autoMode && objectInfo.bimodal && scanOutcome.ran &&
                      !BestAtRangeEdge(scanOutcome.grid, scanOutcome.best.period);
  if (choose) {
    const double doubled = DoubledWhenSingleMaximum(found);
    found = doubled != found ? doubled : DoubledWhenLargeSingleMaximum(found);
  }
  if (runOptions.autoMode && objectInfo.period == 0) AdaptToCoverage(found);
  if (choose) found = ChosenByPrediction(found);
  ConsoleWriteLine();
  ConsoleWriteLine("P\x82riode nominale: " + RealToText(objectInfo.period, 0, 8));
  ConsoleWriteLine("P\x82riode trouv\x82" "e:  " + RealToText(found, 0, 8));
  if (AskQuestion("Utiliser la p\x82riode trouv\x82" "e ?: ", runOptions.autoMode, 'O', true) == 'O') {
    objectInfo.period = found;
  }
}

static void TakeOrAskPeriod() {
  WriteStubPlot();
  if (runOptions.autoMode) {
    ConsoleWrite("P\x82riode estim\x82" "e: " + RealToText(objectInfo.period, 0, 5));
  } else {
    objectInfo.period = AskReal("P\x82riode estim\x82" "e", objectInfo.period, 5);
  }
}

static char AskOptimise() {
  return AskQuestion("Optimiser la p\x82riode ?: ", runOptions.autoMode,
                     objectInfo.keepPeriod ? 'N' : 'O', false);
}

// The fit needs more measurements than unknowns (one degree of freedom for its scatter).
static bool FitPossible(char answer) {
  const int k = PeriodEntry(Packets(), objectInfo.fitDegree);
  const int unknowns = answer == 'O' ? k : k - 1;
  if (observationStore.count > unknowns) return true;
  ConsoleWriteLine();
  SayNoResultLine("Trop peu de mesures pour l'ajustement: " + IntToText(observationStore.count, 0) +
                  " pour " + IntToText(unknowns, 0) + " inconnues");
  return false;
}

// What is wrong with a finished fit: its period out of its range, a model curve deeper than a
// rotating asteroid shows, or no convergence; kNone when it is sound.
enum class FitFaultKind { kNone, kPeriod, kAmplitude, kNotConverged };
struct FitFault {
  FitFaultKind kind = FitFaultKind::kNone;
  std::string text;  // French, for the console
};

static FitFault FaultOfFit(const FitModel& model, char answer, double start, double width) {
  const CoefficientEntry& period = coefficientTable.entry[PeriodEntry(model.packets, model.degree)];
  if (answer == 'O' && !PeriodSound(period.value, period.error, start, width)) {
    if (ErrorReachesPeriod(period.value, period.error)) {
      return {FitFaultKind::kPeriod, "erreur de la p\x82riode " + RealToText(period.error, 0, 8) +
                                         " au-dessus de la p\x82riode " + RealToText(period.value, 0, 8)};
    }
    return {FitFaultKind::kPeriod,
            "p\x82riode ajust\x82" "e hors limites (" + RealToText(period.value, 0, 8) + ")"};
  }
  const double amplitude = ModelPeakToPeak(model, coefficientTable);
  if (!(amplitude <= kMaxModelAmplitude)) {
    return {FitFaultKind::kAmplitude, "amplitude de " + RealToText(amplitude, 0, 2) + " mag"};
  }
  if (!fitOutcome.converged) return {FitFaultKind::kNotConverged, "ajustement sans convergence"};
  return {};
}

// The fit again one degree lower, from the least-squares solution at the starting period.
static void RestartOneDegreeLower(double start) {
  objectInfo.fitDegree = static_cast<int16_t>(objectInfo.fitDegree - 1);
  const FitModel model = CurrentFitModel();
  SolveAtPeriod(model, observationStore, start, coefficientTable, covarianceMatrix);
  coefficientTable.entry[PeriodEntry(model.packets, model.degree)].value = start;
}

// Runs the fit. In the automatic mode a fit that is not sound is run again one degree lower,
// down to degree 1, and each step is said in one line; outside it the user decides as before and
// is told in one line what is wrong with the fit. Returns the fault of the fit kept. The period
// may move by `width` from `start`, where the fit begins.
static FitFault RunTheFit(char answer, double start, double width) {
  ConsoleClearScreen();
  ConsoleWriteLine(objectInfo.name);
  std::vector<std::string> steps;
  FitFault fault;
  for (;;) {
    // A period that is kept has no error of its own: nothing left in its entry by the scan or a
    // fit of another degree may be read as one.
    coefficientTable.entry[PeriodEntry(Packets(), objectInfo.fitDegree)].error = 0;
    RunFit(answer);
    fault = FaultOfFit(CurrentFitModel(), answer, start, width);
    if (fault.kind == FitFaultKind::kNone || !runOptions.autoMode || objectInfo.fitDegree <= 1) break;
    steps.push_back("Degr\x82 " + IntToText(objectInfo.fitDegree, 0) + ": " + fault.text +
                    ", repris au degr\x82 " + IntToText(objectInfo.fitDegree - 1, 0));
    ConsoleStartLine();
    ConsoleWriteLine(steps.back());
    RestartOneDegreeLower(start);
  }
  // On a screen each fit's display overwrites the lines written before it: the steps again
  // below the last display.
  ConsoleStartLine();
  if (ConsoleIsTerminal()) {
    for (const std::string& step : steps) ConsoleWriteLine(step);
  }
  if (fault.kind == FitFaultKind::kNotConverged || fault.kind == FitFaultKind::kAmplitude) {
    ConsoleWriteLine("Degr\x82 " + IntToText(objectInfo.fitDegree, 0) + ": " + fault.text);
  }
  ApplyFit();
  return fault;
}

bool FindPeriodAndFit() {
  if (RefusedInAutomaticMode()) return false;
  char scan = AskForScan();
  if (scan == 'O' && !ScanPossible()) scan = 'N';
  const bool periodGiven = objectInfo.period > 0;
  if (scan == 'O') {
    ScanAndOfferPeriod();
  } else {
    TakeOrAskPeriod();
  }
  // The automatic mode never fits from the default period: without a period in the file and
  // without a scan that found one, the object has no result.
  if (runOptions.autoMode && !periodGiven && !(scanOutcome.ran && objectInfo.period > 0)) {
    ConsoleStartLine();
    SayWithoutResult("aucune p\x82riode trouv\x82" "e ni donn\x82" "e");
    return false;
  }
  if (!(objectInfo.period > 0)) objectInfo.period = kFallbackPeriod;
  coefficientTable.entry[PeriodEntry(Packets(), objectInfo.fitDegree)].value = objectInfo.period;
  const char optimise = AskOptimise();
  if (!FitPossible(optimise)) return false;
  // The period may move from its start by the width of the range it was searched in, or by its
  // own value when it was given or typed.
  const double width = scanOutcome.ran ? scanOutcome.grid.tMax - scanOutcome.grid.tMin : objectInfo.period;
  const double start = objectInfo.period;
  const FitFault fault = RunTheFit(optimise, start, width);
  // A period out of its range is never reported as the object's period, nor, in the automatic
  // mode, a curve that no asteroid shows: the start period stands and the object has no result.
  if (fault.kind == FitFaultKind::kPeriod || (fault.kind == FitFaultKind::kAmplitude && runOptions.autoMode)) {
    coefficientTable.entry[PeriodEntry(Packets(), objectInfo.fitDegree)].value = start;
    SayWithoutResult(fault.text + ", p\x82riode de d\x82part " + RealToText(start, 0, 8) + " gard\x82" "e");
    return false;
  }
  fitOutcome.hasResult = true;
  return true;
}
