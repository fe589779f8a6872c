// Sine, cosine and the quadrants of the direction angle.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "palvenor/astro/trigonometry.h"

static constexpr double kPi = std::numbers::pi;

TEST(PolarAngle, Quadrants) {
  struct Case { double y, x, angle; };
  const Case cases[] = {
      {0, 1, 0},                    // positive x axis: exactly 0
      {1, 0, kPi / 2},
      {0, -1, kPi},
      {-1, 0, 3 * kPi / 2},
      {1, 1, kPi / 4},
      {1, -1, 3 * kPi / 4},
      {-1, -1, 5 * kPi / 4},
      {-1, 1, 7 * kPi / 4},         // never a negative angle
      {0, 0, 0},                    // the origin
      {-0.0, 1, 0},                 // negative zero is on the axis
      {0, -0.0, 0},
      {-0.0, -1, kPi},
      {std::sqrt(3.0), 1, kPi / 3},
      {-0.5, -std::sqrt(3.0) / 2, 7 * kPi / 6},
      {1e-300, -1, kPi},            // just above the negative x axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y=" << c.y << " x=" << c.x);
    EXPECT_NEAR(PolarAngle(c.y, c.x), c.angle, 4e-16 * (1 + c.angle));
  }
}

TEST(PolarAngle, AxisValuesAreTheTurnConstants) {
  EXPECT_EQ(PolarAngle(0, 5), 0.0);
  EXPECT_EQ(PolarAngle(2, 0), 1.5707963267948966);
  EXPECT_EQ(PolarAngle(0, -3), 3.141592653589793);
  EXPECT_EQ(PolarAngle(-7, 0), 4.71238898038469);
}

TEST(PolarAngle, AlwaysInTheHalfOpenCircle) {
  // Points just below the positive x axis would round to a full turn.
  const double tiny[] = {-1e-300, -1e-20, -1e-17, -1e-16, -1e-15};
  for (double y : tiny) {
    SCOPED_TRACE(y);
    const double a = PolarAngle(y, 1);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 2 * kPi);
  }
  for (int k = 0; k < 720; ++k) {
    const double t = k * kPi / 360;
    const double a = PolarAngle(std::sin(t), std::cos(t));
    SCOPED_TRACE(k);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 2 * kPi);
    // Same direction as the point it came from.
    EXPECT_NEAR(std::cos(a), std::cos(t), 1e-14);
    EXPECT_NEAR(std::sin(a), std::sin(t), 1e-14);
  }
}

TEST(SinCos, SameValuesAsSinRealAndCosReal) {
  const double arguments[] = {0, 1e-10, 0.5, 1, kPi / 6, kPi / 2, kPi, 3.7, -2.25, 100.0,
                              628.3075691077784, -1e5};
  for (double x : arguments) {
    SCOPED_TRACE(x);
    double s = 7, c = 7;
    SinCos(x, s, c);
    EXPECT_EQ(s, SinReal(x));
    EXPECT_EQ(c, CosReal(x));
    EXPECT_NEAR(s, std::sin(x), 2.3e-16 * (1 + std::fabs(x) * 1e-10));
    EXPECT_NEAR(c, std::cos(x), 2.3e-16 * (1 + std::fabs(x) * 1e-10));
  }
  EXPECT_EQ(SinReal(0), 0.0);
  EXPECT_EQ(CosReal(0), 1.0);
  EXPECT_EQ(SinReal(kPi / 2), 1.0);
  EXPECT_EQ(CosReal(kPi), -1.0);
}
