// Wilcoxon's signed-rank test: exact for small numbers, normal with the tie correction beyond.
#include "palvenor/judgement/held_out_prediction_ranks.h"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/normal.hpp>

SignedRankTest SignedRank(const std::vector<double>& differences) {
  SignedRankTest test;
  std::vector<double> d;
  for (double x : differences) {
    if (x != 0 && std::isfinite(x)) d.push_back(x);
  }
  const int n = static_cast<int>(d.size());
  test.count = n;
  if (n == 0) return test;
  std::sort(d.begin(), d.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  // Doubled mean ranks (integers), and the tie correction.
  std::vector<int> doubled(static_cast<std::size_t>(n));
  long double ties = 0;
  long long positive = 0;  // doubled sum of the positive ranks
  for (int i = 0; i < n;) {
    int j = i;
    while (j + 1 < n && std::fabs(d[j + 1]) == std::fabs(d[i])) ++j;
    const int rank2 = i + j + 2;  // 2 x ((i + 1 + j + 1) / 2)
    const long double t = j - i + 1;
    ties += t * t * t - t;
    for (int k = i; k <= j; ++k) {
      doubled[k] = rank2;
      if (d[k] > 0) positive += rank2;
    }
    i = j + 1;
  }
  const long double nn = n;
  const long double mean2 = nn * (nn + 1) / 2;  // doubled mean of the positive sum
  const long double variance = nn * (nn + 1) * (2 * nn + 1) / 24 - ties / 48;
  test.statistic = static_cast<double>((positive - mean2) / 2);
  test.z = variance > 0 ? static_cast<double>((positive - mean2) / 2 / std::sqrt(variance)) : 0;
  if (n <= kExactRankFolds) {
    // count[s]: the number of sign choices whose doubled positive sum is s.
    long long total = 0;
    for (int r : doubled) total += r;
    std::vector<double> count(static_cast<std::size_t>(total) + 1, 0.0);
    count[0] = 1;
    long long reach = 0;
    for (int r : doubled) {
      for (long long s = reach; s >= 0; --s) {
        if (count[s] != 0) count[s + r] += count[s];
      }
      reach += r;
    }
    long double tail = 0, all = 0;
    for (long long s = 0; s <= total; ++s) {
      all += count[s];
      if (s >= positive) tail += count[s];
    }
    test.probability = static_cast<double>(tail / all);
    return test;
  }
  if (!(variance > 0)) return test;
  // The continuity correction: half a rank.
  const long double corrected = ((positive - mean2) / 2 - 0.5L) / std::sqrt(variance);
  const boost::math::normal_distribution<double> normal;
  test.probability = boost::math::cdf(boost::math::complement(normal, static_cast<double>(corrected)));
  return test;
}
