// The single-maximum rule after the scan: a fit of the search degree at the best period, its
// curve over one cycle, its maxima counted, and the period doubled when there is one.
#include "palvenor/curve/double_peak.h"

#include <vector>

#include "palvenor/astro/text.h"
#include "palvenor/astro/trigonometry.h"
#include "palvenor/fit/fit_constants.h"
#include "palvenor/fit/least_squares.h"
#include "palvenor/scan_trials/scan_trials.h"
#include "palvenor/io/console.h"

static constexpr double kSampleStep = 0.008726646259971648;  // pi/360 as a 64-bit real

std::vector<WorkRow> RowsAtPeriod(const FitModel& model, const ObservationStore& store,
                                  double period) {
  const int z = model.packets;
  const double omega = static_cast<double>(kTwoPi / period);
  std::vector<WorkRow> rows(static_cast<std::size_t>(store.count) + 1);
  for (int i = 1; i <= store.count; ++i) {
    const Observation& obs = store.observation[i];
    WorkRow& row = rows[i];
    row.weight = store.workRow[i].weight;
    row.residual = obs.magnitude;
    row.partial[1] = 1;
    if (obs.packet != 1 && obs.packet <= z) row.partial[obs.packet] = 1;
    HarmonicPartials(model, omega, obs, row);  // an "X" point: its zero point only
  }
  return rows;
}

void SolveAtPeriod(const FitModel& model, const ObservationStore& store, double period,
                   CoefficientTable& table, CovarianceMatrix& covariance) {
  const std::vector<WorkRow> rows = RowsAtPeriod(model, store, period);
  SolveNormalEquations(rows.data(), store.count, model.packets + 2 * model.degree, table,
                       covariance);
}

void SampleModelCycle(const FitModel& model, const CoefficientTable& table,
                      double (&v)[kCycleSamples]) {
  for (int j = 0; j < kCycleSamples; ++j) {
    const double phi = static_cast<double>(j * static_cast<long double>(kSampleStep));
    long double sum = 0;
    for (int h = 1; h <= model.degree; ++h) {
      double s = 0, c = 0;
      SinCos(static_cast<double>(static_cast<long double>(h + model.shift) * phi), s, c);
      sum += static_cast<long double>(table.entry[CosineEntry(model.packets, h)].value) * c;
      sum += static_cast<long double>(table.entry[SineEntry(model.packets, h)].value) * s;
    }
    v[j] = static_cast<double>(sum);
  }
}

int CurveMaxima(const FitModel& model, const CoefficientTable& table) {
  double v[kCycleSamples];
  SampleModelCycle(model, table, v);
  // A maximum of brightness is a minimum of the magnitude: a sample below the one before it
  // whose next different sample is above it (a flat stretch counts once).
  int maxima = 0;
  for (int j = 0; j < kCycleSamples; ++j) {
    if (!(v[j] < v[(j + kCycleSamples - 1) % kCycleSamples])) continue;
    int k = (j + 1) % kCycleSamples;
    while (k != j && v[k] == v[j]) k = (k + 1) % kCycleSamples;
    if (v[k] > v[j]) ++maxima;
  }
  return maxima;
}

double DoubledWhenSingleMaximum(double scanned) {
  if (!(scanned > 0) || observationStore.count < 1) return scanned;
  FitModel model = CurrentFitModel();
  model.degree = objectInfo.searchDegree;
  CoefficientTable table;
  CovarianceMatrix covariance;
  SolveAtPeriod(model, observationStore, scanned, table, covariance);
  if (CurveMaxima(model, table) != 1) return scanned;
  const double doubled = 2 * scanned;
  // On a screen the scan's last progress report stays above the message.
  if (ConsoleIsTerminal()) ConsoleWriteLine();
  const std::string single = "Un seul maximum par cycle \x85 " + RealToText(scanned, 0, 8);
  ConsoleWriteLine(single + ": p\x82riode doubl\x82" "e");
  SolveAtPeriod(model, observationStore, doubled, coefficientTable, covarianceMatrix);
  return doubled;
}
