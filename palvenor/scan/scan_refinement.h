// The scan of a long grid from coarse to fine: the trials of a coarser grid first, then the
// trials of the grid itself only where a proved bound on the scatters between the coarse points
// leaves room for what the scan keeps of its trials (the best, the minima list, the last trial
// and the plot's curve), so that these come out as over every trial, bit for bit.
//
// The values. A trial's scatter depends on its trial number alone (scan_trials.h: its angles are
// computed afresh at the stretch of kScanStretch trials that holds it, whichever call asks), so a
// trial scanned here has the bits it has in the scan of every trial (/EXACT).
//
// The bound. Write nu for the trial frequency, X(nu) the harmonic columns of the fit centred on
// the packet means (the packet zero points eliminated), weights folded in, N~ = X'X, Y^2 the
// weighted sum of squares of the centred magnitudes and RSS(nu) = f^2 x count the weighted
// residual sum of squares of the trial. With the times measured from their weighted mean tau
// (a common change of origin turns each harmonic's pair of columns by one angle: the same column
// space, the same RSS and the same eigenvalues of N~), each column of harmonic k changes with nu
// at 2 pi k (t - tau) times its partner column. So, in weighted norms, with
// S2 = sum k^2, S4 = sum k^4, T2 = sum w (t - tau)^2, T4 = sum w (t - tau)^4 and W = sum w over
// the fitted points:
//   |X'| <= a1 = 2 pi sqrt (S2 T2),  |X| <= sqrt (H W) (the trace of N~ is at most H W),
//   so |N~(nu) - N~(nu0)| <= L |nu - nu0| with L = 2 sqrt (H W) a1, and by Weyl's inequality
//   the smallest eigenvalue over a cell nu0..nu1 of width d is at least
//   lambda = (lambda0 + lambda1 - L d) / 2 (the larger of the two bounds from its ends is at
//   least their mean); lambda0, lambda1 bound it at the coarse points from below
//   (SmallestEigenvalueBound in scan_kernels.h).
// Where lambda > 0, RSS is smooth over the cell. With beta the harmonic coefficients, e the
// residuals, g = X' beta, h = X'' beta and beta' their change with nu, the envelope theorem
// gives RSS' = -2 e^T g, and the derivative of the normal equations N~ beta' = X'^T e - X^T g:
//   RSS'' = 2 |g|^2 - 2 e^T h - 2 beta'^T N~ beta'.
// The last term is never positive, so RSS'' <= up = 2 |g|^2 + 2 |e^T h|; and as
// beta'^T N~ beta' = |N~^-1/2 X'^T e - N~^-1/2 X^T g|^2 <= (u + |g|)^2 with
// u = |N~^-1/2 X'^T e| (N~^-1/2 X^T is at most 1 in norm), -RSS'' <= down = 2 |e^T h| + 2 u^2
// + 4 u |g|. The residuals are orthogonal to every column (and to the packets), and
// h = -(2 pi)^2 (t - tau)^2 times a combination of the columns, so any constant may be taken
// from (t - tau)^2: with T4c = sum w ((t - tau)^2 - T2 / W)^2,
//   |e^T h| <= 4 pi^2 sqrt (S4 T4c) |e| |beta|,  |g| <= a1 |beta|,  u <= a1 |e| / sqrt lambda,
//   |beta|^2 <= (Y^2 - RSS) / lambda (the fitted part beta^T N~ beta is Y^2 - RSS), |e|^2 = RSS.
// Between the two coarse values RSS then stays above the straight line through them less
// up x (nu - nu0) (nu1 - nu) / 2 and below it plus down x (nu - nu0) (nu1 - nu) / 2 (the
// remainder of linear interpolation), up and down taken with the least and the largest RSS the
// bounds allow over the cell; the bounds are taken again with the new least and largest
// (kBoundRounds times; each round's bounds hold, as they hold for the worst ones).
// The top of a cell is bounded from its neighbours too: with R the largest `up` of cells j - 1,
// j and j + 1, RSS - R nu^2 / 2 is concave over the three, so over cell j it lies below each of
// the two lines through its values at the two coarse points on either side (extended over the
// cell); the least of the two, plus R nu^2 / 2, bounds RSS from above, and its largest over the
// cell is at an end or where the two lines cross. `down` holds the worst-case alignment of the
// residuals with the derivative columns; this bound needs only `up`, which is small wherever
// the trial explains little (its terms grow with |beta|).
// Cells whose lambda is not positive (near-singular normal equations: a regular cadence near
// periods of n times its step, sessions that cover little of a long cycle) get no bound and
// are scanned.
// What is proved is the bound on the exact scatters. What is not: the floating-point rounding of
// the computed coarse values and eigenvalue bounds (and the coarse grids' frequencies, whose
// rounding moves them by about 1e-16 of the frequency). It is covered by margins: 1e-9 of the
// residual sum of squares (the fast path's values stay within 3e-12 of the reference's,
// measured; times 3 + 2 d / h for the lines extended over a cell of d from neighbours of h),
// 1e-6 of the eigenvalue bound, the worst-case rounding of N~'s sums (count x unit rounding x
// H W), and 1e-6 of a plotter unit for the rounding of the plot's logarithm (below).
//
// The coarse points. First every 2^kCoarseLevels-th coarse point (scan_cells.h); then, halving
// the step, the middle trial of each cell that the coarse points alone leave open (as below,
// with the coarse values standing for the trials): a choice of where to spend the coarse
// points, not part of the proof, as every cell is checked against the trials scanned.
//
// The choice. A cell between two coarse points is scanned at every trial (with one more trial on
// each side, so that the local minima of its ends are seen) when its bounds reach:
//  - below the 23rd deepest local minimum of the trials scanned (first, as a starting choice,
//    the 23rd deepest coarse local minimum);
//  - past what the plot draws of a plotter unit of the period axis that it meets: the plot
//    draws a unit's lowest and highest scatters, each at its y rounded to the plotter unit, in
//    the order of their trials (first the two cells around the unit's lowest and highest coarse
//    point). A cell is left out when its bounds are strictly above the unit's lowest and below
//    its highest scanned, or where every scatter between a bound and that extreme is drawn at
//    the same y and the cell's trials of the unit lie on that extreme's side of the middle
//    trial between the lowest and the highest scanned: whichever trials then hold the unit's
//    lowest and highest, they are drawn at the same y in the same order;
//  - or when it holds the last trial.
// After the cells are scanned, every cell left out is checked against what the scanned trials
// found, and scanned too where its bounds reach past it, until none is left. Then every trial
// left out is above the 23rd minimum found (so above the best found), and the plot draws every
// unit as every trial draws it: the 23 deepest minima (a minimum at a cell's end has both
// neighbours in the window), the best (the first on ties), the plot's curve and the last trial
// are those of every trial; ties with the minima cannot be left out, as a cell is left out only
// where its bounds are strictly past.
#pragma once

#include <cstdint>
#include <string>

#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan/scan_tracker.h"
#include "palvenor/scan_trials/scan_trials.h"

// Coarse points per 1 / (K D), K the highest harmonic and D the span: the scatter moves on that
// scale of frequency, and the grid by 1 / (D F) a trial, so cells of F / (60 K) trials at the
// finest (3 at degree 2 in the automatic mode, 2 at degree 3). The band of the bound falls
// with the square of the step; on 1998 TU3 cells of 2, 3 and 4 trials, from coarse grids of 1,
// 2 or 4 times that, took about the same time, 6 and 8 more.
inline constexpr double kCoarseSamples = 60;
inline constexpr int32_t kLeastCoarseStep = 2;  // trials; below it every trial is scanned
// Trials per plotter unit below which every trial is scanned: the coarse points and the cells
// that the bound cannot leave out cost about as much as the trials they save on shorter grids.
inline constexpr double kLeastTrialsPerUnit = 480;

// The coarse step (trials of the grid between two coarse points) for the highest harmonic
// `harmonic` (H + s) on `grid`; 0 when every trial of the grid is scanned.
int32_t CoarseScanStep(const ScanGrid& grid, int harmonic);

// Whether the coarse-to-fine scan of `grid` at `step` saves trials: a probe of the coarse points
// of a few plotter units, the share of their cells whose bounds reach their unit's lowest or
// highest coarse value and the coarse points' own share. Where the bound is of little use (few
// or sparse measurements) every trial is scanned: the results are the same either way, this
// decides the time only.
bool CoarseScanPays(const ScanData& data, const ScanGrid& grid, int32_t step, int threads);

struct RefinedScan {
  ScanTracker tracker;       // the best, the minima list and, in window[2], the last trial
  std::string curve;         // the plot's curve of the trials (AddScanPlotTrial, FinishScanPlotTrials)
  int64_t coarseTrials = 0;  // trials of the coarse grid computed
  int64_t fineTrials = 0;    // trials of the grid computed (each once)
  int passes = 0;            // scans of cells (1 when the first choice of cells held)
};

// Called once the coarse grid is scanned, with the first trial and the best coarse point.
using CoarseProgress = void (*)(const ScanTrial& first, const ScanTrial& best);

// The scan of `grid` at the degree of `data`, coarse points every `step` trials (step > 0), on
// `threads` threads (0: every core); `progress` may be null.
RefinedScan RefineScan(const ScanData& data, const ScanGrid& grid, int32_t step, int threads,
                       CoarseProgress progress = nullptr);
