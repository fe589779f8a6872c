// The phased light-curve plot, in the order in which its instructions stand in the file.
#include "palvenor/plot/phase_plot.h"

#include <cmath>
#include <string>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/io/html_text.h"
#include "palvenor/records/records.h"

// Magnitude range and scale of the plot.
struct PhaseScale {
  double low = 0, high = 0;  // Ylo (bright, top) and Yhi (faint, bottom) (mag)
  double scale = 0;          // plotter units per magnitude
};

static int32_t Nearest(long double x) { return NearestCoordinate(x); }

// The end mark has to stand before the semicolon: a label's text runs up to that mark, so a
// semicolon ahead of it would be drawn as a character.
static std::string Label(const std::string& text) {
  return "LB" + text + kLabelEnd + ";";
}

// Ylo and Yhi from the rounded ranges. The ranges are rounded outward, so Yhi > Ylo; should
// the values still meet (or not be numbers), the range is widened to 0.1 magnitude so that no
// scale divides by zero.
static PhaseScale MagnitudeScale() {
  PhaseScale s;
  s.low = MinReal(curveAnalysis.bandLow, curveAnalysis.dataLow);
  s.high = MaxReal(curveAnalysis.bandHigh, curveAnalysis.dataHigh);
  // Written as a negation so that a NaN in either bound also lands here; the second test catches
  // an infinite range.
  if (!(s.high > s.low) || !std::isfinite(s.high - s.low)) {
    // A finite low is kept and only high is replaced: data all at 12.3 give the range 12.3 to
    // 12.4. A low that is infinite or NaN gives 0 to 0.1.
    if (!std::isfinite(s.low)) s.low = 0;
    s.high = s.low + 0.1;
  }
  s.scale = plotLayout.phaseHeight / (s.high - s.low);
  return s;
}

// Without plotTexts the pen move and an empty label are still written, so the instructions keep
// their sequence.
static std::string FirstLegendColumn() {
  std::string text = "PU700,6950;LB";
  if (runOptions.plotTexts) {
    text += "E=" + EpochText + std::string(kLabelLineEnd);
    text += "M=" + ExpiryDateText + std::string(kLabelLineEnd);
    text += "T=" + RealToText(curveAnalysis.period, 0, 8) + " (" +
            RealToText(curveAnalysis.periodError, 0, 8) + ")" + std::string(kLabelLineEnd);
    text += "f=" + RealToText(fitScatter, 0, 3);
  }
  return text + kLabelEnd + ";";
}

// The lines "a<order>=value (error)" or "b<order>=..." of the harmonics, joined by line ends.
static std::string HarmonicLines(char letter, bool sine) {
  // Without a fundamental the first fitted harmonic has order 2, so k = 1 is printed as "a2" or
  // "b2". Only the printed number shifts; the table is still looked up with k.
  const int shift = objectInfo.noFundamental ? 1 : 0;
  std::string text;
  for (int k = 1; k <= objectInfo.fitDegree; ++k) {
    const int i = sine ? SineEntry(packetTable.count, k) : CosineEntry(packetTable.count, k);
    const CoefficientEntry& e = coefficientTable.entry[i];
    if (k > 1) text += kLabelLineEnd;
    text += letter + IntToText(k + shift, 0) + "=" + RealToText(e.value, 7, 4) + " (" +
            RealToText(e.error, 6, 4) + ")";
  }
  return text;
}

// The zero points are entries 1 to packetTable.count of the same coefficient table that holds the
// harmonics.
static std::string ZeroPointLines() {
  std::string text;
  for (int i = 1; i <= packetTable.count; ++i) {
    const CoefficientEntry& e = coefficientTable.entry[i];
    if (i > 1) text += kLabelLineEnd;
    text += "c" + IntToText(i, 0) + "=" + RealToText(e.value, 8, 4) + " (" +
            RealToText(e.error, 6, 4) + ")";
  }
  return text;
}

static std::string CoefficientColumns() {
  // Columns start at 4, 6 and 8 tenths of the width. The product is taken before the integer
  // division; 4 / 10 on its own would be 0.
  const int x0 = plotLayout.titleX;
  const int w = plotLayout.width;
  const std::string y = "," + IntCoordinate(plotLayout.legendY) + ";";
  std::string text;
  if (runOptions.plotTexts)
    text += "PU" + IntCoordinate(x0 + w * 4 / 10) + y + Label(HarmonicLines('a', false));
  text += "PU" + IntCoordinate(x0 + w * 6 / 10) + y;
  text += Label(runOptions.plotTexts ? HarmonicLines('b', true) : std::string());
  text += "PU" + IntCoordinate(x0 + w * 8 / 10) + y;
  text += Label(runOptions.plotTexts ? ZeroPointLines() : std::string());
  return text;
}

// Ticks every 0.1 magnitude from the faint end (bottom) to the bright end (top).
static std::string MagnitudeAxis(const PhaseScale& s) {
  const long double range = static_cast<long double>(s.high) - s.low;
  const long double step = MagnitudeTickStep(range);
  const int32_t n = MagnitudeTickCount(range, step);
  std::string text;
  // Runs from the brightest tick down to i = 0, the faint end at phaseBottom. With high = 12.5, a
  // range of 0.5 and a step of 0.1, i = 3 is labelled 12.2 and stands at three fifths of the
  // height.
  for (int32_t i = n; i >= 0; --i) {
    const std::string y =
        IntCoordinate(plotLayout.phaseBottom + Nearest(plotLayout.phaseHeight * step * i / range));
    text += "PU50," + y + ";" + Label(RealToText(static_cast<double>(s.high - step * i), 4, 1));
    // Writing the label moved the pen, so the tick needs its own PU. It ends at x = 500, on the
    // magnitude axis.
    text += "PU,400," + y + ";PD,500," + y + ";";
  }
  return text;
}

static std::string PhaseAxis() {
  // Turns the labels to run downwards from their ticks. The direction stays in force until
  // WritePhasePlot writes "DI1,0;".
  std::string text = "DI0,-1;";
  for (int i = 0; i <= 20; ++i) {
    const std::string x =
        IntCoordinate(plotLayout.left + Nearest(static_cast<long double>(plotLayout.width) / 20 * i));
    text += "PU" + x + ",1000;PD" + x + ",900;" + Label(RealToText(0.05L * i, 0, 2));
  }
  return text;
}

// One of the five model polylines: offset -2, -1, 0, +1, +2 times the error (f times for +-2),
// 727 points running three samples past both edges.
static std::string ModelPolyline(int offset, const PhaseScale& s) {
  std::string text = offset == 0 ? "LT;PU" : (offset == 1 || offset == -1) ? "LT6,1.5;PU"
                                                                            : "LT3,1.5;PU";
  const long double factor = offset == 2 || offset == -2 ? fitScatter : 1.0L;
  // A negative offset adds the error, giving a fainter curve lower on the plot; a positive one
  // subtracts it. Offset -2 with value 12.30, error 0.02 and f = 1.5 draws 12.33.
  const long double sense = offset < 0 ? 1 : offset > 0 ? -1 : 0;
  for (int j = -3; j <= 723; ++j) {
    // Adding kCurveSamples before the remainder keeps the index from going negative: j = -3 reads
    // the third sample from the end. The 720 steps per width used for x must agree with
    // kCurveSamples.
    const CurveSample& q = curveAnalysis.samples[(j + kCurveSamples) % kCurveSamples];
    const long double w = q.value + sense * (q.error * factor);
    const long double x = plotLayout.left + static_cast<long double>(plotLayout.width) / 720 * j;
    const long double y = plotLayout.phaseBottom + plotLayout.phaseHeight * (s.high - w) /
                                                       (static_cast<long double>(s.high) - s.low);
    text += RealCoordinate(static_cast<double>(x)) + "," + RealCoordinate(static_cast<double>(y));
    // The first point follows PU, the rest follow a single PD as one stroke, so the line pattern
    // runs on without restarting.
    text += j == -3 ? ";PD" : (j == 723 ? ";" : ",");
  }
  return text;
}

// Phase of time t in [0, 1) with the folding period and the epoch.
static long double PhaseOf(double t) {
  // A period that is zero, negative or NaN puts every measurement at phase 0, the left edge,
  // instead of dividing by it.
  if (!(foldingPeriod > 0)) return 0;
  // Adding 1 and taking the fraction again lifts times before the epoch into range: -2.25 periods
  // gives phase 0.75.
  return FracReal(FracReal((t - objectInfo.epoch) / foldingPeriod) + 1);
}

static std::string Measurements(const PhaseScale& s) {
  std::string text;
  for (int i = 1; i <= observationStore.count; ++i) {
    const Observation& o = observationStore.observation[i];
    // Observations with symbol 0 are left out of the plot.
    if (o.symbol == 0) continue;
    const int32_t x = plotLayout.left + Nearest(plotLayout.width * PhaseOf(o.time));
    // Height above the faint edge in magnitudes: with high = 12.5 and a scale of 10000, magnitude
    // 12.3 stands 2000 units above phaseBottom.
    const long double u = static_cast<long double>(s.high) - o.magnitude;
    text += PenSelect(static_cast<uint8_t>(o.symbol + 1));
    text += ObserverSymbol(x, plotLayout.phaseBottom + Nearest(s.scale * u), o.symbol);
    if (runOptions.errorBars) {
      const std::string xs = IntCoordinate(x);
      // The bar runs from the bright end to the faint end; a sigma of 0.02 at that scale reaches
      // 200 units to each side.
      text += "PU" + xs + "," +
              RealCoordinate(static_cast<double>(plotLayout.phaseBottom + (u + o.sigma) * s.scale)) +
              ";PD" + xs + "," +
              RealCoordinate(static_cast<double>(plotLayout.phaseBottom + (u - o.sigma) * s.scale)) +
              ";";
    }
  }
  // Back to pen 1, so that the marks and texts after the measurements don't take the last
  // observer's pen.
  return text + PenSelect(1);
}

// Open arrowheads on both sides pointing at the bisector level.
static std::string BisectorMarks(const PhaseScale& s) {
  const long double level = objectInfo.bisector;
  // A level outside the magnitude range, or a NaN one, gives no marks.
  if (!runOptions.plotTexts || !(s.low <= level && level <= s.high)) return {};
  const int32_t y = plotLayout.phaseBottom + Nearest((s.high - level) * s.scale);
  const std::string up = IntCoordinate(y + 35), at = IntCoordinate(y), down = IntCoordinate(y - 35);
  // The tips touch x = 500 and 10500, the ends of the bottom line drawn in WritePhasePlot. These
  // are fixed numbers, so a changed frame needs them changed too.
  return "PU430," + up + ";PD500," + at + ",430," + down + ";PU10570," + up + ";PD10500," + at +
         ",10570," + down + ";";
}

static std::string RemarkStamp() {
  const std::string& remark = objectInfo.remark;
  if (remark.empty()) return {};
  // The text climbs at 45 degrees and starts 30 units further left for each character: 20
  // characters start at x = 9400. Afterwards the direction is restored, the character size is not.
  return "SI0.2,0.4;PU" + IntCoordinate(10000 - 30 * static_cast<int32_t>(remark.size())) +
         ",1100;DI1,1;" + Label(OptionalText(ConvertText(kConvertPlotLabel, remark))) + "DI1,0;";
}

// The plotter keeps its line type, pen, direction and character size between instructions, so each
// part below depends on what the earlier ones left set; reordering them changes how later parts
// are drawn.
void WritePhasePlot() {
  PlotFile plot;
  OpenPlotFile(plot, kPhasePlot);
  // One stroke draws the bottom line and the left axis. SI follows the name, so its size applies
  // to the legends and axis labels but not to the name.
  PlotWrite(plot, "PU10500,1000;PD500,1000,500,7000;PU700,7200;" +
                      Label(OptionalText(ConvertText(kConvertPlotLabel, objectInfo.name))) +
                      "SI0.15,0.30;");
  AnalysePeriodExpiry();
  const PhaseScale scale = MagnitudeScale();
  PlotWrite(plot, FirstLegendColumn());
  PlotWrite(plot, CoefficientColumns());
  PlotWrite(plot, MagnitudeAxis(scale));
  PlotWrite(plot, PhaseAxis());
  if (runOptions.modelCurve)
    for (int offset = -2; offset <= 2; ++offset) PlotWrite(plot, ModelPolyline(offset, scale));
  // The last model curve leaves a dashed line type set; without this reset the error bars and
  // bisector marks would be dashed.
  PlotWrite(plot, "LT;");
  PlotWrite(plot, Measurements(scale));
  PlotWrite(plot, BisectorMarks(scale));
  PlotWrite(plot, "DI1,0;");
  if (runOptions.plotTexts) PlotWrite(plot, ObserverLegend(kFourColumnLegend));
  PlotWrite(plot, RemarkStamp());
  WriteCreditAndClose(plot, true);
}
