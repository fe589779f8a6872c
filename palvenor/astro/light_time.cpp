// Heliocentric light-time correction from a low-precision solar position.
//
// T counts Julian centuries from J2000.0; the Sun's mean longitude L and mean anomaly M are
// linear in T, the true longitude adds a two-term equation of the centre, and the distance comes
// from the true anomaly with the eccentricity 0.01671. The projection of the Earth-Sun vector on
// the object's direction uses the obliquity of the ecliptic through its cosine and sine.
// Computation is in 80-bit precision; T, L, M, 2M, the true longitude and R are rounded to
// 64 bits where they are kept, as the older program stored them.
#include "palvenor/astro/light_time.h"

#include "palvenor/astro/trigonometry.h"

inline constexpr float kJ2000 = 2451545.0f;                                // JD, 32-bit
inline constexpr long double kPerCentury = 2.7378507871321012e-05L;        // 1/36525 d
inline constexpr long double kLongitudeRate = 628.3075691077784L;          // rad/century
inline constexpr long double kLongitudeAtEpoch = 4.895053394569165L;       // rad (280.4659 deg)
inline constexpr long double kPerihelionLongitude = 4.938243312239016L;    // rad (282.9405 deg)
inline constexpr long double kPerihelionRate = 0.00562352066309581L;       // rad/century
inline constexpr long double kCentreFirst = 0.033419564517187424L;         // rad (1.9148 deg)
inline constexpr long double kCentreSecond = 0.00034906585039886593L;      // rad (0.02 deg)
inline constexpr float kTwo = 2.0f;                                        // 32-bit
inline constexpr long double kDistanceScale = 0.99972L;                    // AU
inline constexpr long double kEccentricity = 0.01671L;
inline constexpr float kOne = 1.0f;                                        // 32-bit
inline constexpr long double kLightTimeOfAu = 0.005775L;                   // days
inline constexpr long double kCosObliquity = 0.91748L;
inline constexpr long double kSinObliquity = 0.39778L;

double LightTimeCorrection(double jd, double ra, double dec) {
  const double t = static_cast<double>((jd - static_cast<long double>(kJ2000)) * kPerCentury);
  const double meanLongitude =
      static_cast<double>(kLongitudeRate * t + kLongitudeAtEpoch);
  const double meanAnomaly = static_cast<double>(
      (meanLongitude - kPerihelionLongitude) - kPerihelionRate * t);
  const double twiceAnomaly = static_cast<double>(kTwo * static_cast<long double>(meanAnomaly));
  const double longitude = static_cast<double>(meanLongitude + kCentreFirst * SinReal(meanAnomaly) +
                                               kCentreSecond * SinReal(twiceAnomaly));
  double sinLongitude, cosLongitude, sinRa, cosRa, sinDec, cosDec;
  SinCos(longitude, sinLongitude, cosLongitude);
  SinCos(ra, sinRa, cosRa);
  SinCos(dec, sinDec, cosDec);
  const double trueAnomaly =
      static_cast<double>(static_cast<long double>(longitude) - meanLongitude + meanAnomaly);
  const double distance = static_cast<double>(
      kDistanceScale / (kOne + kEccentricity * CosReal(trueAnomaly)));
  const long double cosine =
      static_cast<long double>(cosDec) * cosRa * cosLongitude +
      (kCosObliquity * cosDec * sinRa + kSinObliquity * sinDec) * sinLongitude;
  return static_cast<double>(cosine * (distance * kLightTimeOfAu));
}
