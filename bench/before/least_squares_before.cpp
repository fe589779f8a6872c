// The benchmark's "before": the solver that built the normal matrix element by element, as it
// was before the measurement-by-measurement sums; linked into bench_fit_run_before only, in
// place of palvenor/fit/least_squares.cpp.
// Weighted linear least squares: normal matrix, Gauss-Jordan inversion in place, solution.
#include "palvenor/fit/least_squares.h"

#include <cmath>

namespace {

using Matrix = double[kMaxCoefficients + 1][kMaxCoefficients + 1];

// Working storage of the solver, fixed in size; one per thread, since the period scan solves
// its ill-conditioned trials on the threads that compute them.
thread_local Matrix normal;
thread_local double rightSide[kMaxCoefficients + 1];
thread_local double diagonal[kMaxCoefficients + 1];  // before the inversion
thread_local bool used[kMaxCoefficients + 1];

// A pivot no larger than this share of its diagonal before the inversion is what rounding
// leaves of a column that depends exactly on the columns already eliminated: it counts as 0.
constexpr double kVanishingPivot = 1e-13;

}  // namespace

// N_ij = sum over k of partial_k[i] * weight_k * partial_k[j], both triangles, in store order;
// b_i likewise with the residual in place of partial_k[j].
static void BuildNormalEquations(const WorkRow* rows, int m, int n) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      double sum = 0;
      for (int k = 1; k <= m; ++k) {
        const WorkRow& row = rows[k];
        sum = static_cast<double>(sum + static_cast<long double>(row.partial[i]) * row.weight *
                                            row.partial[j]);
      }
      normal[i][j] = sum;
    }
    double sum = 0;
    for (int k = 1; k <= m; ++k) {
      const WorkRow& row = rows[k];
      sum = static_cast<double>(sum + static_cast<long double>(row.partial[i]) * row.weight *
                                          row.residual);
    }
    rightSide[i] = sum;
    diagonal[i] = normal[i][i];
    used[i] = false;
  }
}

// Among the unused indices, the one whose diagonal has the largest absolute value; the first of
// equal ones wins.
static int ChoosePivot(int n) {
  int choice = 0;
  for (int q = 1; q <= n; ++q) {
    if (used[q]) continue;
    if (choice == 0 || std::fabs(normal[q][q]) > std::fabs(normal[choice][choice])) choice = q;
  }
  return choice;
}

// Leaves unknown q out of the solve: its row and column of the inverse become 0.
static void DropUnknown(int q, int n) {
  for (int i = 1; i <= n; ++i) {
    normal[q][i] = 0;
    normal[i][q] = 0;
  }
}

// One Gauss-Jordan step on pivot q.
static void EliminateOn(int q, int n) {
  const double p = static_cast<double>(1.0L / normal[q][q]);
  normal[q][q] = p;
  for (int r = 1; r <= n; ++r) {
    if (r == q) continue;
    const double t = static_cast<double>(static_cast<long double>(normal[r][q]) * p);
    normal[r][q] = t;
    for (int c = 1; c <= n; ++c) {
      if (c == q) continue;
      normal[r][c] =
          static_cast<double>(normal[r][c] - static_cast<long double>(normal[q][c]) * t);
    }
  }
  for (int c = 1; c <= n; ++c) {
    if (c == q) continue;
    normal[q][c] = static_cast<double>(-static_cast<long double>(normal[q][c]) * p);
  }
}

void SolveNormalEquations(const WorkRow* rows, int m, int n, CoefficientTable& table,
                          CovarianceMatrix& covariance) {
  if (n <= 0) return;
  if (n > kMaxCoefficients) n = kMaxCoefficients;
  BuildNormalEquations(rows, m, n);
  for (int step = 1; step <= n; ++step) {
    const int q = ChoosePivot(n);
    used[q] = true;
    // A vanishing (or undefined) diagonal cannot serve as a divisor: the unknown is left out.
    if (!(std::fabs(normal[q][q]) > kVanishingPivot * std::fabs(diagonal[q]))) {
      DropUnknown(q, n);
      continue;
    }
    EliminateOn(q, n);
  }
  for (int i = 1; i <= n; ++i) {
    double x = 0;
    for (int j = 1; j <= n; ++j) {
      x = static_cast<double>(x + static_cast<long double>(normal[i][j]) * rightSide[j]);
      covariance.element[i][j] = normal[i][j];
    }
    table.entry[i].value = x;
    // The diagonal of the inverse is positive; rounding in a nearly singular system can leave it
    // a little below 0, which must not turn the error into a NaN.
    table.entry[i].error =
        static_cast<double>(std::sqrt(std::fabs(static_cast<long double>(normal[i][i]))));
  }
}

void SolveNormalEquations(int m, int n) {
  SolveNormalEquations(observationStore.workRow.data(), m, n, coefficientTable,
                       covarianceMatrix);
}
