// The principal phases of the Moon by the mean-phase method with periodic corrections, and the
// reduction of angles to one turn.
//
// k counts quarter lunations from the new moon of 1900 January 0: a whole k is a new moon,
// k + 0.25 a first quarter, k + 0.5 a full moon, k + 0.75 a last quarter. The angles are the
// published degree values held as 80-bit radian constants; sines and cosines go through the
// trigonometry of this folder on 64-bit arguments.
#include "palvenor/astro/moon_phases.h"

#include <cmath>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/time_scales.h"
#include "palvenor/astro/trigonometry.h"

inline constexpr long double kPi = 3.14159265358979323846264338327950288L;
inline constexpr double kTwoPi64 = 6.283185307179586;  // 2 pi as a 64-bit real

// The radian value of an angle given in degrees, as an 80-bit constant.
static constexpr long double Degrees(long double degrees) { return degrees * (kPi / 180.0L); }

inline constexpr float kPhaseEpoch32 = 2415020.0f;                  // 1900 January 0.5, 32-bit
inline constexpr long double kInverseDaysPerCentury = 1.0L / 36525.0L;
inline constexpr long double kLunationsPerCentury = 1236.8531L;
inline constexpr long double kInverseLunationsPerCentury = 1.0L / 1236.8531L;

// Mean phase and the angles of the Sun's anomaly (M), the Moon's anomaly (M') and the Moon's
// argument of latitude (F): constant, per lunation, per T^2, per T^3.
inline constexpr long double kMeanNewMoon = 2415020.75933L;
inline constexpr long double kSynodicMonth = 29.53058868L;
inline constexpr long double kMeanPhaseT2 = 0.0001178L;
inline constexpr long double kMeanPhaseT3 = 0.000000155L;
inline constexpr long double kSecularTermAmplitude = 0.00033L;
inline constexpr long double kSecularArgument[3] = {Degrees(166.56L), Degrees(132.87L),
                                                    Degrees(0.009173L)};
inline constexpr long double kSunAnomaly[4] = {Degrees(359.2242L), Degrees(29.10535608L),
                                               Degrees(0.0000333L), Degrees(0.00000347L)};
inline constexpr long double kMoonAnomaly[4] = {Degrees(306.0253L), Degrees(385.81691806L),
                                                Degrees(0.0107306L), Degrees(0.00001236L)};
inline constexpr long double kMoonLatitude[4] = {Degrees(21.2964L), Degrees(390.67050646L),
                                                 Degrees(0.0016528L), Degrees(0.00000239L)};

double ReduceAngle(double x) {
  double r = std::fmod(x, kTwoPi64);  // exact remainder with the sign of x
  if (r < 0) r = static_cast<double>(r + static_cast<long double>(kTwoPi64));
  if (r >= kTwoPi64) r = 0;  // a tiny negative remainder would otherwise round up to one turn
  return r;
}

// Adds the periodic corrections of a new or full moon (days) to sum, term by term in order.
static void AddNewOrFullMoonTerms(long double& sum, long double t, double m, double mp, double f) {
  sum += (0.1734L - 0.000393L * t) * SinReal(m);
  sum += 0.0021L * SinReal(2 * m);
  sum += -0.4068L * SinReal(mp);
  sum += 0.0161L * SinReal(2 * mp);
  sum += -0.0004L * SinReal(3 * mp);
  sum += 0.0104L * SinReal(2 * f);
  sum += -0.0051L * SinReal(m + mp);
  sum += -0.0074L * SinReal(m - mp);
  sum += 0.0004L * SinReal(2 * f + m);
  sum += -0.0004L * SinReal(2 * f - m);
  sum += -0.0006L * SinReal(2 * f + mp);
  sum += 0.0010L * SinReal(2 * f - mp);
  sum += 0.0005L * SinReal(m + 2 * mp);
}

// Adds the periodic corrections of a quarter (days) to sum, term by term; the last bracket is added for the first quarter
// (c = 1) and subtracted for the last (c = 3).
static void AddQuarterTerms(long double& sum, long double t, double m, double mp, double f,
                            int c) {
  sum += (0.1721L - 0.0004L * t) * SinReal(m);
  sum += 0.0021L * SinReal(2 * m);
  sum += -0.6280L * SinReal(mp);
  sum += 0.0089L * SinReal(2 * mp);
  sum += -0.0004L * SinReal(3 * mp);
  sum += 0.0079L * SinReal(2 * f);
  sum += -0.0119L * SinReal(m + mp);
  sum += -0.0047L * SinReal(m - mp);
  sum += 0.0003L * SinReal(2 * f + m);
  sum += -0.0004L * SinReal(2 * f - m);
  sum += -0.0006L * SinReal(2 * f + mp);
  sum += 0.0021L * SinReal(2 * f - mp);
  sum += 0.0003L * SinReal(m + 2 * mp);
  sum += 0.0004L * SinReal(m - 2 * mp);
  sum += -0.0003L * SinReal(2 * m + mp);
  sum += (2 - c) * (0.0028L - 0.0004L * CosReal(m) + 0.0003L * CosReal(mp));
}

// Angle of the form a0 + a1 k - a2 T^2 (sign per term) reduced to one turn.
static double PhaseAngle(const long double (&a)[4], long double k, long double t, int s2, int s3) {
  const long double t2 = t * t;
  return ReduceAngle(static_cast<double>(a[0] + a[1] * k + s2 * a[2] * t2 + s3 * a[3] * t2 * t));
}

void NextMoonPhase(double jd, MoonPhase& result) {
  const long double t0 = (jd - static_cast<long double>(kPhaseEpoch32)) * kInverseDaysPerCentury;
  long double k = TruncReal(kLunationsPerCentury * t0) - 2.25L;
  long double jde = 0;
  int c = 0;
  do {
    k = k + 0.25L;
    c = static_cast<int>(RoundHalfEven(FracReal(FracReal(k) + 1) * 4));
    const long double t = k * kInverseLunationsPerCentury;
    const long double t2 = t * t;
    jde = kMeanNewMoon + kSynodicMonth * k + (kMeanPhaseT2 - kMeanPhaseT3 * t) * t2 +
          kSecularTermAmplitude *
              SinReal(static_cast<double>(kSecularArgument[0] + kSecularArgument[1] * t -
                                          kSecularArgument[2] * t2));
    const double m = PhaseAngle(kSunAnomaly, k, t, -1, -1);
    const double mp = PhaseAngle(kMoonAnomaly, k, t, +1, +1);
    const double f = PhaseAngle(kMoonLatitude, k, t, -1, -1);
    if (c == 0 || c == 2) {
      AddNewOrFullMoonTerms(jde, t, m, mp, f);
    } else {
      AddQuarterTerms(jde, t, m, mp, f, c);
    }
  } while (!(jde >= jd));
  result.name = kMoonPhaseNames[c];
  result.julianDay = UniversalTime(static_cast<double>(jde));
}
