// The gain of two dips half a turn apart on a fold of the residuals: every start and width of
// the boxes, each night's depth predicted by the other nights (leave one night out), the signed
// roots of the nights' gains added.
#include "palvenor/second_period/second_period_events.h"

#include <algorithm>
#include <cmath>

void FoldPhases(const std::vector<ResidualPoint>& points, double epoch, double frequency, PhaseFold& fold) {
  int nights = 0;
  for (const ResidualPoint& point : points) nights = std::max(nights, point.night + 1);
  const bool keepWeights = fold.nights == nights && fold.nightWeight.size() == static_cast<size_t>(nights);
  fold.nights = nights;
  fold.w.assign(static_cast<size_t>(nights) * kFineBins, 0.0);
  fold.s.assign(fold.w.size(), 0.0);
  if (!keepWeights) fold.nightWeight.assign(nights, 0.0);
  for (const ResidualPoint& point : points) {
    double phase = (point.time - epoch) * frequency;
    phase -= std::floor(phase);
    const int k = std::min(static_cast<int>(phase * kFineBins), kFineBins - 1);
    fold.w[point.night * kFineBins + k] += point.weight;
    fold.s[point.night * kFineBins + k] += point.weight * point.residual;
    if (!keepWeights) fold.nightWeight[point.night] += point.weight;
  }
}

namespace {

// One night's sums in one box: weight inside, weighted residual inside, and the weight the box
// keeps once the night's offset is free (W - W^2 / night weight).
struct BoxSums {
  double s = 0, t = 0;
};

}  // namespace

double EventsGain(const PhaseFold& fold, EventsFit* fit) {
  constexpr int kHalf = kFineBins / 2;
  const int nights = fold.nights;
  // Prefix sums of each night over two turns, so that a box across phase 0 is one difference.
  std::vector<double> pw(static_cast<size_t>(nights) * (2 * kFineBins + 1), 0.0), ps(pw.size(), 0.0);
  for (int n = 0; n < nights; ++n) {
    double* w = &pw[static_cast<size_t>(n) * (2 * kFineBins + 1)];
    double* s = &ps[static_cast<size_t>(n) * (2 * kFineBins + 1)];
    for (int k = 0; k < 2 * kFineBins; ++k) {
      w[k + 1] = w[k] + fold.w[n * kFineBins + k % kFineBins];
      s[k + 1] = s[k] + fold.s[n * kFineBins + k % kFineBins];
    }
  }
  std::vector<BoxSums> box(static_cast<size_t>(nights) * 2);
  double best = -1e300;
  for (const int width : kEventWidths) {
    for (int start = 0; start < kHalf; ++start) {
      double totalS[2] = {0, 0}, totalT[2] = {0, 0};
      for (int n = 0; n < nights; ++n) {
        const double* w = &pw[static_cast<size_t>(n) * (2 * kFineBins + 1)];
        const double* s = &ps[static_cast<size_t>(n) * (2 * kFineBins + 1)];
        const double nightW = fold.nightWeight[n];
        for (int e = 0; e < 2; ++e) {
          const int a = start + e * kHalf;
          const double inW = w[a + width] - w[a];
          BoxSums& b = box[2 * n + e];
          b.s = s[a + width] - s[a];
          b.t = nightW > 0 ? inW - inW * inW / nightW : 0;
          totalS[e] += b.s;
          totalT[e] += b.t;
        }
      }
      double gain = 0;
      int predicted = 0;
      for (int n = 0; n < nights; ++n) {
        double g = 0;
        bool seen = false;
        for (int e = 0; e < 2; ++e) {
          const BoxSums& b = box[2 * n + e];
          if (!(b.t > 0)) continue;
          const double otherT = totalT[e] - b.t;
          if (!(otherT > 0)) continue;
          const double depth = std::max((totalS[e] - b.s) / otherT, 0.0);
          g += 2 * depth * b.s - depth * depth * b.t;
          seen = seen || depth > 0;
        }
        if (!seen) continue;
        gain += g >= 0 ? std::sqrt(g) : -std::sqrt(-g);
        predicted += g > 0;
      }
      if (gain > best) {
        best = gain;
        if (fit) {
          fit->gain = gain;
          fit->start = start;
          fit->width = width;
          for (int e = 0; e < 2; ++e) fit->depth[e] = totalT[e] > 0 ? std::max(totalS[e] / totalT[e], 0.0) : 0;
          fit->nightsPredicted = predicted;
        }
      }
    }
  }
  return best;
}
