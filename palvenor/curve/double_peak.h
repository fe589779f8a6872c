// The doubling of a scanned period whose light curve has a single maximum (the BIM keyword).
//
// Asteroid light curves are double-peaked as a rule: two maxima and two minima per rotation.
// When the two halves of the curve look alike, the scan fits them as well at half the period,
// where the curve has one maximum per cycle. The rule fits the Fourier series of the search
// degree (with the packet zero points) at the best period of the scan, samples it over one
// cycle at the 720 phases of the model curve analysis, and counts its brightness maxima (the
// cyclic strict minima of the magnitude; a flat curve has none). With exactly one, the period
// is doubled, and the fit starts from the least-squares solution of the search degree at the
// doubled period, written where the scan leaves the solution of its last trial (entries
// 1..Z + 2H of the coefficient table and the covariance matrix). Otherwise nothing changes. The run
// does not call it on a best period at the edge of the range searched (the period may lie
// beyond it: doubling it says nothing).
#pragma once

#include <vector>

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/records/records.h"

// The work rows of `model` (zero points and harmonics, no period) at `period` (days) on the
// measurements of `store`: partials, weights and the magnitudes as residuals; index 1..count.
std::vector<WorkRow> RowsAtPeriod(const FitModel& model, const ObservationStore& store,
                                  double period);

// The least-squares solution of `model` (zero points and harmonics, no period) at `period`
// (days) on the measurements of `store`, into `table` and `covariance`. The work rows of the
// store are not touched.
void SolveAtPeriod(const FitModel& model, const ObservationStore& store, double period,
                   CoefficientTable& table, CovarianceMatrix& covariance);

inline constexpr int kCycleSamples = 720;

// The harmonics of `model` with the coefficients of `table` (no zero points) over one cycle, at
// phi_j = j x pi/360, j = 0..719.
void SampleModelCycle(const FitModel& model, const CoefficientTable& table,
                      double (&v)[kCycleSamples]);

// The number of brightness maxima over one cycle of the harmonics of `model` with the
// coefficients of `table`, sampled at phi_j = j x pi/360, j = 0..719.
int CurveMaxima(const FitModel& model, const CoefficientTable& table);

// The rule on the selected object after the scan: returns `scanned`, or twice it when the
// curve of the search degree has a single maximum there; then the coefficient table and covariance matrix hold the solution at the doubled period. The
// console says in one line what was done with a single maximum.
double DoubledWhenSingleMaximum(double scanned);
