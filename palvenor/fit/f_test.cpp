// F-test probabilities from Boost.Math's F distribution.
#include "palvenor/fit/f_test.h"

#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>

double FUpperTail(double ratio, double d1, double d2) {
  if (!(d1 > 0) || !(d2 > 0) || !std::isfinite(d1) || !std::isfinite(d2)) return 1;
  // The negated comparison also sends a NaN ratio to 1.
  if (!(ratio > 0)) return 1;
  if (std::isinf(ratio)) return 0;
  const boost::math::fisher_f distribution(d1, d2);
  // The complement gives the upper tail directly; 1 - cdf would round very small probabilities
  // away.
  return boost::math::cdf(boost::math::complement(distribution, ratio));
}

double NestedFTestProbability(double smallSum, int smallUnknowns, double largeSum,
                              int largeUnknowns, int measurements) {
  const int extra = largeUnknowns - smallUnknowns;
  const int freedom = measurements - largeUnknowns;
  if (extra <= 0 || freedom <= 0 || !(largeSum >= 0) || !std::isfinite(smallSum)) return 1;
  if (!(smallSum > largeSum)) return 1;
  if (largeSum == 0) return 0;
  // Sums 12 and 10 with 5 and 7 unknowns on 27 measurements give (2 / 2) / (10 / 20) = 2, with 2
  // and 20 degrees of freedom.
  const double ratio = ((smallSum - largeSum) / extra) / (largeSum / freedom);
  return FUpperTail(ratio, extra, freedom);
}
