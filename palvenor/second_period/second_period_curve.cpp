// What the second period's curve is: a smooth Fourier curve of low degree, or events (the bin
// means near a bright level, faint in a few bins), and its amplitude.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/least_squares.h"
#include "palvenor/second_period/second_period.h"

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr int kCurveSteps = 360;  // samples of a turn for the peak to peak

// Peak to peak of the weighted least-squares Fourier curve of kSecondFourierDegree at the period.
static double FourierPeakToPeak(const std::vector<ResidualPoint>& points, const SecondPeriodResult& r) {
  const int n = 1 + 2 * kSecondFourierDegree;
  std::vector<WorkRow> rows(points.size() + 1);
  for (size_t i = 0; i < points.size(); ++i) {
    WorkRow& row = rows[i + 1];
    const double phi = kTwoPi * (points[i].time - r.epoch) / r.period;
    row.partial[1] = 1;
    for (int h = 1; h <= kSecondFourierDegree; ++h) {
      row.partial[2 * h] = std::cos(h * phi);
      row.partial[2 * h + 1] = std::sin(h * phi);
    }
    row.residual = static_cast<float>(points[i].residual);
    row.weight = static_cast<float>(points[i].weight);
  }
  CoefficientTable table;
  const auto covariance = std::make_unique<CovarianceMatrix>();
  SolveNormalEquations(rows.data(), static_cast<int>(points.size()), n, table, *covariance);
  double low = 1e300, high = -1e300;
  for (int j = 0; j < kCurveSteps; ++j) {
    const double phi = kTwoPi * j / kCurveSteps;
    double v = 0;
    for (int h = 1; h <= kSecondFourierDegree; ++h) {
      v += table.entry[2 * h].value * std::cos(h * phi) + table.entry[2 * h + 1].value * std::sin(h * phi);
    }
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return high - low;
}

void DescribeSecondCurve(const std::vector<ResidualPoint>& points, SecondPeriodResult& result) {
  if (LooksLikeEvents(result.binMeans, kPhaseBins)) {
    std::vector<double> sorted(result.binMeans, result.binMeans + kPhaseBins);
    std::sort(sorted.begin(), sorted.end());
    result.kind = SecondKind::kEvents;
    result.amplitude = sorted.back() - sorted[sorted.size() / 2];
    return;
  }
  result.kind = SecondKind::kFourier;
  result.amplitude = FourierPeakToPeak(points, result);
}
