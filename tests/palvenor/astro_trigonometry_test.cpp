// Sine, cosine and the quadrants of the direction angle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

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

// SinCos takes its own series wherever it can prove the 64-bit rounding: every value must be the
// library's, bit for bit, over the angles the fit and the scan give it (up to six harmonics of
// nine years of measurements at periods from 0.02 to 3 days), over every magnitude, next to the
// multiples of pi/4 and pi/2 where the reduction cancels most digits, and at the limits where
// the library takes over.
TEST(SinCos, EveryValueIsTheLibrarysBitForBit) {
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> unit(0, 1);
  long mismatches = 0;
  const auto check = [&mismatches](double x) {
    double s = 7, c = 7;
    SinCos(x, s, c);
    const double librarySine = SinReal(x), libraryCosine = CosReal(x);
    // Bit for bit: the same sign of zero and the same NaN.
    if (std::memcmp(&s, &librarySine, sizeof s) != 0 ||
        std::memcmp(&c, &libraryCosine, sizeof c) != 0) {
      if (++mismatches <= 5) ADD_FAILURE() << std::hexfloat << "x = " << x << " sin " << s
                                            << " / " << librarySine << " cos " << c << " / "
                                            << libraryCosine;
    }
  };
  for (int i = 0; i < 100000; ++i) {
    const int exponent = static_cast<int>(-36 + 68 * unit(random));
    const double magnitude = std::ldexp(1 + unit(random), exponent);
    check(random() & 1 ? -magnitude : magnitude);
    const double multiple = static_cast<double>(random() % 2000000) * (kPi / 4);
    check(std::nextafter(multiple, random() & 1 ? 1e300 : -1e300));
    check(multiple);
    const long double omega = 2 * kPi / (0.02 + 3 * unit(random));
    const double phi = static_cast<double>(3300 * unit(random) * omega);
    const int harmonic = 1 + static_cast<int>(random() % 6);
    check(static_cast<double>(harmonic * static_cast<long double>(phi)));
  }
  const double limits[] = {0.0, -0.0, 1e-300, -1e-310, 4.9e-324, 0x1p-30, -0x1p-30,
                           std::nextafter(0x1p-30, 0.0), 0x1p28, std::nextafter(0x1p28, 0.0),
                           -0x1p28, 1e22, kPi / 4, kPi / 2, kPi, 3 * kPi / 2,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double x : limits) check(x);
  EXPECT_EQ(mismatches, 0);
}
