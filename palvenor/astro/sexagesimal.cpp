// Packed sexagesimal D.MMSS and decimal units.
#include "palvenor/astro/sexagesimal.h"

#include <cmath>

#include "palvenor/astro/numbers.h"

// Converts between packed D.MMSS and decimal units by splitting the magnitude with TruncReal and
// restoring the sign last, so negative values mirror positive ones.
inline constexpr long double kSixtieth = 1.0L / 60.0L;  // 80-bit

double SexagesimalToDecimal(double x) {
  const long double a = std::fabs(static_cast<long double>(x));
  long double d = TruncReal(a);
  const long double r = (a - d) * 100;
  long double m = TruncReal(r);
  long double s = (r - m) * 100;
  // 12.29 is held as 12.28999...: its digits would read 28 minutes and 99.99 seconds.
  if (s > 99) {
    s = 0;
    m = m + 1;
  }
  // Must follow the seconds carry, which can lift m to 100: 12.999999 splits into 99 and 99.99,
  // then becomes 13.
  if (m > 99) {
    m = 0;
    d = d + 1;
  }
  // 12.3045 gives (45/60 + 30)/60 + 12 = 12.5125.
  return static_cast<double>(Sign(x) * ((s * kSixtieth + m) * kSixtieth + d));
}

double DecimalToSexagesimal(double x) {
  const long double a = std::fabs(static_cast<long double>(x));
  const long double d = TruncReal(a);
  const long double r = (a - d) * 60;
  const long double m = TruncReal(r);
  const long double s = (r - m) * 60;
  return static_cast<double>(Sign(x) * (d + 0.01L * m + 0.0001L * s));
}
