// The column check of the ALCDEF import: a block whose second column is the airmass (see
// alcdef_columns.h for the rules and their bounds).
#include "palvenor/formconv/alcdef_columns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "palvenor/astro/text.h"

AirmassCurveFit FitAirmassCurve(const std::vector<double>& times,
                                const std::vector<double>& airmass) {
  AirmassCurveFit fit;
  const std::size_t n = std::min(times.size(), airmass.size());
  if (n < 4) return fit;
  double mean = 0;
  for (std::size_t i = 0; i < n; ++i) mean += times[i] / static_cast<double>(n);
  // The basis 1, sin(theta), 1 - cos(theta) about the mean time spans the same curves as 1,
  // cos, sin, and stays well conditioned over a short block (about 1, theta, theta^2 / 2).
  // Each row is weighted by X^2: X^2 (1/X - m) is X - X^2 m, the residual in X to first order.
  std::array<std::vector<double>, 3> columns;
  std::vector<double> target(n);
  std::vector<double> angle(n);
  for (std::size_t i = 0; i < n; ++i) {
    angle[i] = 2 * std::numbers::pi * (times[i] - mean) / kSiderealDay;
    const double weight = airmass[i] * airmass[i];
    columns[0].push_back(weight);
    columns[1].push_back(weight * std::sin(angle[i]));
    columns[2].push_back(weight * (1 - std::cos(angle[i])));
    target[i] = weight / airmass[i];
  }
  // Modified Gram-Schmidt: columns = Q R, then R a = Q' target.
  double r[3][3] = {};
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < j; ++k) {
      double dot = 0;
      for (std::size_t i = 0; i < n; ++i) dot += columns[k][i] * columns[j][i];
      r[k][j] = dot;
      for (std::size_t i = 0; i < n; ++i) columns[j][i] -= dot * columns[k][i];
    }
    double norm = 0;
    for (std::size_t i = 0; i < n; ++i) norm += columns[j][i] * columns[j][i];
    norm = std::sqrt(norm);
    if (!(norm > 1e-12 * std::sqrt(static_cast<double>(n)))) return fit;  // times fix no curve
    r[j][j] = norm;
    for (std::size_t i = 0; i < n; ++i) columns[j][i] /= norm;
  }
  double a[3] = {};
  for (int j = 2; j >= 0; --j) {
    double value = 0;
    for (std::size_t i = 0; i < n; ++i) value += columns[j][i] * target[i];
    for (int k = j + 1; k < 3; ++k) value -= r[j][k] * a[k];
    a[j] = value / r[j][j];
  }
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double cosine = a[0] + a[1] * std::sin(angle[i]) + a[2] * (1 - std::cos(angle[i]));
    if (!(cosine > 0)) return fit;  // below the horizon
    const double residual = airmass[i] - 1 / cosine;
    squares += residual * residual;
  }
  fit.fitted = true;
  fit.scatter = std::sqrt(squares / static_cast<double>(n - 3));
  // a0 + a1 sin + a2 (1 - cos) = (a0 + a2) + a1 sin - a2 cos.
  fit.amplitude = std::hypot(a[1], a[2]);
  fit.transitCosine = a[0] + a[2] + fit.amplitude;
  return fit;
}

AlcdefColumnOrder BlockColumnOrder(const std::vector<std::vector<std::string>>& lines) {
  if (lines.size() < static_cast<std::size_t>(kAirmassLeastLines)) return AlcdefColumnOrder::kAsWritten;
  std::vector<double> times, airmass;
  for (const std::vector<std::string>& fields : lines) {
    if (fields.size() < 4) return AlcdefColumnOrder::kAsWritten;
    long double value[4] = {};
    for (int k = 0; k < 4; ++k) {
      if (!ReadNumberText(fields[static_cast<std::size_t>(k)], false, value[k]) ||
          !std::isfinite(static_cast<double>(value[k]))) {
        return AlcdefColumnOrder::kAsWritten;
      }
    }
    const double x = static_cast<double>(value[1]);
    const double error = static_cast<double>(value[3]);
    if (x < kLeastAirmass || x > kGreatestAirmass) return AlcdefColumnOrder::kAsWritten;
    if (!(error > 0) || error > kGreatestMovedError) return AlcdefColumnOrder::kAsWritten;
    times.push_back(static_cast<double>(value[0]));
    airmass.push_back(x);
  }
  const auto [least, most] = std::minmax_element(airmass.begin(), airmass.end());
  if (*most - *least < kAirmassLeastVariation) {
    return AlcdefColumnOrder::kAsWritten;
  }
  const AirmassCurveFit fit = FitAirmassCurve(times, airmass);
  const bool sky = fit.transitCosine <= 1 + kAirmassSkyTolerance &&
                   fit.amplitude <= 1 + kAirmassSkyTolerance;
  if (!fit.fitted || fit.scatter > kAirmassGreatestScatter || !sky) return AlcdefColumnOrder::kAsWritten;
  return AlcdefColumnOrder::kAirmassSecond;
}
