// The run-wide results of the light-curve fit: the coefficient table, the covariance matrix of
// the last solve, the scatter of the fit and the period with which its last iteration folded
// the measurements.
//
// Entry numbers of the coefficient table, with Z packets and degree H (K = Z + 2H + 1):
//   1            zero point of packet 1 (mag)
//   2 .. Z       offset of packet p from packet 1 (mag)
//   Z + 2h - 1   cosine coefficient a_h of harmonic h (mag), for cos((h + s) phi)
//   Z + 2h       sine coefficient b_h of harmonic h (mag)
//   K            the period (days)
// s is 1 when the fundamental is left out (H0Z), else 0. Entries above K are not used.
// Arrays are numbered from 1 as the table is; element 0 is unused.
// One file defines the records (fit_records.cpp); ResetFitRecords() brings them back to the
// state at the start of a run, for the tests.
#pragma once

#include "palvenor/records/records.h"

// One coefficient: its value before the last solve, its value and its standard error.
struct CoefficientEntry {
  double previous = 0;
  double value = 0;
  double error = 0;
};

struct CoefficientTable {
  CoefficientEntry entry[kMaxCoefficients + 1];  // index 1..46
};

// The inverse of the normal matrix of the last solve; element[i][j], i, j = 1..46.
struct CovarianceMatrix {
  double element[kMaxCoefficients + 1][kMaxCoefficients + 1] = {};
};

extern CoefficientTable coefficientTable;
extern CovarianceMatrix covarianceMatrix;
extern double fitScatter;     // weighted root-mean-square residual of the fit, "f=" (mag)
extern double foldingPeriod;  // period of the last fit iteration (days)

// How the analysis of the object ended: whether the fit kept converged, and whether its period
// and curve are the object's result. Without a result nothing is reported or catalogued as a
// period.
struct FitOutcome {
  bool ran = false;        // a fit was run and kept
  bool converged = false;  // it ended with 16 converged iterations in a row
  bool hasResult = false;  // its period and curve are reported as the object's result (set
                           // after a sound fit; every other end of the analysis leaves it false)
  int degree = 0;          // the degree of the fit kept
};
extern FitOutcome fitOutcome;

// Entry numbers in the coefficient table for Z packets (1..15) and harmonic h (1..15).
inline int CosineEntry(int packets, int h) { return packets + 2 * h - 1; }
inline int SineEntry(int packets, int h) { return packets + 2 * h; }
inline int PeriodEntry(int packets, int degree) { return packets + 2 * degree + 1; }

// Brings the records above back to zero.
void ResetFitRecords();
