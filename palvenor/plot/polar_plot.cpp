// The polar brightness plot, in the order in which its instructions stand in the file.
#include "palvenor/plot/polar_plot.h"

#include <string>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/astro/trigonometry.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/io/html_text.h"
#include "palvenor/records/records.h"

static constexpr long double kSampleAngle = 0.008726646259971648L;  // pi/360, 80-bit
static constexpr long double kTwoPi = 6.283185307179586L;           // 80-bit
// The picture is a square of 5800 units, x from 500 to 6300 and y from 1000 to 6800, centred on
// (3400, 3900).
static constexpr int32_t kHalfSide = 2900;                           // plotter units

// Centre of the picture and the radius of the mean magnitude.
struct PolarFrame {
  int32_t cx = 0, cy = 0;
  double r0 = 0;          // radius of the zero point Z (plotter units)
  double zeroPoint = 0;   // Z, the zero point of packet 1 (mag)
};

// The radius of magnitude difference d from the zero point, R0 x FluxRatio (d); a flux ratio
// beyond the 64-bit range is held at 2^30 plotter units.
static long double Radius(const PolarFrame& p, double d) {
  const long double r = p.r0 * static_cast<long double>(FluxRatio(d));
  // The comparison is false for infinity and for a value that is not a number, so both also end at
  // the bound.
  return r < 1073741824.0L ? r : 1073741824.0L;
}

static std::string Label(const std::string& text) { return "LB" + text + kLabelEnd + ";"; }

static std::string ValueAndError(const char* name, double value, double error) {
  return name + RealToText(value, 0, 3) + " (" + RealToText(error, 0, 3) + ")" +
         std::string(kLabelLineEnd);
}

static std::string Title() {
  const CurveAnalysis& a = curveAnalysis;
  std::string text = "PU" + IntCoordinate(plotLayout.secondTitleX) + "," +
                     IntCoordinate(plotLayout.secondTitleY) + ";" +
                     Label(ConvertText(kConvertPlotLabel, objectInfo.name)) + "SI0.15,0.30;LB" +
                     std::string(kLabelLineEnd);
  text += ValueAndError("Mmax-Mmoy=", a.maxAboveMean, a.maxAboveMeanError);
  text += ValueAndError("Mmoy-Mmin=", a.meanAboveMin, a.meanAboveMinError);
  text += ValueAndError("Mamp=", a.amplitude, a.amplitudeError);
  text += "Eclat^" + RealToText(objectInfo.fluxExponent, 0, 2) + std::string(kLabelLineEnd);
  // The label is closed here without its ";", which is the first character of Axes. The two texts
  // must therefore be written one directly after the other.
  text += "f=" + RealToText(fitScatter, 0, 3) + kLabelEnd;
  return text;
}

static std::string Axes(const PolarFrame& p) {
  const int32_t left = plotLayout.left, bottom = plotLayout.phaseBottom;
  return ";PU" + IntCoordinate(left + 2 * kHalfSide) + "," + IntCoordinate(p.cy) + ";PD" +
         IntCoordinate(left) + "," + IntCoordinate(p.cy) + ";PU" + IntCoordinate(p.cx) + "," +
         IntCoordinate(bottom) + ";PD" + IntCoordinate(p.cx) + "," +
         IntCoordinate(bottom + 2 * kHalfSide) + ";";
}

// Curve k = -2 .. +2: the model minus/plus f times or once its error, 722 points closing on
// themselves.
static std::string ModelCurve(int k, const PolarFrame& p) {
  // The model itself is a solid line; the two line patterns tell the bands of one error from those
  // of f errors.
  std::string text = k == 0 ? "LT;PU" : (k == 1 || k == -1) ? "LT6,1.5;PU" : "LT3,1.5;PU";
  const long double factor = k == 2 || k == -2 ? fitScatter : 1.0L;
  const long double sense = k < 0 ? -1 : k > 0 ? 1 : 0;
  // The angle grows by half a degree per point, so j = 720 has made the full turn and j = 721 runs
  // one step past the start. The modulo keeps the sample index inside the table.
  for (int j = 0; j <= 721; ++j) {
    const CurveSample& s = curveAnalysis.samples[j % kCurveSamples];
    const double magnitude = static_cast<double>(s.value + sense * (factor * s.error));
    const long double r = Radius(p, magnitude - p.zeroPoint);
    double sine = 0, cosine = 0;
    SinCos(static_cast<double>(j * kSampleAngle), sine, cosine);
    // The first point is reached with the pen up, the second opens the PD instruction, and the
    // rest extend its coordinate list.
    if (j == 1) text += ";PD";
    else if (j > 1) text += ",";
    text += RealCoordinate(static_cast<double>(p.cx + r * cosine)) + "," +
            RealCoordinate(static_cast<double>(p.cy + r * sine));
  }
  return text + ";";
}

static std::string Measurements(const PolarFrame& p) {
  // The angular speed of the current period; without a period every point lies at angle 0.
  const long double omega = currentPeriod > 0 ? kTwoPi / currentPeriod : 0.0L;
  std::string text;
  for (int i = 1; i <= observationStore.count; ++i) {
    const Observation& o = observationStore.observation[i];
    // Symbol 0 marks a measurement that is not drawn.
    if (o.symbol == 0) continue;
    double sine = 0, cosine = 0;
    // Whole turns since the epoch are left in the angle, since sine and cosine repeat. The epoch
    // is subtracted in extended precision before the scaling.
    SinCos(static_cast<double>((static_cast<long double>(o.time) - objectInfo.epoch) * omega),
           sine, cosine);
    const double d = o.magnitude - p.zeroPoint;
    const long double r = Radius(p, d);
    // Both bar ends go through the flux law, so the bar is not symmetric about its symbol. With a
    // flux exponent of 1 and a sigma of 0.1 mag they lie at about 0.912 r and 1.096 r.
    const long double rPlus = Radius(p, d + o.sigma);
    const long double rMinus = Radius(p, d - o.sigma);
    // The same pen rule as in ObserverLegend, so a point and its legend symbol share their colour.
    text += PenSelect(static_cast<uint8_t>(o.symbol + 1));
    text += ObserverSymbol(p.cx + NearestCoordinate(r * cosine),
                           p.cy + NearestCoordinate(r * sine), o.symbol);
    if (runOptions.errorBars) {
      text += "PU" + RealCoordinate(static_cast<double>(p.cx + rPlus * cosine)) + "," +
              RealCoordinate(static_cast<double>(p.cy + rPlus * sine)) + ";PD" +
              RealCoordinate(static_cast<double>(p.cx + rMinus * cosine)) + "," +
              RealCoordinate(static_cast<double>(p.cy + rMinus * sine)) + ";";
    }
  }
  return text;
}

static std::string RemarkStamp() {
  const std::string& remark = objectInfo.remark;
  if (remark.empty()) return {};
  // The start moves left by 30 units per byte of the remark, so 20 bytes start at x = 5400. The
  // text climbs at 45 degrees, and DI1,0 afterwards brings the credit label back to horizontal.
  return "SI0.2,0.4;PU" + IntCoordinate(6000 - 30 * static_cast<int32_t>(remark.size())) +
         ",1100;DI1,1;" + Label(ConvertText(kConvertPlotLabel, remark)) + "DI1,0;";
}

// Reads the curve analysis, the fit coefficients and the fit scatter as they stand, so all three
// must be filled before the call.
void WritePolarPlot() {
  PolarFrame p;
  p.cx = plotLayout.left + kHalfSide;
  p.cy = plotLayout.phaseBottom + kHalfSide;
  p.zeroPoint = coefficientTable.entry[1].value;
  // Scales the plot so that a point meanAboveMin magnitudes below Z falls exactly on the half side
  // of 2900. With 0.25 mag and a flux exponent of 1, R0 is about 2304, and the flux ratio of -0.25
  // mag takes it back to 2900.
  p.r0 = kHalfSide * FluxRatio(curveAnalysis.meanAboveMin);

  PlotFile plot;
  OpenPlotFile(plot, kPolarPlot);
  PlotWrite(plot, Title());
  PlotWrite(plot, Axes(p));
  for (int k = -2; k <= 2; ++k) PlotWrite(plot, ModelCurve(k, p));
  // The bare LT ends the pattern left by the last band; without it this circle of the zero point
  // and the error bars after it would be broken lines.
  PlotWrite(plot, "LT;PU" + IntCoordinate(p.cx) + "," + IntCoordinate(p.cy) + ";CI" +
                      RealCoordinate(p.r0) + ";");
  PlotWrite(plot, Measurements(p));
  // The measurements leave the pen of the last symbol drawn, and the legend needs smaller letters
  // than the title.
  PlotWrite(plot, PenSelect(1) + "DI1,0;SI0.1,0.2;");
  PlotWrite(plot, ObserverLegend(kThreeColumnLegend));
  PlotWrite(plot, RemarkStamp());
  WriteCreditAndClose(plot, false);
}
