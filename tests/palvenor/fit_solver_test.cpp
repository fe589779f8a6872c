// Tests of the weighted least-squares solver: weighted mean, straight line, pivot order, a
// smaller system after a larger one, and a column of zero partials.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "palvenor/fit/least_squares.h"

namespace {

// One measurement in the short form the tests write by hand; RowsOf turns a list of them into the
// solver's rows. The array has four elements so that an initialiser such as {0, 1, x, 0} puts the
// partial of unknown i at index i.
struct Point {
  double partial[4];  // partials 1..3 (element 0 unused)
  float weight;
  float residual;
};

// Rows count from 1 like the unknowns: point k goes to row k + 1 and row 0 carries no measurement.
// Callers therefore pass the number of points as the measurement count, not rows.size(), which is
// one larger.
std::vector<WorkRow> RowsOf(const std::vector<Point>& points) {
  std::vector<WorkRow> rows(points.size() + 1);
  for (std::size_t k = 0; k < points.size(); ++k) {
    for (int i = 1; i <= 3; ++i) rows[k + 1].partial[i] = points[k].partial[i];
    rows[k + 1].weight = points[k].weight;
    rows[k + 1].residual = points[k].residual;
  }
  return rows;
}

TEST(FitSolver, WeightedMeanWithOneUnknown) {
  struct Case {
    std::vector<float> values, sigmas;
  } cases[] = {
      {{1.0f, 2.0f, 4.0f}, {0.1f, 0.2f, 0.4f}},
      {{-3.5f}, {0.05f}},
      {{10.0f, 10.5f, 11.0f, 9.0f}, {0.02f, 0.02f, 0.5f, 1.0f}},
  };
  for (const Case& c : cases) {
    std::vector<Point> points;
    long double sw = 0, swx = 0;
    for (std::size_t k = 0; k < c.values.size(); ++k) {
      // The weight is rounded to float here, and the reference sums use this same rounded value as
      // the solver's row. Summing unrounded weights instead would bring in float rounding far
      // above the 1e-12 tolerance.
      const float w = 1.0f / (c.sigmas[k] * c.sigmas[k]);
      points.push_back({{0, 1, 0, 0}, w, c.values[k]});
      sw += w;
      swx += static_cast<long double>(w) * c.values[k];
    }
    std::vector<WorkRow> rows = RowsOf(points);
    CoefficientTable table;
    CovarianceMatrix covariance;
    SolveNormalEquations(rows.data(), static_cast<int>(points.size()), 1, table, covariance);
    SCOPED_TRACE(c.values.size());
    EXPECT_NEAR(table.entry[1].value, static_cast<double>(swx / sw), 1e-12);
    EXPECT_NEAR(table.entry[1].error, static_cast<double>(1 / std::sqrt(sw)), 1e-14);
    EXPECT_NEAR(covariance.element[1][1], static_cast<double>(1 / sw), 1e-14);
  }
}

TEST(FitSolver, WeightedStraightLineMatchesTextbookFormulas) {
  // y = a + b x over three points with weights w = 1/sigma^2.
  const double x[3] = {0.5, 1.5, 4.0};
  // These y, w and x values are exact in binary, so storing y and w as floats loses nothing.
  const float y[3] = {1.25f, 2.0f, 3.5f};
  const float w[3] = {4.0f, 1.0f, 0.25f};
  std::vector<Point> points;
  long double s = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (int k = 0; k < 3; ++k) {
    points.push_back({{0, 1, x[k], 0}, w[k], y[k]});
    s += w[k];
    sx += w[k] * x[k];
    sxx += w[k] * x[k] * x[k];
    sy += w[k] * static_cast<long double>(y[k]);
    sxy += w[k] * x[k] * static_cast<long double>(y[k]);
  }
  // Determinant of the normal matrix [[s, sx], [sx, sxx]], here 5.25 * 7.25 - 4.5 * 4.5 = 17.8125;
  // it gives a = 0.9316 and b = 0.6632. The expected covariance is the plain inverse of that
  // matrix, not scaled by the scatter of the residuals.
  const long double delta = s * sxx - sx * sx;
  std::vector<WorkRow> rows = RowsOf(points);
  CoefficientTable table;
  CovarianceMatrix covariance;
  SolveNormalEquations(rows.data(), 3, 2, table, covariance);
  EXPECT_NEAR(table.entry[1].value, static_cast<double>((sxx * sy - sx * sxy) / delta), 1e-12);
  EXPECT_NEAR(table.entry[2].value, static_cast<double>((s * sxy - sx * sy) / delta), 1e-12);
  EXPECT_NEAR(covariance.element[1][1], static_cast<double>(sxx / delta), 1e-12);
  EXPECT_NEAR(covariance.element[2][2], static_cast<double>(s / delta), 1e-12);
  EXPECT_NEAR(covariance.element[1][2], static_cast<double>(-sx / delta), 1e-12);
  // Both off-diagonal elements are checked because the solver has to fill the whole symmetric
  // matrix, not one triangle.
  EXPECT_NEAR(covariance.element[2][1], static_cast<double>(-sx / delta), 1e-12);
  EXPECT_NEAR(table.entry[2].error, static_cast<double>(std::sqrt(s / delta)), 1e-12);
}

TEST(FitSolver, EqualDiagonalsGiveTheSameSolutionInEitherOrder) {
  // The normal matrix has equal diagonals: [[2, 1], [1, 2]]; swapping the unknowns swaps the
  // solution exactly, whichever pivot comes first.
  const std::vector<Point> points = {
      {{0, 1, 1, 0}, 1.0f, 3.0f}, {{0, 1, 0, 0}, 1.0f, 1.0f}, {{0, 0, 1, 0}, 1.0f, 2.0f}};
  // The same measurements in the same order, with partials 1 and 2 exchanged in each row, so only
  // the numbering of the unknowns differs.
  const std::vector<Point> swapped = {
      {{0, 1, 1, 0}, 1.0f, 3.0f}, {{0, 0, 1, 0}, 1.0f, 1.0f}, {{0, 1, 0, 0}, 1.0f, 2.0f}};
  std::vector<WorkRow> rows = RowsOf(points), rowsSwapped = RowsOf(swapped);
  CoefficientTable a, b;
  CovarianceMatrix ca, cb;
  SolveNormalEquations(rows.data(), 3, 2, a, ca);
  SolveNormalEquations(rowsSwapped.data(), 3, 2, b, cb);
  // Inverse of [[2,1],[1,2]] is [[2,-1],[-1,2]]/3; b = (4, 5): x = (1, 2).
  EXPECT_NEAR(a.entry[1].value, 1.0, 1e-15);
  EXPECT_NEAR(a.entry[2].value, 2.0, 1e-15);
  // EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place.
  EXPECT_DOUBLE_EQ(a.entry[1].value, b.entry[2].value);
  EXPECT_DOUBLE_EQ(a.entry[2].value, b.entry[1].value);
  EXPECT_NEAR(ca.element[1][2], -1.0 / 3, 1e-15);
  EXPECT_DOUBLE_EQ(ca.element[1][1], cb.element[2][2]);
}

TEST(FitSolver, SmallerSystemAfterLargerLeavesTheRestUntouched) {
  const std::vector<Point> points = {{{0, 1, 0.0, 1.0}, 1.0f, 1.0f},
                                     {{0, 1, 1.0, -1.0}, 2.0f, 2.0f},
                                     {{0, 1, 2.0, 0.5}, 1.0f, 2.5f},
                                     {{0, 1, 3.0, 2.0}, 0.5f, 4.0f}};
  std::vector<WorkRow> rows = RowsOf(points);
  CoefficientTable table;
  CovarianceMatrix covariance;
  // Set before the first solve, which includes unknown 3, so the check at the end shows that
  // neither call writes this field.
  table.entry[3].previous = 7.0;
  SolveNormalEquations(rows.data(), 4, 3, table, covariance);
  // Copies taken between the two calls. The second solve has n = 2 and shares the table and
  // matrix, so entries with index 3 must keep these values exactly; hence EXPECT_EQ without a
  // tolerance.
  const CoefficientEntry third = table.entry[3];
  const double c13 = covariance.element[1][3], c31 = covariance.element[3][1],
               c33 = covariance.element[3][3];
  SolveNormalEquations(rows.data(), 4, 2, table, covariance);
  EXPECT_EQ(table.entry[3].value, third.value);
  EXPECT_EQ(table.entry[3].error, third.error);
  EXPECT_EQ(table.entry[3].previous, 7.0);
  EXPECT_EQ(covariance.element[1][3], c13);
  EXPECT_EQ(covariance.element[3][1], c31);
  EXPECT_EQ(covariance.element[3][3], c33);
  EXPECT_NE(covariance.element[1][1], 0.0);
}

TEST(FitSolver, ZeroColumnIsLeftOutAndTheRestSolved) {
  // Unknown 2 has zero partials everywhere (as the harmonics of excluded points have).
  const std::vector<Point> points = {{{0, 1, 0, 0.0}, 1.0f, 1.0f},
                                     {{0, 1, 0, 1.0}, 1.0f, 3.0f},
                                     {{0, 1, 0, 2.0}, 1.0f, 5.0f}};
  std::vector<WorkRow> rows = RowsOf(points);
  CoefficientTable table;
  CovarianceMatrix covariance;
  // Filled with a value no correct result has, so the zeros expected below for unknown 2 must have
  // been written by the solver.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) covariance.element[i][j] = 99;
  SolveNormalEquations(rows.data(), 3, 3, table, covariance);
  EXPECT_NEAR(table.entry[1].value, 1.0, 1e-14);  // y = 1 + 2 x
  EXPECT_NEAR(table.entry[3].value, 2.0, 1e-14);
  EXPECT_EQ(table.entry[2].value, 0.0);
  EXPECT_EQ(table.entry[2].error, 0.0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(covariance.element[2][i], 0.0);
    EXPECT_EQ(covariance.element[i][2], 0.0);
    // Unknown 2 has a zero diagonal in the normal matrix; dividing by it as a pivot would spread
    // infinities or NaNs into the other elements.
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(std::isfinite(covariance.element[i][j]));
  }
  // All partials zero: nothing is solved, everything stays finite and zero.
  for (WorkRow& row : rows) row.partial[1] = row.partial[3] = 0;
  // The table still holds the solution 1 and 2 of the first call, so the zeros checked next also
  // show that old results are cleared when no unknown can be solved.
  SolveNormalEquations(rows.data(), 3, 3, table, covariance);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(table.entry[i].value, 0.0);
    EXPECT_EQ(table.entry[i].error, 0.0);
  }
}

}  // namespace

namespace {

TEST(FitSolver, DependentColumnIsLeftOut) {
  // Column 2 equals 0.3 times column 1 (as a harmonic does when every measurement has the same
  // phase): it is left out and the outputs stay finite.
  std::vector<WorkRow> rows(5);
  const float values[] = {1.0f, 1.5f, 0.5f, 2.0f};
  for (int k = 1; k <= 4; ++k) {
    rows[k].partial[1] = 1;
    rows[k].partial[2] = 0.3;
    rows[k].weight = static_cast<float>(k);
    rows[k].residual = values[k - 1];
  }
  CoefficientTable table;
  CovarianceMatrix covariance;
  SolveNormalEquations(rows.data(), 4, 2, table, covariance);
  // With unknown 2 out, this is again the weighted mean, 13.5 / 10 = 1.35, and the variance
  // checked below is 1/10, as if the second column did not exist.
  EXPECT_NEAR(table.entry[1].value, (1.0 + 3.0 + 1.5 + 8.0) / 10.0, 1e-14);
  EXPECT_EQ(table.entry[2].value, 0.0);
  EXPECT_EQ(table.entry[2].error, 0.0);
  EXPECT_EQ(covariance.element[1][2], 0.0);
  EXPECT_NEAR(covariance.element[1][1], 0.1, 1e-15);
}

}  // namespace
