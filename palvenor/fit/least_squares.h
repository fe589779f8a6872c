// Weighted linear least squares over the work rows of the observation store.
//
// The normal matrix of the weighted problem is built from the partial derivatives of the work
// rows and inverted in place by Gauss-Jordan elimination with the largest remaining diagonal as
// pivot (the first of equal ones) and no row exchanges. Products and sums are formed in 80-bit
// extended precision; every stored quantity is rounded to a 64-bit real. The working matrix is a
// fixed 46 x 46 array: nothing is allocated per call.
//
// An unknown whose remaining diagonal is not positive when it is chosen as pivot (its column of
// partials is 0 for every measurement), or no more than kDependentPivot of its diagonal before
// the inversion (its column depends exactly on the unknowns already eliminated, up to rounding:
// dependent_unknown.h), is left out of the solve: its correction, its error and its row and
// column of the inverse are 0, and the other unknowns are solved as without it. The outputs are
// therefore always finite.
#pragma once

#include "palvenor/fit/fit_records.h"
#include "palvenor/records/records.h"

// Solves the weighted least-squares problem of the work rows 1..m for n unknowns.
//   rows   work rows, index 1..m: partial[1..n], weight and residual
//   m      number of measurements (1..768)
//   n      number of unknowns (0..46)
// Returned in table.entry[j].value the correction x_j and in .error its standard error
// sqrt(C_jj), j = 1..n, and in covariance C_ij, i, j = 1..n, the inverse of the normal matrix.
// Entries and elements beyond n keep what they held; the previous fields are not touched.
void SolveNormalEquations(const WorkRow* rows, int m, int n, CoefficientTable& table,
                          CovarianceMatrix& covariance);

// The same on the run-wide store, coefficient table and covariance matrix.
void SolveNormalEquations(int m, int n);
