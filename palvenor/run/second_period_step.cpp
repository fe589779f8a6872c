// The step of the run after the first period's fit: the search for a second period in what
// the first curve leaves (second_period.h), the first period scanned again near itself without
// the second curve, which period is the orbit's, and the report's lines about it.
#include "palvenor/run/second_period_step.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan/period_scan.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/second_period/second_period_outcome.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kFirstAgainWidth = 0.01;  // the first period scanned again within 1 %
inline constexpr double kFirstAgainFineness = 20;
inline constexpr int kFirstCurveSamples = 72;      // samples of the first curve for its shape
// The primaries of binaries rotate near the spin barrier of rubble piles (about 2.2 hours) and
// not faster: the rotation searched after an orbit found first is 2 hours or longer.
inline constexpr double kShortestPrimary = 2.0 / 24;  // days
// An orbit's events found first come out at the orbit, its half or its quarter; a first period
// below twice the shortest primary is taken for a rotation, with no shorter one to search.
inline constexpr double kShortestOrbitPart = 2 * kShortestPrimary;  // days

static double FirstPeriod() {
  return coefficientTable.entry[PeriodEntry(CurrentFitModel().packets, objectInfo.fitDegree)].value;
}

// The residuals of the fitted measurements (not "X") from the first curve; ApplyFit has brought
// every measurement to the zero point of packet 1.
static std::vector<ResidualPoint> FirstResiduals(double period) {
  std::vector<ResidualPoint> points;
  for (int i = 1; i <= observationStore.count; ++i) {
    const Observation& obs = observationStore.observation[i];
    const double weight = observationStore.workRow[i].weight;
    if (obs.flag == 'X' || !(weight > 0)) continue;
    const double phi = kTwoPi * (obs.time - objectInfo.epoch) / period;
    ResidualPoint point;
    point.time = obs.time;
    point.residual = obs.magnitude - ModelAt(phi).value;
    point.weight = weight;
    point.packet = obs.packet;
    points.push_back(point);
  }
  return points;
}

// The first curve with narrow dips: most of its samples near its bright level.
static bool FirstCurveHasDips() {
  double values[kFirstCurveSamples];
  for (int j = 0; j < kFirstCurveSamples; ++j) values[j] = ModelAt(kTwoPi * j / kFirstCurveSamples).value;
  return LooksLikeEvents(values, kFirstCurveSamples);
}

// The range asked for, else the orbit range; a first period within the orbit range, or one of
// kShortestOrbitPart or more whose curve has narrow dips (an orbit's half or quarter: its events
// found first), may be the orbit's, and the range then reaches down to the lower end of the
// first scan's range, but not below kShortestPrimary.
static SecondSearch SearchOfTheRun(double first) {
  SecondSearch search;
  search.firstPeriod = first;
  if (objectInfo.secondMin > 0 && objectInfo.secondMax > objectInfo.secondMin) {
    search.tMin = objectInfo.secondMin;
    search.tMax = objectInfo.secondMax;
    return search;
  }
  const bool orbitLike = first >= search.tMin || (first >= kShortestOrbitPart && FirstCurveHasDips());
  if (orbitLike && scanOutcome.ran && scanOutcome.grid.tMin < search.tMin) {
    search.tMin = std::max(scanOutcome.grid.tMin, kShortestPrimary);
  }
  return search;
}

// The best period of a scan near `period` at the fit's degree on `store`.
static double BestNear(const ObservationStore& store, double period) {
  ScanGrid grid;
  if (!MakeScanGrid(period * (1 - kFirstAgainWidth), period * (1 + kFirstAgainWidth),
                    kFirstAgainFineness, lastTime - firstTime, grid)) {
    return 0;
  }
  ScanData data;
  PrepareScanData(CurrentFitModel(), store, data);
  std::vector<double> scatter(grid.steps + 1);
  ScanScatterRange(data, grid, 0, grid.steps, scatter.data(), 1);
  int32_t best = -1;
  for (int32_t m = 0; m <= grid.steps; ++m) {
    if (std::isnan(scatter[m])) continue;
    if (best < 0 || scatter[m] < scatter[best]) best = m;
  }
  return best < 0 ? 0 : TrialPeriod(grid, best);
}

// The first period scanned again without the second curve, and the same scan with it.
static void FirstPeriodAgain(SecondPeriodOutcome& outcome) {
  ObservationStore cleaned = observationStore;
  for (int i = 1; i <= cleaned.count; ++i) {
    Observation& obs = cleaned.observation[i];
    obs.magnitude = static_cast<float>(obs.magnitude - SecondCurveAt(outcome.result, obs.time));
  }
  outcome.firstBefore = BestNear(observationStore, outcome.firstPeriod);
  outcome.firstAgain = BestNear(cleaned, outcome.firstPeriod);
  const double step = outcome.firstPeriod * outcome.firstPeriod /
                      ((lastTime - firstTime) * kFirstAgainFineness);
  outcome.firstMoved = outcome.firstBefore > 0 && outcome.firstAgain > 0 &&
                       std::fabs(outcome.firstAgain - outcome.firstBefore) > 1.5 * step;
}

void SearchSecondPeriodOfTheRun() {
  ResetSecondPeriodOutcome();
  if (!(runOptions.secondPeriod || objectInfo.secondPeriod) || !fitOutcome.hasResult) return;
  SecondPeriodOutcome& outcome = secondPeriodOutcome;
  outcome.asked = true;
  outcome.firstPeriod = FirstPeriod();
  if (!(outcome.firstPeriod > 0)) return;
  outcome.result = SearchSecondPeriod(FirstResiduals(outcome.firstPeriod), SearchOfTheRun(outcome.firstPeriod));
  if (!outcome.result.named) return;
  // A binary whose events took the first place: the rotation, shorter, comes second (its own
  // curve may look like events in the bins, as a primary's narrow minima do).
  outcome.firstIsOrbit = outcome.result.period < outcome.firstPeriod &&
                         outcome.firstPeriod >= kShortestOrbitPart && FirstCurveHasDips();
  FirstPeriodAgain(outcome);
}

static std::string DaysAndHours(double days) {
  return RealToText(days, 0, 6) + " j (" + RealToText(days * 24, 0, 4) + " h)";
}

void WriteSecondPeriodReport() {
  const SecondPeriodOutcome& outcome = secondPeriodOutcome;
  if (!outcome.asked) return;
  const SecondPeriodResult& r = outcome.result;
  ConsoleStartLine();
  if (!r.searched) {
    ConsoleWriteLine("Pas de seconde p\x82riode recherch\x82" "e: " + r.why);
    return;
  }
  const std::string p = "p=" + RealToText(r.p, 0, 3);
  if (!r.named && r.shufflesRun == 0) {
    ConsoleWriteLine("Pas de seconde p\x82riode (" + r.why + ")");
    return;
  }
  if (!r.named) {
    std::string line = "Pas de seconde p\x82riode (" + p;
    if (r.p <= kSecondLevel) line += ", " + r.why;
    ConsoleWriteLine(line + ")");
    return;
  }
  std::string line = "Seconde p\x82riode: " + DaysAndHours(r.period) + ", ";
  if (r.kind == SecondKind::kEvents) {
    line += std::string(SecondKindText(r.kind)) + " de " + RealToText(r.amplitude, 0, 3) + " mag";
  } else {
    line += std::string(SecondKindText(r.kind)) + ", amplitude " + RealToText(r.amplitude, 0, 3) + " mag";
  }
  ConsoleWriteLine(line + ", " + p + ", " + IntToText(r.nightsPredicted, 0) + " nuits sur " +
                   IntToText(r.nights, 0) + " pr\x82" "dites par les autres");
  if (outcome.firstIsOrbit) {
    ConsoleWriteLine("La premi\x8Are p\x82riode est celle de l'orbite (\x82v\x82nements), "
                     "la seconde celle de la rotation");
  }
  if (outcome.firstMoved) {
    ConsoleWriteLine("Premi\x8Are p\x82riode sans la seconde: " + DaysAndHours(outcome.firstAgain) +
                     " au lieu de " + DaysAndHours(outcome.firstBefore));
  }
}
