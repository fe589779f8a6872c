// Wilcoxon's signed-rank test of paired differences, for the comparison of two models fold by
// fold: the one-sided probability that the statistic reaches its value when both models predict
// alike (each difference as likely positive as negative).
//
// Zero differences are dropped; equal sizes share their mean rank. Up to kExactRankFolds
// differences the probability is exact: the distribution of the sum of the positive ranks over
// the 2^n signs, counted by a small dynamic programme on the doubled ranks (the mean ranks of
// ties are halves), so that ties are exact too. Beyond, the normal approximation with the
// variance corrected for ties (sum of t^3 - t over the groups of t equal sizes, over 48) and a
// continuity correction of half a step.
#pragma once

#include <vector>

inline constexpr int kExactRankFolds = 60;

struct SignedRankTest {
  int count = 0;           // non-zero differences
  double statistic = 0;    // sum of the ranks of the positive differences less n(n+1)/4
  double z = 0;            // the statistic over its (tie-corrected) standard error
  double probability = 1;  // one-sided: that the positive ranks sum to this much or more by chance
};

// The test of `differences` (positive: the first model better).
SignedRankTest SignedRank(const std::vector<double>& differences);
