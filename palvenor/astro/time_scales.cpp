// Delta T and the conversions between Universal Time and dynamical time; the clock's Julian day.
//
// The table holds delta T in tenths of a second, newest first. Each date starts as the code
// year x 10 + m for the 0h of day 1 of month 1 + 1.2 x m (m = 0: January 1, m = 5: July 1); on
// the first use every code is replaced by its day number, nearest(JulianDay - 2400000.5), which
// fits in 16 bits unsigned for these years. Between the first and the last entry delta T is the
// value of the newest entry not later than the day (a step function, no interpolation).
#include "palvenor/astro/time_scales.h"

#include <cstdint>
#include <ctime>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/numbers.h"

namespace {

struct DeltaTEntry {
  uint16_t date;   // year x 10 + m, then the day number (Julian day - 2400000.5)
  int16_t tenths;  // delta T (tenths of a second)
};

constexpr int kDeltaTEntries = 71;

}  // namespace

static DeltaTEntry deltaTTable[kDeltaTEntries] = {
    {19990, 640}, {19970, 630}, {19960, 620}, {19945, 610}, {19935, 600}, {19930, 590},
    {19910, 580}, {19890, 570}, {19880, 560}, {19870, 550}, {19860, 540}, {19850, 530},
    {19840, 520}, {19830, 510}, {19800, 500}, {19790, 502}, {19780, 492}, {19770, 482},
    {19760, 472}, {19750, 462}, {19740, 452}, {19730, 442}, {19725, 432}, {19720, 422},
    {19660, 370}, {19640, 354}, {19610, 338}, {19590, 329}, {19570, 319}, {19530, 309},
    {19510, 297}, {19490, 289}, {19470, 277}, {19460, 269}, {19430, 257}, {19405, 242},
    {19355, 236}, {19305, 232}, {19255, 227}, {19220, 218}, {19205, 204}, {19190, 196},
    {19180, 184}, {19170, 191}, {19160, 175}, {19155, 158}, {19130, 144}, {19120, 125},
    {19105, 105}, {19090, 86},  {19080, 72},  {19070, 59},  {19060, 46},  {19055, 31},
    {19040, 18},  {19030, 7},   {19020, -6},  {19010, -29}, {19005, -39}, {18995, -50},
    {18740, -70}, {18730, -58}, {18720, -41}, {18710, -34}, {18705, -19}, {18690, -2},
    {18680, 3},   {18670, 9},   {18660, 16},  {18640, 19},  {18610, 27},
};
static bool deltaTTableConverted = false;

inline constexpr float kModifiedJulianOrigin32 = 2400000.5f;      // 32-bit constant
inline constexpr long double kTruncationOrigin = 2400000.4999L;
inline constexpr float kDeltaTEpoch32 = 2415022.0f;               // 32-bit constant
inline constexpr long double kInverseDaysPerCentury = 1.0L / 36525.0L;
inline constexpr long double kInverseSecondsPerDay = 1.0L / 86400.0L;
inline constexpr long double kMonthsPerCodeStep = 1.2L;
inline constexpr long double kTenthOfSecond = 0.1L;

// Replaces every date code by its day number, once per run.
static void ConvertDeltaTTable() {
  if (deltaTTableConverted) return;
  for (DeltaTEntry& entry : deltaTTable) {
    const int year = entry.date / 10;
    const int m = entry.date % 10;
    const double month = static_cast<double>(1 + kMonthsPerCodeStep * m);
    const long double day = JulianDay(year, month, 1.0) - static_cast<long double>(kModifiedJulianOrigin32);
    entry.date = static_cast<uint16_t>(RoundHalfEven(day));
  }
  deltaTTableConverted = true;
}

// Delta T = dynamical time - Universal Time at jd (seconds).
static long double DeltaT(double jd) {
  ConvertDeltaTTable();
  const long double first = deltaTTable[0].date + static_cast<long double>(kModifiedJulianOrigin32);
  const long double last =
      deltaTTable[kDeltaTEntries - 1].date + static_cast<long double>(kModifiedJulianOrigin32);
  if (first < jd || last > jd) {
    const long double t = (jd - static_cast<long double>(kDeltaTEpoch32)) * kInverseDaysPerCentury;
    return (29.952L * t + 72.318L) * t + 24.6L;
  }
  const auto day = static_cast<uint16_t>(TruncReal(jd - kTruncationOrigin));
  for (const DeltaTEntry& entry : deltaTTable) {
    if (entry.date <= day) return entry.tenths * kTenthOfSecond;
  }
  return deltaTTable[kDeltaTEntries - 1].tenths * kTenthOfSecond;  // not reached inside the range
}

double DynamicalTime(double jd) {
  return static_cast<double>(jd + kInverseSecondsPerDay * DeltaT(jd));
}

double UniversalTime(double jde) {
  return static_cast<double>(static_cast<long double>(2.0f) * jde -
                             static_cast<long double>(DynamicalTime(jde)));
}

double ClockJulianDay(int year, int month, int day, int hour, int minute, int second) {
  const long double d = day + hour * (1.0L / 24.0L) + minute * (1.0L / 1440.0L) +
                        second * (1.0L / 86400.0L);
  return JulianDay(year, month, static_cast<double>(d));
}

double CurrentJulianDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ClockJulianDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}
