// The literal reference of the scan's trials: the harmonic partials of every measurement at the
// trial period into the work rows, the weighted least-squares solve and the scatter of the
// residuals. The fast path is measured against it and leaves it the trials it cannot trust.
#include <cmath>

#include "palvenor/astro/trigonometry.h"
#include "palvenor/fit/least_squares.h"
#include "palvenor/scan_trials/scan_trials.h"

// Computes one trial's scatter by a full least-squares fit over work rows numbered from 1. The
// residual and packet columns are filled once per scan, then each trial rewrites only the harmonic
// columns, solves and sums the squared misfits. The rows are therefore scratch memory that must
// not be shared by trials running at the same time.
void PrepareScanRows(const FitModel& model, ObservationStore& store) {
  for (int i = 1; i <= store.count; ++i) {
    const Observation& obs = store.observation[i];
    WorkRow& row = store.workRow[i];
    row.residual = obs.magnitude;
    row.partial[1] = 1;
    for (int p = 2; p <= model.packets; ++p) row.partial[p] = 0;
    // Column 1 is 1 in every row, so the coefficients of packets 2 and up are offsets from packet
    // 1; a packet number above model.packets gets no offset.
    if (obs.packet != 1 && obs.packet <= model.packets) row.partial[obs.packet] = 1;
  }
}

void HarmonicPartials(const FitModel& model, double omega, const Observation& obs, WorkRow& row) {
  const int z = model.packets;
  if (obs.flag == 'X') {
    // The zeros must be written, as the row still holds the previous trial's harmonics.
    for (int j = z + 1; j <= z + 2 * model.degree; ++j) row.partial[j] = 0;
    return;
  }
  const double phi = static_cast<double>((obs.time - model.epoch) * static_cast<long double>(omega));
  for (int h = 1; h <= model.degree; ++h) {
    double s = 0, c = 0;
    SinCos(static_cast<double>((h + model.shift) * static_cast<long double>(phi)), s, c);
    row.partial[CosineEntry(z, h)] = c;
    row.partial[SineEntry(z, h)] = s;
  }
}

double ScanScatterReference(const FitModel& model, const ScanGrid& grid, int32_t m,
                            ObservationStore& store, CoefficientTable& table,
                            CovarianceMatrix& covariance) {
  return ScanScatterReference(model, grid, m, store.observation.data(), store.workRow.data(),
                              store.count, table, covariance);
}

double ScanScatterReference(const FitModel& model, const ScanGrid& grid, int32_t m,
                            const Observation* observations, WorkRow* rows, int count,
                            CoefficientTable& table, CovarianceMatrix& covariance) {
  // With 2 packets and degree 3, n is 8 and the harmonics fill columns 3 to 8.
  const int n = model.packets + 2 * model.degree;
  const double omega = TrialAngularFrequency(grid, m);
  for (int i = 1; i <= count; ++i) HarmonicPartials(model, omega, observations[i], rows[i]);
  SolveNormalEquations(rows, count, n, table, covariance);
  long double total = 0;
  for (int i = 1; i <= count; ++i) {
    const WorkRow& row = rows[i];
    long double fitted = 0;
    for (int j = 1; j <= n; ++j) fitted += row.partial[j] * static_cast<long double>(table.entry[j].value);
    // Rows flagged 'X' count here too, with their packet terms alone as the fitted value.
    const long double r = row.residual - fitted;
    total += row.weight * r * r;
  }
  // Divides by the number of rows, not the weight sum: weights 1 and misfits 3 and 4 give
  // sqrt(12.5).
  return static_cast<double>(std::sqrt(total / count));
}
