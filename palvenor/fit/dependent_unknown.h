// The one rule by which every solver of normal equations (the fit's Gauss-Jordan inversion, the
// Cholesky factor of the scan's fast path, the elimination of the held-out prediction) tells an
// unknown it solves from one that depends on the others.
//
// Eliminating the unknowns in turn leaves each one its pivot: its diagonal less what the unknowns
// eliminated before it already explain. An unknown whose column of partials is 0 for every
// measurement, or depends exactly on the columns eliminated before it, keeps a pivot of 0 up to
// rounding: a few units in the last place of its diagonal for each unknown, below 1e-14 of it
// for the 46 unknowns of the fit in 64-bit reals. An unknown whose pivot is not positive, or is
// no more than a share of its diagonal before the elimination, is left out of the solve: its
// value and its row and column of the inverse or the factor are 0, and the other unknowns are
// solved as without it, so that the results stay finite.
#pragma once

// The share for the fit and the scan: well above what rounding leaves in 64-bit reals, so that
// the fast path of the scan and its reference (the fit's solver) keep the same unknowns, and
// low enough to keep every unknown that the measurements determine.
inline constexpr double kDependentPivot = 1e-13;

// The share for the fits of the held-out prediction (80-bit sums): a fold is predicted by the
// fit of the other folds, and an unknown that they determine to no more than this share of its
// diagonal (a zero point or a night's slope that the remaining measurements barely reach, a
// harmonic of an apparition that they hardly cover) takes a value the left-out fold does not
// bear out: it is left out of that fit, as a dependent one is.
inline constexpr long double kHeldOutDependentPivot = 1e-12L;

// True when an unknown is solved: its remaining pivot is positive and more than `share` of its
// diagonal before the elimination. False for a NaN.
template <typename Real>
constexpr bool IndependentPivot(Real pivot, Real diagonal,
                                Real share = static_cast<Real>(kDependentPivot)) {
  return pivot > share * diagonal && pivot > 0;
}
