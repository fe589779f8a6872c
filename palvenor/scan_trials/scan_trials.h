// The scatter f_m of each trial period of the scan: the weighted root-mean-square residual of a
// linear least-squares fit of the packet zero points and a Fourier series of the search degree
// at that period (divided by the count of measurements).
//
// Two ways give the same values. The reference fills the work rows and calls the solver for
// every trial, as the scan is defined; it leaves the solution of its trial in the coefficient
// table and the covariance matrix. The fast path gets the same scatters without the solver:
//  - the packet zero points are eliminated: each packet's weighted mean magnitude is subtracted
//    once, and the harmonic columns are centred per packet inside the normal matrix
//    (N~ = sum w d d' - sum over packets S_p S_p' / W_p with S_p = sum over the packet of w d);
//  - the scatter is f^2 = (sum w r~^2 - z'z) / count with L z = b from the Cholesky factor L of
//    N~, so no second pass over the measurements is needed;
//  - the trial frequencies are evenly spaced, so every measurement's angle advances by a fixed
//    step per trial: eight neighbouring trials are carried side by side (lanes) and rotated by
//    eight steps at a time; every kScanStretch trials (at trial numbers that are multiples of it,
//    whatever the range) the angles are computed afresh from the trial period, so no rounding
//    accumulates and a trial's value does not depend on the range that computed it;
//  - the harmonics come from the fundamental by complex multiplication;
//  - the points are taken in chunks that stay in the first-level cache, and each chunk goes
//    through a batch of groups of lanes before the next one; the sums of degrees 1 and 2 stay
//    in registers, four lanes to a 256-bit register where the processor has AVX2 and two to a
//    128-bit one elsewhere, with the same operations on every lane either way (no fused
//    multiply-adds), so the values do not depend on the width taken;
//  - ranges are split into stretches of trials computed on all cores; a stretch's values depend
//    only on its trial numbers, never on the number of threads.
// An unknown whose centred column vanishes (all points of the fit excluded, "X") is left out as
// the solver leaves it out. A trial whose fast value could stray from the reference by more
// than rounding (an ill-conditioned normal matrix, as with trial periods much longer than the
// time span, or a fit so close that the subtraction above cancels most digits) is computed by
// the reference instead, one trial at a time by whichever thread has no stretch of the fast
// path left to take.
//
// The reference is in scan_reference.cpp, what the fast path keeps of the measurements in
// scan_data.cpp, its kernels in scan_kernels.cpp and the ranges, stretches and the queue of
// trials left to the reference in scan_scheduling.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"
#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/records/records.h"

// Work rows of the scan that do not change from trial to trial: residual := magnitude,
// partial[1] := 1, partial[2..Z] := 0 and partial[packet] := 1 for packets other than 1.
void PrepareScanRows(const FitModel& model, ObservationStore& store);

// The harmonic partials of one measurement at the angular frequency omega (2 pi / period):
// cos and sin of (h + s) phi into partial[Z + 2h - 1] and partial[Z + 2h], 0 for an "X" point.
void HarmonicPartials(const FitModel& model, double omega, const Observation& obs, WorkRow& row);

// The reference: harmonic partials of trial m into the work rows (0 for "X" points),
// SolveNormalEquations(count, Z + 2H) into `table` and `covariance`, and f_m.
// PrepareScanRows must have run on `store`.
double ScanScatterReference(const FitModel& model, const ScanGrid& grid, int32_t m,
                            ObservationStore& store, CoefficientTable& table,
                            CovarianceMatrix& covariance);

// The same on measurements and work rows 1..count of the caller's own.
double ScanScatterReference(const FitModel& model, const ScanGrid& grid, int32_t m,
                            const Observation* observations, WorkRow* rows, int count,
                            CoefficientTable& table, CovarianceMatrix& covariance);

// What the fast path keeps of the measurements, prepared once per scan.
struct ScanData {
  FitModel model;
  int count = 0;         // all measurements, the divisor of f^2
  int packets = 1;       // Z
  int degree = 1;        // H
  int shift = 0;         // s
  double sumWr2 = 0;     // sum of w r~^2 over all measurements (r~ centred per packet)
  double meanScale = 0;  // sum of all weights times the largest packet mean magnitude squared
  double packetWeight[kMaxPackets + 1] = {};      // W_p, p = 1..Z
  int packetBegin[kMaxPackets + 2] = {};          // fitted points of packet p: [begin, end)
  std::vector<long double> dt;  // t - E of the fitted (not "X") points, grouped by packet (days)
  std::vector<double> weight;   // their weights
  std::vector<double> residual; // their magnitudes less their packet's weighted mean (mag)
  std::vector<Observation> observations;  // the store's measurements 1..count
  std::vector<WorkRow> rows;              // their work rows as PrepareScanRows leaves them
  bool baselineKernel = false;  // two lanes per register even where AVX2 allows four
};

void PrepareScanData(const FitModel& model, const ObservationStore& store, ScanData& data);

// What a call of ScanScatterRange did besides the fast path.
struct ScanRangeCounts {
  int32_t referenceTrials = 0;  // trials left to the reference
  int threads = 0;              // threads that shared the fast path
};

// The value of trial m depends on m alone, whichever call computes it: its angles are computed
// afresh at the stretch that holds it, the trials from the multiple of kScanStretch at or below m
// (the first lane's sine and cosine from the trial period, the other seven lanes of the group
// rotated from it by one trial's step), and moved on group by group (kLanes trials) from there,
// a group's sums being gathered only where one of its trials is asked for. So a scan of a few
// trials of a grid gets the bits the scan of every trial gets.
inline constexpr int32_t kScanStretch = 1024;

// f_m for m = first..last into out[m - first] by the fast path, on `threads` threads
// (0: every core). With `eigen`, also a lower bound of the smallest eigenvalue of the trial's
// centred normal matrix N~ into eigen[m - first] (SmallestEigenvalueBound in scan_kernels.h;
// 0 where a column was left out or the trial was left to the reference).
inline constexpr int32_t kScanBlock = 8192;  // trials whose scatters the scan holds at once
void ScanScatterRange(const ScanData& data, const ScanGrid& grid, int32_t first, int32_t last,
                      double* out, int threads, ScanRangeCounts* counts = nullptr,
                      double* eigen = nullptr);

// The same on the calling thread only.
void ScanScatterBlock(const ScanData& data, const ScanGrid& grid, int32_t first, int32_t last,
                      double* out);

// A stretch of trials first..last and where its scatters go.
struct TrialPiece {
  int32_t first = 0;
  int32_t last = 0;
  double* out = nullptr;  // f_m into out[m - first]
  double* eigen = nullptr;  // with it, the eigenvalue bound as ScanScatterRange gives it
};

// The pieces (not overlapping; all with `eigen` or none) by the fast path, the stretches that hold their trials handed out
// to `threads` threads (0: every core) one at a time.
void ScanScatterPieces(const ScanData& data, const ScanGrid& grid,
                       const std::vector<TrialPiece>& pieces, int threads);
