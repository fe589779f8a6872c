// Sine, cosine and direction angle on one path: the standard library's extended-precision
// routines, which give the values of the co-processor's own instructions within rounding.
//
// SinCos, called for every measurement and harmonic of every fit and of the scan's reference
// trials, gives the same values several times faster: it reduces the angle to [-pi/4, pi/4] by
// three parts of pi/2 (the first two subtractions exact), sums the Taylor series of sine and
// cosine in 80 bits, and keeps the result where its error bound, widened by the library's own,
// leaves a single 64-bit rounding; elsewhere (a few values in a hundred, and every angle beyond
// 2^28 or below 2^-30) the library's routines give the value.
//
// PolarAngle follows the arctangent of the slope by cases of the sign of y, with the quarter,
// half and three-quarter turns as 80-bit constants, so that the quadrant is fixed by y and x and
// no angle is negative.
#include "palvenor/astro/trigonometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

inline constexpr long double kQuarterTurn = 1.5707963267948966L;       // pi/2, 80-bit
inline constexpr long double kHalfTurn = 3.141592653589793L;           // pi, 80-bit
inline constexpr long double kThreeQuarterTurn = 4.71238898038469L;    // 3*pi/2, 80-bit
inline constexpr double kFullTurn = 6.283185307179586;                 // 2*pi rounded to 64 bits

double SinReal(double x) { return static_cast<double>(std::sin(static_cast<long double>(x))); }

double CosReal(double x) { return static_cast<double>(std::cos(static_cast<long double>(x))); }

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "80-bit extended precision");

// pi/2 as three parts: 32 significant bits, 32 more (a multiple of 2^-63), then 64 bits. For
// |n| < 2^28, n times each of the first two is exact in 80 bits.
constexpr long double kHalfPiHigh = 0xc90fdaa2p-31L;
constexpr long double kHalfPiMiddle = 0x2168c234p-63L;
constexpr long double kHalfPiLow = 0xc4c6628b80dc1cd1p-127L;
constexpr long double kTwoOverPi = 0xa2f9836e4e44152ap-64L;
constexpr long double kRoundingShift = 0x1.8p63L;
constexpr double kFastLimit = 0x1p28;    // larger angles go to the library
constexpr double kFastSmallest = 0x1p-30;  // so do smaller ones

// Taylor coefficients 1/k! with alternating signs: sine r^3 .. r^21, cosine r^2 .. r^22. On
// |r| <= 0.8 the first term left out is below 2^-80 of the value.
struct TaylorCoefficients {
  long double sine[10];
  long double cosine[11];
};

constexpr TaylorCoefficients MakeTaylorCoefficients() {
  TaylorCoefficients t{};
  long double term = 1;
  for (int k = 1; k <= 22; ++k) {
    term /= k;
    const long double signedTerm = (k / 2) % 2 == 1 ? -term : term;
    if (k >= 3 && k % 2 == 1) t.sine[(k - 3) / 2] = signedTerm;
    if (k >= 2 && k % 2 == 0) t.cosine[(k - 2) / 2] = signedTerm;
  }
  return t;
}

constexpr TaylorCoefficients kTaylor = MakeTaylorCoefficients();

// The 64-bit rounding of the 80-bit value y whose distance to the true value is at most
// `bound` beyond the series' own rounding (a few units in the last place of 80 bits), widened
// by the library's own error (a unit or two): false where the interval holds a rounding
// boundary, so that the library's value could round the other way.
bool RoundsAlone(long double y, long double bound, double& rounded) {
  const long double e = 0x1p-59L * std::fabs(y) + bound;
  const double low = static_cast<double>(y - e), high = static_cast<double>(y + e);
  if (low != high) return false;
  rounded = low;
  return true;
}

}  // namespace

void SinCos(double x, double& s, double& c) {
  const double magnitude = std::fabs(x);
  if (magnitude < kFastLimit && magnitude >= kFastSmallest) {
    // Adding 1.5 * 2^63 leaves the nearest integer in the significand; its low bits are the
    // quadrant.
    const long double shifted = x * kTwoOverPi + kRoundingShift;
    uint64_t significand = 0;
    std::memcpy(&significand, &shifted, sizeof significand);
    const long double n = shifted - kRoundingShift;
    // x - n (high + middle) is exact: both differences are multiples of 2^-63 below 1.
    const long double exact = (x - n * kHalfPiHigh) - n * kHalfPiMiddle;
    const long double r = exact - n * kHalfPiLow;
    const long double z = r * r;
    // Each series as its even and its odd powers of z, four short chains side by side.
    const long double w = z * z;
    const long double* a = kTaylor.sine;
    const long double* b = kTaylor.cosine;
    const long double sineEven = (((a[8] * w + a[6]) * w + a[4]) * w + a[2]) * w + a[0];
    const long double sineOdd = (((a[9] * w + a[7]) * w + a[5]) * w + a[3]) * w + a[1];
    const long double cosineEven =
        ((((b[10] * w + b[8]) * w + b[6]) * w + b[4]) * w + b[2]) * w + b[0];
    const long double cosineOdd = (((b[9] * w + b[7]) * w + b[5]) * w + b[3]) * w + b[1];
    const long double sineSum = sineEven + z * sineOdd;
    const long double cosineSum = cosineEven + z * cosineOdd;
    const long double sine = r + r * z * sineSum;
    const long double cosine = 1 + z * cosineSum;
    // The rounding of the third part and of the last subtraction, and the part of pi/2 left
    // out, move r by at most this; sine and cosine move by no more.
    const long double reduction = 0x1p-63L * std::fabs(r) + 0x1p-96L;
    long double sinX = sine, cosX = cosine;
    switch (static_cast<int>(significand & 3)) {
      case 1: sinX = cosine; cosX = -sine; break;
      case 2: sinX = -sine; cosX = -cosine; break;
      case 3: sinX = -cosine; cosX = sine; break;
      default: break;
    }
    if (!RoundsAlone(sinX, reduction, s)) s = SinReal(x);
    if (!RoundsAlone(cosX, reduction, c)) c = CosReal(x);
    return;
  }
  s = SinReal(x);
  c = CosReal(x);
}

double PolarAngle(double y, double x) {
  long double angle;
  if (y > 0) {
    angle = kQuarterTurn - std::atan(static_cast<long double>(x) / y);
  } else if (y < 0) {
    angle = kThreeQuarterTurn - std::atan(static_cast<long double>(x) / y);
  } else {
    angle = x >= 0 || std::isnan(x) ? 0.0L : kHalfTurn;
  }
  const double result = static_cast<double>(angle);
  // A direction just below the positive x axis rounds to a full turn: it is the angle 0.
  if (result >= kFullTurn) return 0;
  return result;
}
