// The sampled model curve and what is derived from it: extremes, amplitudes, bisector time,
// magnitude ranges and the expiry date of the period, with the "v=" and "M=" console lines.
#include "palvenor/curve/curve_analysis.h"

#include <cmath>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/date_text.h"
#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/astro/trigonometry.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/io/console.h"
#include "palvenor/io/html_text.h"
#include "palvenor/records/records.h"

CurveAnalysis curveAnalysis;
std::string BisectorTimeText;
std::string ExpiryDateText;
double currentPeriod = 0;

static constexpr double kSampleStep = 0.008726646259971648;  // pi/360 as a 64-bit real
static constexpr long double kTenth = 0.1L;
static constexpr long double kUnsetLevel = -100;  // a bisector level not above this is unset
static constexpr long double kNoPeriodError = 1e-8L;

void ResetCurveAnalysis() {
  curveAnalysis = CurveAnalysis{};
  BisectorTimeText.clear();
  ExpiryDateText.clear();
  currentPeriod = 0;
}

// ---- The model ------------------------------------------------------------------------------

// A design vector of the model: entries 1..n, zero points first.
struct DesignVector {
  double d[kMaxCoefficients + 1] = {};
};

static int ParameterCount() { return packetTable.count + 2 * objectInfo.fitDegree; }

// The harmonic entries of d(phi); the zero-point entries stay 0.
static DesignVector HarmonicEntries(double phi) {
  DesignVector v;
  const int shift = objectInfo.noFundamental ? 1 : 0;
  for (int k = 1; k <= objectInfo.fitDegree; ++k) {
    double s = 0, c = 0;
    SinCos(static_cast<double>(static_cast<long double>(k + shift) * phi), s, c);
    v.d[CosineEntry(packetTable.count, k)] = c;
    v.d[SineEntry(packetTable.count, k)] = s;
  }
  return v;
}

// sum d_i x value_i and the square root of d' C d, over i, l = 1..n. A quadratic form that
// rounding leaves slightly negative counts as 0.
static CurveSample Evaluate(const DesignVector& v) {
  const int n = ParameterCount();
  long double value = 0, variance = 0;
  for (int i = 1; i <= n; ++i) {
    value += static_cast<long double>(v.d[i]) * coefficientTable.entry[i].value;
    long double row = 0;
    for (int l = 1; l <= n; ++l)
      row += static_cast<long double>(covarianceMatrix.element[l][i]) * v.d[l];
    variance += v.d[i] * row;
  }
  CurveSample result;
  result.value = static_cast<double>(value);
  result.error = variance > 0 ? static_cast<double>(std::sqrt(variance)) : 0.0;
  return result;
}

CurveSample ModelAt(double phi) {
  DesignVector v = HarmonicEntries(phi);
  if (packetTable.count >= 1) v.d[1] = 1;
  return Evaluate(v);
}

// ---- Steps of the analysis ------------------------------------------------------------------

// Range of the measurements with an observer number; false when there is none.
static bool MeasurementRange(double& low, double& high) {
  bool found = false;
  for (int i = 1; i <= observationStore.count; ++i) {
    const Observation& o = observationStore.observation[i];
    if (o.symbol == 0) continue;
    const long double m = o.magnitude;
    const long double sigma = runOptions.errorBars ? o.sigma : 0.0f;
    const double lo = static_cast<double>(m - sigma), hi = static_cast<double>(m + sigma);
    if (!found) {
      low = lo;
      high = hi;
      found = true;
    } else {
      LowerTo(low, lo);
      RaiseTo(high, hi);
    }
  }
  return found;
}

static void SampleModel(CurveAnalysis& a) {
  for (int j = 0; j < kCurveSamples; ++j) {
    const double phi = static_cast<double>(j * static_cast<long double>(kSampleStep));
    a.samples[j] = ModelAt(phi);
    const double v = a.samples[j].value;
    if (j == 0 || a.vMin >= v) {
      a.vMin = v;
      a.angleMin = phi;
    }
    if (j == 0 || a.vMax <= v) {
      a.vMax = v;
      a.angleMax = phi;
      a.jMax = static_cast<int16_t>(j);
    }
  }
}

// The crossing of level L between samples i and i + 1.
static LevelCrossing CrossingAt(const CurveAnalysis& a, int i, long double level) {
  const int i1 = (i + 1) % kCurveSamples;
  const long double vi = a.samples[i].value, vi1 = a.samples[i1].value;
  LevelCrossing c;
  c.phase = static_cast<double>((i + (level - vi) / (vi1 - vi)) / kCurveSamples);
  c.error = static_cast<double>(
      (static_cast<long double>(a.samples[i].error) + a.samples[i1].error) /
      (std::fabs(vi1 - vi) * 2 * kCurveSamples));
  return c;
}

LevelCrossing RisingCrossing(const CurveAnalysis& a, double level) {
  int i = a.jMax;
  do {
    const int i1 = (i + 1) % kCurveSamples;
    if (a.samples[i].value < level && level <= a.samples[i1].value) return CrossingAt(a, i, level);
    i = (i + kCurveSamples - 1) % kCurveSamples;
  } while (i != a.jMax);
  return {};
}

LevelCrossing FallingCrossing(const CurveAnalysis& a, double level) {
  int i = a.jMax;
  do {
    const int i1 = (i + 1) % kCurveSamples;
    if (a.samples[i].value > level && level >= a.samples[i1].value) return CrossingAt(a, i, level);
    i = (i + 1) % kCurveSamples;
  } while (i != a.jMax);
  return {};
}

// The bisector of the faint extremum at level L; writes the "v=" line when both crossings are
// found.
static void FindBisector(const CurveAnalysis& a, double level) {
  const LevelCrossing rising = RisingCrossing(a, level), falling = FallingCrossing(a, level);
  long double x1 = rising.phase, x2 = falling.phase;
  const long double e1 = rising.error, e2 = falling.error;
  if (x1 == 0 || x2 == 0) return;

  if (x2 < x1) x2 += 1;
  long double middle = (x1 + x2) * 0.5L;
  if (middle > 0.5L) middle -= 1;
  const long double middleError = std::sqrt(e1 * e1 + e2 * e2) * 0.5L;
  const double time = static_cast<double>(middle * foldingPeriod + objectInfo.epoch);
  const double timeError = static_cast<double>(middleError * foldingPeriod);

  if (runOptions.plotTexts && !InCalendarRange(time)) {
    BisectorTimeText = kUnknownDateText;
  } else if (runOptions.plotTexts) {
    double y = 0, mo = 0, d = 0;
    CalendarDate(time, y, mo, d);
    const double dateNumber = static_cast<double>((y * 100.0L + mo) * 100.0L + d);
    // A year below 1000 keeps four digits, as every date text writes it.
    std::string text = ValueWithError(dateNumber, timeError);
    const std::size_t digits = text.find_first_not_of("0123456789");
    if (digits < 8) text.insert(0, 8 - digits, '0');
    BisectorTimeText = DashedDate(CutText(text, 25), 25);
  } else {
    BisectorTimeText = CutText(ValueWithError(time, timeError), 25);
  }
  ConsoleWriteLine("v=" + BisectorTimeText);
}

// Value and error of the model's Fourier part for a design vector without zero points.
static void Amplitudes(CurveAnalysis& a) {
  const DesignVector atMax = HarmonicEntries(a.angleMax);
  const DesignVector atMin = HarmonicEntries(a.angleMin);
  DesignVector difference, minusMin;
  for (int i = 1; i <= kMaxCoefficients; ++i) {
    difference.d[i] = atMax.d[i] - atMin.d[i];
    minusMin.d[i] = -atMin.d[i];
  }
  const CurveSample amplitude = Evaluate(difference);
  const CurveSample aboveMean = Evaluate(atMax);
  const CurveSample belowMean = Evaluate(minusMin);
  a.amplitude = amplitude.value;
  a.amplitudeError = amplitude.error;
  a.maxAboveMean = aboveMean.value;
  a.maxAboveMeanError = aboveMean.error;
  a.meanAboveMin = belowMean.value;
  a.meanAboveMinError = belowMean.error;
}

static double RoundDown(double x) {
  return static_cast<double>(RoundHalfEven(10 * static_cast<long double>(x) - 0.5L) * kTenth);
}
static double RoundUp(double x) {
  return static_cast<double>(RoundHalfEven(10 * static_cast<long double>(x) + 0.5L) * kTenth);
}

static void BandRange(CurveAnalysis& a) {
  a.bandLow = a.samples[1].value - a.samples[1].error;
  a.bandHigh = a.samples[1].value + a.samples[1].error;
  for (const CurveSample& s : a.samples) {
    LowerTo(a.bandLow, s.value - s.error);
    RaiseTo(a.bandHigh, s.value + s.error);
  }
}

void AnalyseModelCurve() {
  CurveAnalysis& a = curveAnalysis;
  currentPeriod = foldingPeriod;
  const bool haveData = MeasurementRange(a.dataLow, a.dataHigh);
  SampleModel(a);
  const double level = objectInfo.bisector;
  if (level > kUnsetLevel && a.vMin < level && level < a.vMax) FindBisector(a, level);
  Amplitudes(a);
  BandRange(a);
  // Without a measurement to draw, the data range is that of the model band, so that every
  // plot still has a range to scale by.
  if (!haveData) {
    a.dataLow = a.bandLow;
    a.dataHigh = a.bandHigh;
  }
  a.bandLow = RoundDown(a.bandLow);
  a.bandHigh = RoundUp(a.bandHigh);
  a.dataLow = RoundDown(a.dataLow);
  a.dataHigh = RoundUp(a.dataHigh);
}

std::string DashedDate(const std::string& text, std::size_t max) {
  std::string dashed = text;
  if (dashed.size() >= 4) dashed.insert(4, "-");
  if (dashed.size() >= 7) dashed.insert(7, "-");
  return CutText(dashed, max);
}

void AnalysePeriodExpiry() {
  CurveAnalysis& a = curveAnalysis;
  const CoefficientEntry& entry = coefficientTable.entry[ParameterCount() + 1];
  a.period = entry.value;
  a.periodError = entry.error;
  a.relativePeriodError = a.period != 0 ? a.periodError / a.period : 0.0;
  ExpiryDateText = "?";
  if (!(a.periodError > kNoPeriodError)) return;
  const long double day = RoundHalfEven(static_cast<long double>(a.period) * a.period /
                                            (6 * static_cast<long double>(a.periodError)) +
                                        objectInfo.epoch + 0.5L);
  // A day beyond the year 9999 (a tiny error on a long period) lies thousands of years ahead:
  // the phase is known for as long as anyone cares, and the date stays "?".
  const double midnight = static_cast<double>(day - 0.5L);
  if (!InCalendarRange(midnight)) return;
  ExpiryDateText = CalendarDateText(midnight, 0);
  ConsoleWriteLine("M=" + ExpiryDateText);
}
