// Heliocentric light-time correction, cross-checked against a precise ephemeris table and
// against the geometry of the Sun's direction.
#include <gtest/gtest.h>

#include "corpus.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "palvenor/astro/light_time.h"

static constexpr double kPi = std::numbers::pi;
static constexpr double kDegree = kPi / 180;
static constexpr double kAuLightDays = 499.004784 / 86400;  // light time of 1 AU (days)
// A low-precision solar position agrees with a precise ephemeris within a few seconds.
static constexpr double kFewSeconds = 5e-5;  // days

// The Sun's geocentric direction and distance from an independent formulation: the mean
// elements with a three-term equation of the centre, the eccentricity varying with time, and the
// mean obliquity of the date.
struct SunPlace {
  double ra, dec, distance;  // radians, radians, AU
};

static SunPlace SunAt(double jd) {
  const double t = (jd - 2451545.0) / 36525;
  const double l0 = (280.46646 + 36000.76983 * t) * kDegree;
  const double m = (357.52911 + 35999.05029 * t) * kDegree;
  const double e = 0.016708634 - 0.000042037 * t;
  const double c = ((1.914602 - 0.004817 * t) * std::sin(m) + 0.019993 * std::sin(2 * m) +
                    0.000289 * std::sin(3 * m)) * kDegree;
  const double lambda = l0 + c;
  const double nu = m + c;
  const double r = 1.000001018 * (1 - e * e) / (1 + e * std::cos(nu));
  const double eps = (23.439291 - 0.0130042 * t) * kDegree;
  SunPlace s;
  s.ra = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
  s.dec = std::asin(std::sin(eps) * std::sin(lambda));
  s.distance = r;
  return s;
}

TEST(LightTimeCorrection, GeometryOfTheSunsDirection) {
  const double dates[] = {2449732.5, 2451545.0, 2451989.5, 2455368.75, 2459116.25, 2461396.5};
  for (double jd : dates) {
    SCOPED_TRACE(testing::Message() << "jd " << jd);
    const SunPlace sun = SunAt(jd);
    const double full = kAuLightDays * sun.distance;
    // Towards the Sun: the whole light time of the Earth-Sun distance.
    EXPECT_NEAR(LightTimeCorrection(jd, sun.ra, sun.dec), full, kFewSeconds);
    // Opposite to the Sun: the same amount, negative.
    EXPECT_NEAR(LightTimeCorrection(jd, sun.ra + kPi, -sun.dec), -full, kFewSeconds);
    // At 90 degrees: in the equator, a quarter of a turn of right ascension away, and on the
    // Sun's hour circle, a quarter of a turn away through the nearer pole.
    EXPECT_NEAR(LightTimeCorrection(jd, sun.ra + kPi / 2, 0), 0, kFewSeconds);
    const double towardsPole = kPi / 2 - std::fabs(sun.dec);
    EXPECT_NEAR(LightTimeCorrection(jd, sun.dec >= 0 ? sun.ra + kPi : sun.ra, towardsPole), 0,
                kFewSeconds);
  }
}

TEST(LightTimeCorrection, AtJ2000FollowsTheMeanElements) {
  // T = 0: true longitude 280.4659 + 1.9148 sin M + 0.02 sin 2M with M = 357.5254 degrees, and
  // R = 0.99972 / (1 + 0.01671 cos(true anomaly)), about 0.9833.
  const double m = 357.5254 * kDegree;
  const double centre = (1.9148 * std::sin(m) + 0.02 * std::sin(2 * m)) * kDegree;
  const double lambda = 280.4659 * kDegree + centre;
  const double r = 0.99972 / (1 + 0.01671 * std::cos(m + centre));
  EXPECT_NEAR(r, 0.9833, 5e-5);
  // The Sun's direction with the obliquity whose cosine and sine are 0.91748 and 0.39778.
  const double ra = std::atan2(0.91748 * std::sin(lambda), std::cos(lambda));
  const double dec = std::asin(0.39778 * std::sin(lambda));
  EXPECT_NEAR(LightTimeCorrection(2451545.0, ra, dec), 0.005775 * r, 1e-8);
  EXPECT_NEAR(LightTimeCorrection(2451545.0, ra + kPi, -dec), -0.005775 * r, 1e-8);
}

TEST(LightTimeCorrection, AgreesWithThePreciseEphemerisTable) {
  SKIP_WITHOUT_CORPUS();
  std::ifstream file(std::string(CORPUS_DIR) + "/astro/light-time.csv");
  ASSERT_TRUE(file.is_open());
  std::string line;
  std::getline(file, line);  // column names
  int rows = 0;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string jd, raHours, decDegrees, correction;
    std::getline(fields, jd, ',');
    std::getline(fields, raHours, ',');
    std::getline(fields, decDegrees, ',');
    std::getline(fields, correction, ',');
    SCOPED_TRACE(line);
    const double ra = std::stod(raHours) * kPi / 12;
    const double dec = std::stod(decDegrees) * kDegree;
    EXPECT_NEAR(LightTimeCorrection(std::stod(jd), ra, dec), std::stod(correction), kFewSeconds);
    ++rows;
  }
  EXPECT_EQ(rows, 42);
}
