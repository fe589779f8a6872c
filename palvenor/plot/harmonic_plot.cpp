// The harmonic coefficient plot, in the order in which its instructions stand in the file.
//
// An ellipse is drawn from its semi-axes rho1 along the orientation phi of its major axis
// (measured from the a axis towards the b axis) and rho2 along phi + 90 degrees; its points are
// turned through +phi, so that the major axis lies along phi and a positively correlated pair of
// coefficients gives an ellipse rising to the right.
#include "palvenor/plot/harmonic_plot.h"

#include <cmath>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/astro/trigonometry.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/io/html_text.h"
#include "palvenor/records/records.h"

static constexpr long double kEllipseStep = 0.12566370614359174L;  // 2 pi / 50, 80-bit
static constexpr long double kMargin = 1.1L;                        // 80-bit
static constexpr int32_t kRadius = 2900;                            // plotter units
static constexpr int32_t kCentreX = 500 + kRadius, kCentreY = 1000 + kRadius;

static std::string Label(const std::string& text) { return "LB" + text + kLabelEnd + ";"; }

// A rounded plotter coordinate as a 16-bit integer; what lies beyond the 16-bit range is held
// at its bound.
static int16_t Coordinate16(long double x) {
  if (!std::isfinite(x)) return 0;
  const long double r = RoundHalfEven(x);
  if (r > INT16_MAX) return INT16_MAX;
  if (r < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(r);
}

// sqrt(D / denominator), or 0 when the covariance is degenerate (D or the denominator not
// positive): such an ellipse shrinks to its centre.
static long double SemiAxis(long double d, long double denominator) {
  if (!(d > 0) || !(denominator > 0)) return 0;
  const long double rho = std::sqrt(d / denominator);
  return std::isfinite(rho) ? rho : 0;
}

std::string ErrorEllipse(double a, double b, double caa, double cbb, double cab, double factor,
                         double unit, const char* lineType, int16_t& labelX, int16_t& labelY,
                         bool firstOfHarmonic) {
  const double phi = 0.5 * PolarAngle(2 * cab, caa - cbb);
  const long double cosPhi = CosReal(phi), sinPhi = SinReal(phi), sin2Phi = SinReal(2 * phi);
  const long double d = static_cast<long double>(caa) * cbb - static_cast<long double>(cab) * cab;
  const long double rho1 = SemiAxis(d, cbb * cosPhi * cosPhi - cab * sin2Phi + caa * sinPhi * sinPhi);
  const long double rho2 = SemiAxis(d, cbb * sinPhi * sinPhi + cab * sin2Phi + caa * cosPhi * cosPhi);
  std::string text = lineType;
  for (int j = 0; j <= 50; ++j) {
    double s = 0, c = 0;
    SinCos(static_cast<double>(j * kEllipseStep), s, c);
    const long double p = rho1 * factor * c, q = rho2 * factor * s;
    const long double x = p * cosPhi - q * sinPhi, y = p * sinPhi + q * cosPhi;
    const int16_t px = Coordinate16(kCentreX + (a + x) * unit);
    const int16_t py = Coordinate16(kCentreY + (b + y) * unit);
    if (j == 1) text += ";PD";
    else if (j > 1) text += ",";
    text += IntCoordinate(px) + "," + IntCoordinate(py);
    if ((firstOfHarmonic && j == 0) || px >= labelX) {
      labelX = px;
      labelY = py;
    }
  }
  return text + ";";
}

// The radius R of the reference circle (mag): the round step above 1.1 times the largest
// distance of a harmonic plus its scaled errors.
static double ReferenceRadius() {
  double m = 0;
  const double f = fitScatter;
  for (int k = 1; k <= objectInfo.fitDegree; ++k) {
    const CoefficientEntry& a = coefficientTable.entry[CosineEntry(packetTable.count, k)];
    const CoefficientEntry& b = coefficientTable.entry[SineEntry(packetTable.count, k)];
    const long double fa = f * static_cast<long double>(a.error);
    const long double fb = f * static_cast<long double>(b.error);
    RaiseTo(m, static_cast<double>(std::sqrt(static_cast<long double>(a.value) * a.value +
                                             static_cast<long double>(b.value) * b.value +
                                             fa * fa + fb * fb)));
  }
  double x = MaxReal(0.001, static_cast<double>(kMargin * m * MaxReal(1.0, f)));
  if (!std::isfinite(x)) x = 0.001;
  return NiceStep(x);
}

static std::string Title(double radius) {
  return "PU" + IntCoordinate(plotLayout.secondTitleX) + "," +
         IntCoordinate(plotLayout.secondTitleY) + ";" +
         Label(ConvertText(kConvertPlotLabel, objectInfo.name)) + "SI0.15,0.30;LB" +
         std::string(kLabelLineEnd) + "Rayon: " + RealToText(radius, 0, 4) + "mag" +
         std::string(kLabelLineEnd) + "f=" + RealToText(fitScatter, 0, 3) + kLabelEnd + ";";
}

static std::string AxesAndCircle() {
  const int32_t left = plotLayout.left, bottom = plotLayout.phaseBottom;
  return "PU" + IntCoordinate(left) + "," + IntCoordinate(kCentreY) + ";PD" +
         IntCoordinate(left + 2 * kRadius) + "," + IntCoordinate(kCentreY) + ";" + Label("a") +
         "PU" + IntCoordinate(kCentreX) + "," + IntCoordinate(bottom) + ";PD" +
         IntCoordinate(kCentreX) + "," + IntCoordinate(bottom + 2 * kRadius) + ";" + Label("b") +
         "PU" + IntCoordinate(kCentreX) + "," + IntCoordinate(kCentreY) + ";CI" +
         IntCoordinate(kRadius) + ";";
}

static std::string Harmonic(int k, double unit) {
  const int ia = CosineEntry(packetTable.count, k), ib = SineEntry(packetTable.count, k);
  const double a = coefficientTable.entry[ia].value, b = coefficientTable.entry[ib].value;
  const double caa = covarianceMatrix.element[ia][ia], cbb = covarianceMatrix.element[ib][ib];
  const double cab = covarianceMatrix.element[ia][ib];
  int16_t labelX = 0, labelY = 0;
  std::string text = ErrorEllipse(a, b, caa, cbb, cab, 1.0, unit, "LT;PU", labelX, labelY, true);
  text += ErrorEllipse(a, b, caa, cbb, cab, fitScatter, unit, "LT3,1.5;PU", labelX, labelY, false);
  const int order = k + (objectInfo.noFundamental ? 1 : 0);
  return text + "PU" + IntCoordinate(labelX) + "," + IntCoordinate(labelY) + ";LT;" +
         Label(IntToText(order, 0));
}

void WriteHarmonicPlot() {
  const double radius = ReferenceRadius();
  const double unit = kRadius / radius;
  PlotFile plot;
  OpenPlotFile(plot, kHarmonicPlot);
  PlotWrite(plot, Title(radius));
  PlotWrite(plot, AxesAndCircle());
  for (int k = 1; k <= objectInfo.fitDegree; ++k) PlotWrite(plot, Harmonic(k, unit));
  WriteCreditAndClose(plot, false);
}
