// Sine, cosine and direction angle on one path: the standard library's extended-precision
// routines, which give the values of the co-processor's own instructions within rounding.
//
// PolarAngle follows the arctangent of the slope by cases of the sign of y, with the quarter,
// half and three-quarter turns as 80-bit constants, so that the quadrant is fixed by y and x and
// no angle is negative.
#include "palvenor/astro/trigonometry.h"

#include <cmath>

inline constexpr long double kQuarterTurn = 1.5707963267948966L;       // pi/2, 80-bit
inline constexpr long double kHalfTurn = 3.141592653589793L;           // pi, 80-bit
inline constexpr long double kThreeQuarterTurn = 4.71238898038469L;    // 3*pi/2, 80-bit
inline constexpr double kFullTurn = 6.283185307179586;                 // 2*pi rounded to 64 bits

double SinReal(double x) { return static_cast<double>(std::sin(static_cast<long double>(x))); }

double CosReal(double x) { return static_cast<double>(std::cos(static_cast<long double>(x))); }

void SinCos(double x, double& s, double& c) {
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
