// Sign, minimum, maximum, integer and fractional parts.
#include "palvenor/astro/numbers.h"

#include <cmath>

// Stateless helpers built on strict comparisons, so a NaN makes Sign return 0, MinReal and MaxReal
// return a, and LowerTo and RaiseTo leave v alone.
int8_t Sign(long double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }
int16_t MinInt(int16_t a, int16_t b) { return b < a ? b : a; }
int16_t MaxInt(int16_t a, int16_t b) { return b > a ? b : a; }
double MinReal(double a, double b) { return a > b ? b : a; }
double MaxReal(double a, double b) { return a < b ? b : a; }

void LowerTo(double& v, double x) {
  if (v > x) v = x;
}

void RaiseTo(double& v, double x) {
  if (v < x) v = x;
}

long double TruncReal(long double x) { return std::trunc(x); }
// Keeps the sign of x: -2.25 gives -0.25, and adding 1 brings that to 0.75.
long double FracReal(long double x) { return x - std::trunc(x); }
long double RoundHalfEven(long double x) { return std::nearbyint(x); }  // default mode: to even
