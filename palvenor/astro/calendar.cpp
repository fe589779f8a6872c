// Julian day and calendar date, with the arithmetic of the co-processor: 80-bit intermediate
// values, the stated constants in 32-bit or 80-bit precision, integer parts truncated toward zero.
#include "palvenor/astro/calendar.h"

#include "palvenor/astro/numbers.h"

inline constexpr float kDaysPerYear32 = 365.25f;         // 32-bit on purpose
inline constexpr float kNegativeYearShift32 = 0.75f;     // 32-bit
inline constexpr long double kDaysPerMonth = 30.6001L;   // 80-bit
inline constexpr long double kJulianDayOffset = 1720994.5L;
inline constexpr long double kQuadCentury = 0.0025L;     // 1/400, 80-bit
inline constexpr long double kCentury = 0.01L;           // 1/100, 80-bit
inline constexpr double kFirstGregorianDay = 2299161;    // 1582 October 15.5
inline constexpr long double kInverseDaysPerGregorianCentury = 1.0L / 36524.25L;
inline constexpr long double kInverseDaysPerYear = 1.0L / 365.25L;
inline constexpr long double kInverseDaysPerMonth = 1.0L / 30.6001L;

double JulianDay(double year, double month, double day) {
  const int shift = month < 2.5 ? 1 : 0;
  const double y = year - shift;
  long double t = TruncReal(static_cast<long double>(kDaysPerYear32) * y -
                            (y < 0 ? static_cast<long double>(kNegativeYearShift32) : 0.0L));
  t = t + TruncReal((12.0L * shift + 1 + month) * kDaysPerMonth);
  t = t + day + kJulianDayOffset;
  const long double g = TruncReal(y * kQuadCentury) + 2 - TruncReal(y * kCentury);
  if ((static_cast<long double>(year) * 100 + month) * 100 + day > 15821015.0L) t = t + g;
  return static_cast<double>(t);
}

void CalendarDate(double jd, double& year, double& month, double& day) {
  const double j = static_cast<long double>(jd) + 0.5L;
  const long double f = FracReal(j);
  const long double z = TruncReal(j);
  long double a = z;
  if (z >= kFirstGregorianDay) {
    const long double alpha = TruncReal((z - 1867216.25L) * kInverseDaysPerGregorianCentury);
    a = z + 1 + alpha - TruncReal(alpha * 0.25L);
  }
  const long double b = a + 1524;
  const long double c = TruncReal((b - 122.1L) * kInverseDaysPerYear);
  const long double d = TruncReal(static_cast<long double>(kDaysPerYear32) * c);
  const long double e = TruncReal((b - d) * kInverseDaysPerMonth);
  day = static_cast<double>(b - d - TruncReal(kDaysPerMonth * e) + f);
  month = static_cast<double>(e - 1 - (e > 13.5L ? 12 : 0));
  year = static_cast<double>(c - 4715 - (month > 2.5 ? 1 : 0));
}

bool InCalendarRange(double jd) { return jd >= kFirstCalendarDay && jd < kEndOfCalendarDays; }

// The date is one of the calendar's when the calendar gives it back: a month 13, a February 30th
// or a day of the skipped October of 1582 comes back as another date.
bool IsCalendarDate(double year, double month, double day) {
  if (!(year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day < 32)) return false;
  const double jd = JulianDay(year, month, day);
  if (!InCalendarRange(jd)) return false;
  double y = 0, m = 0, d = 0;
  CalendarDate(jd, y, m, d);
  return y == year && m == month && TruncReal(d) == TruncReal(day);
}
