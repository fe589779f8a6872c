// The F-test of two least-squares fits, on the F distribution of Boost.Math.
//
// Two uses in the program: whether a trial period fits the measurements as well as the chosen
// one (the ratio of their squared scatters, each with the degrees of freedom of the search), and
// whether the extra harmonics of a higher degree are significant (the nested test of the drop in
// the sum of squares against the residual of the larger model).
#pragma once

// P(F >= ratio) for F distributed with (d1, d2) degrees of freedom: 1 for a ratio of 0 or less,
// and for degrees of freedom that are not positive (no test can be made: nothing is excluded).
double FUpperTail(double ratio, double d1, double d2);

// The nested test: sums of squares `smallSum` of the model with `smallUnknowns` and `largeSum`
// of the model with `largeUnknowns` (more), both on `measurements`; the probability that the
// drop in the sum is as large by chance. 1 when the test cannot be made.
double NestedFTestProbability(double smallSum, int smallUnknowns, double largeSum,
                              int largeUnknowns, int measurements);
