// The F-test probabilities against published critical values of the F distribution.
#include <gtest/gtest.h>

#include "palvenor/fit/f_test.h"

TEST(FTest, UpperTailAtPublishedCriticalValues) {
  struct Case {
    double d1, d2, critical, probability;
  };
  // Critical values F(p; d1, d2) of the usual tables (four figures).
  const Case cases[] = {
      {1, 10, 4.9646, 0.05}, {5, 20, 4.1027, 0.01}, {10, 10, 2.9782, 0.05},
      {2, 100, 3.0873, 0.05}, {10, 10, 4.8491, 0.01}, {3, 30, 7.0545, 0.001},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(FUpperTail(c.critical, c.d1, c.d2), c.probability, c.probability * 2e-3)
        << c.d1 << " " << c.d2;
  }
  EXPECT_NEAR(FUpperTail(1.0, 50, 50), 0.5, 1e-12);  // equal scatters: even odds
}

TEST(FTest, NoTestWithoutDegreesOfFreedom) {
  EXPECT_EQ(FUpperTail(3.0, 0, 10), 1);
  EXPECT_EQ(FUpperTail(3.0, 5, -1), 1);
  EXPECT_EQ(FUpperTail(0.0, 5, 10), 1);
  EXPECT_EQ(FUpperTail(-2.0, 5, 10), 1);
  EXPECT_EQ(NestedFTestProbability(10, 5, 12, 7, 100), 1);  // no drop
  EXPECT_EQ(NestedFTestProbability(10, 5, 8, 7, 7), 1);     // no residual freedom
  EXPECT_EQ(NestedFTestProbability(10, 7, 8, 7, 100), 1);   // no extra unknowns
}

TEST(FTest, NestedTestOfExtraHarmonics) {
  // A drop from 120 to 100 for 2 extra unknowns on 100 - 10 degrees of freedom: F = 9.
  EXPECT_NEAR(NestedFTestProbability(120, 8, 100, 10, 100), FUpperTail(9.0, 2, 90), 1e-15);
  EXPECT_LT(NestedFTestProbability(120, 8, 100, 10, 100), 0.001);
  EXPECT_GT(NestedFTestProbability(100.5, 8, 100, 10, 100), 0.5);
}
