// The period questions, the scan, the fit: one function per step of the run.
#include "palvenor/run/period_questions.h"

#include <string>

#include "palvenor/astro/ask_real.h"
#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/fit/double_peak.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/fit/period_scan.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/run/console.h"
#include "palvenor/run/preparation.h"
#include "palvenor/run/questions.h"
#include "palvenor/run/records.h"

inline constexpr long double kCoverageShare = 0.8L;  // share of the period the data must cover; 80-bit
inline constexpr double kFallbackPeriod = 0.2;       // days
inline constexpr int16_t kMaxDegree = 15;

// Number of packets the fit works with.
static int Packets() { return packetTable.count < 1 ? 1 : packetTable.count; }

// Objects marked for manual analysis only are not analysed in the automatic mode.
static bool RefusedInAutomaticMode() {
  if (!runOptions.autoMode || !objectInfo.manualOnly) return false;
  ConsoleWriteLine("/AUTO pas admis");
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

static void ScanAndOfferPeriod() {
  double found = ScanPeriods();
  if (runOptions.autoMode && objectInfo.bimodal) found = DoubledWhenSingleMaximum(found);
  if (runOptions.autoMode && objectInfo.period == 0) AdaptToCoverage(found);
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
  ConsoleWriteLine("Trop peu de mesures pour l'ajustement: " + IntToText(observationStore.count, 0) +
                   " pour " + IntToText(unknowns, 0) + " inconnues");
  return false;
}

static void RunTheFit(char answer) {
  ConsoleClearScreen();
  ConsoleWriteLine(objectInfo.name);
  RunFit(answer);
  ApplyFit();
  fitOutcome.hasResult = true;
}

bool FindPeriodAndFit() {
  if (RefusedInAutomaticMode()) return false;
  char scan = AskForScan();
  if (scan == 'O' && !ScanPossible()) scan = 'N';
  if (scan == 'O') {
    ScanAndOfferPeriod();
  } else {
    TakeOrAskPeriod();
  }
  if (!(objectInfo.period > 0)) objectInfo.period = kFallbackPeriod;
  coefficientTable.entry[PeriodEntry(Packets(), objectInfo.fitDegree)].value = objectInfo.period;
  const char optimise = AskOptimise();
  if (!FitPossible(optimise)) return false;
  RunTheFit(optimise);
  return true;
}
