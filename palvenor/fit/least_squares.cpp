// Weighted linear least squares: normal matrix, Gauss-Jordan inversion in place, solution.
#include "palvenor/fit/least_squares.h"

#include <cmath>

#include "palvenor/fit/dependent_unknown.h"

namespace {

using Matrix = double[kMaxCoefficients + 1][kMaxCoefficients + 1];

// Working storage of the solver, fixed in size; one per thread, since the period scan solves
// its ill-conditioned trials on the threads that compute them.
thread_local Matrix normal;
thread_local double rightSide[kMaxCoefficients + 1];
thread_local double diagonal[kMaxCoefficients + 1];  // before the inversion
thread_local bool used[kMaxCoefficients + 1];

}  // namespace

// The unknowns of one measurement that enter its terms of the sums: those whose partial is not
// 0, with their partials side by side and the products partial * weight formed once.
struct RowTerms {
  int count = 0;
  int index[kMaxCoefficients];
  double partial[kMaxCoefficients];
  long double scaled[kMaxCoefficients];
};

// A term with a partial of 0 is the product of 0 and finite factors, a signed 0, and adding it
// leaves a sum as it is (a sum that starts at +0 never becomes -0). A measurement with a factor
// that is not finite (0 times an infinite weight is undefined) keeps all its terms.
static void GatherRowTerms(const WorkRow& row, int n, RowTerms& terms) {
  bool finite = std::isfinite(row.weight) && std::isfinite(row.residual);
  for (int i = 1; i <= n; ++i) finite = finite && std::isfinite(row.partial[i]);
  int count = 0;
  for (int i = 1; i <= n; ++i) {
    const double p = row.partial[i];
    if (p == 0 && finite) continue;
    terms.index[count] = i;
    terms.partial[count] = p;
    terms.scaled[count] = static_cast<long double>(p) * row.weight;
    ++count;
  }
  terms.count = count;
}

// N_ij = sum over k of partial_k[i] * weight_k * partial_k[j], both triangles, in store order;
// b_i likewise with the residual in place of partial_k[j]. The measurements are taken one by
// one and each of their terms is added to its own element, so every element gets its terms in
// store order as a sum over k of its own would; the terms of 0 are left out.
static void BuildNormalEquations(const WorkRow* rows, int m, int n) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) normal[i][j] = 0;
    rightSide[i] = 0;
  }
  RowTerms terms;
  for (int k = 1; k <= m; ++k) {
    const WorkRow& row = rows[k];
    GatherRowTerms(row, n, terms);
    const long double residual = row.residual;
    for (int a = 0; a < terms.count; ++a) {
      const long double scaled = terms.scaled[a];
      double* line = normal[terms.index[a]];
      for (int b = 0; b < terms.count; ++b) {
        double& element = line[terms.index[b]];
        element = static_cast<double>(element + scaled * terms.partial[b]);
      }
      double& right = rightSide[terms.index[a]];
      right = static_cast<double>(right + scaled * residual);
    }
  }
  for (int i = 1; i <= n; ++i) {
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
    // A dependent unknown (a vanishing or undefined pivot) is left out.
    if (!IndependentPivot(normal[q][q], diagonal[q])) {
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
