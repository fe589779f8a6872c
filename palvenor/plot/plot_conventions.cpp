// File names, header, number forms, pens, observer symbols, optional texts, credit label and the
// axis helpers shared by every plot file.
#include "palvenor/plot/plot_conventions.h"

#include <algorithm>
#include <cmath>

#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"
#include "palvenor/astro/trigonometry.h"
#include "palvenor/io/files.h"
#include "palvenor/io/html_text.h"
#include "palvenor/records/records.h"

uint8_t currentPen = 255;

std::string IntCoordinate(int32_t n) { return IntToText(n, 0); }

static constexpr double kCoordinateBound = 1073741824.0;  // 2^30 plotter units

std::string RealCoordinate(double x) {
  if (std::isnan(x)) x = 0;
  if (x > kCoordinateBound) x = kCoordinateBound;
  if (x < -kCoordinateBound) x = -kCoordinateBound;
  return RealToText(x, 0, 0);
}

int32_t NearestCoordinate(long double x) {
  if (std::isnan(x)) return 0;
  if (x > kCoordinateBound) return static_cast<int32_t>(kCoordinateBound);
  if (x < -kCoordinateBound) return -static_cast<int32_t>(kCoordinateBound);
  return static_cast<int32_t>(RoundHalfEven(x));
}

// ---- Observer symbols -----------------------------------------------------------------------

struct SymbolShape {
  int16_t divisions;  // the full turn is cut into this many angle steps
  const char* steps;  // digit: steps on radius 50; letter A..J: steps on radius 20
};

// Entries for the observer numbers 2..15 (1 is the circle).
static constexpr SymbolShape kSymbolShapes[16] = {
    {0, ""},            {0, ""},
    {8, "12222"},       // 2 square, corners on the diagonals
    {8, "02222"},       // 3 diamond, corners on the axes
    {8, "1B1B1B1B1"},   // 4 four-pointed star, points on the diagonals
    {12, "04444"},      // 5 triangle, apex up
    {10, "0B1B1B1B1B1"},  // 6 five-pointed star, point up
    {10, "022222"},     // 7 pentagon, corner up
    {8, "0B1B1B1B1"},   // 8 four-pointed star, points on the axes
    {12, "24444"},      // 9 triangle, apex down
    {10, "1B1B1B1B1B1"},  // 10 five-pointed star, point down
    {10, "122222"},     // 11 pentagon, corner down
    {12, "1262626"},    // 12 crossed figure of three strokes
    {12, "3262626"},    // 13 the same, turned
    {12, "34444"},      // 14 triangle, apex left
    {12, "14444"},      // 15 triangle, apex right
};

static constexpr long double kTwoPi = 6.283185307179586476925L;

std::string ObserverSymbol(int32_t x, int32_t y, int16_t observer) {
  if (observer < 1 || observer > 15) return {};
  if (observer == 1) return "PU" + IntCoordinate(x) + "," + IntCoordinate(y) + ";CI50;";
  const SymbolShape& shape = kSymbolShapes[observer];
  const long double step = kTwoPi / shape.divisions;
  std::string text = "PU";
  int sum = 0;
  bool first = true;
  for (const char* c = shape.steps; *c != '\0'; ++c) {
    double radius = 50;
    if (*c >= '0' && *c <= '9') {
      sum += *c - '0';
    } else {
      sum += *c - 'A';
      radius = 20;
    }
    double s = 0, co = 0;
    SinCos(static_cast<double>(sum * step), s, co);
    text += RealCoordinate(x - radius * s) + "," + RealCoordinate(y + radius * co);
    text += first ? ";PD" : ",";
    first = false;
  }
  text.back() = ';';
  return text;
}

// ---- Texts and pens -------------------------------------------------------------------------

std::string OptionalText(std::string_view s) {
  return runOptions.plotTexts ? std::string(s) : std::string();
}

std::string PenSelect(uint8_t pen) {
  if (!runOptions.colour) pen = 1;
  else if (pen > 1) pen = static_cast<uint8_t>((pen - 2) % 7 + 2);
  if (pen == currentPen) return {};
  currentPen = pen;
  return "SP" + IntToText(pen, 0) + ";";
}

// ---- Observer legend -----------------------------------------------------------------------

// Number of symbol numbers 1..15 that belong to observer i.
static int SymbolCount(int observer) {
  int n = 0;
  for (int c = 1; c <= kMaxObservers; ++c) n += observerTable.symbolObserver[c] == observer;
  return n;
}

std::string ObserverLegend(const ObserverLegendLayout& layout) {
  int widest = 0;
  for (int i = 1; i <= observerTable.count; ++i) widest = std::max(widest, SymbolCount(i));
  std::string text;
  for (int i = 1; i <= observerTable.count && i <= kMaxObservers; ++i) {
    const int32_t x0 = ((i - 1) % layout.columns) * layout.columnStep + widest * 120 + 130;
    const int32_t y0 = layout.top - ((i - 1) / layout.columns) * layout.rowStep;
    int counter = SymbolCount(i);
    for (int c = 1; c <= kMaxObservers; ++c) {
      if (observerTable.symbolObserver[c] != i) continue;
      text += PenSelect(static_cast<uint8_t>(c + 1));
      text += ObserverSymbol(x0 - counter * 120, y0 + 50, static_cast<int16_t>(c));
      --counter;
    }
    text += PenSelect(1);
    text += "PU" + IntCoordinate(x0) + "," + IntCoordinate(y0) + ";LB";
    text += ConvertText(kConvertPlotLabel, observerTable.names[i]);
    text += kLabelEnd;
    text += ';';
  }
  return text;
}

// ---- Numeric helpers ------------------------------------------------------------------------

static constexpr long double kLn10 = 2.302585092994045684018L;

double FluxRatio(double dm) {
  return static_cast<double>(
      std::exp(kLn10 * -0.4L * static_cast<long double>(dm) * objectInfo.fluxExponent));
}

double NiceStep(double x) {
  long double e = std::log(static_cast<long double>(x)) / kLn10;
  e = e < 0 ? TruncReal(e) - 1 : TruncReal(e);
  // The power of ten is held as a 64-bit real, so that x = 0.001 gives m = 1 exactly.
  const double p = static_cast<double>(std::exp(kLn10 * e));
  const double m = x / p;
  if (m > 5) return p * 10;
  if (m > 2) return p * 5;
  if (m > 1) return p * 2;
  return p;
}

long double MagnitudeTickStep(long double range) {
  long double step = kMagnitudeTick;
  while (std::isfinite(range) && range / step > kMaxMagnitudeTicks) step *= 10;
  return step;
}

int32_t MagnitudeTickCount(long double range, long double step) {
  if (!std::isfinite(range) || range < 0) return 0;
  return NearestCoordinate(step == kMagnitudeTick ? 10 * range : range / step);
}

// ---- Plot files -----------------------------------------------------------------------------

void OpenPlotFile(PlotFile& plot, int position) {
  plot.file = CreateOutputFile(PlotFileName(position));
  PlotWrite(plot, kPlotHeader);
}

void PlotWrite(PlotFile& plot, std::string_view text) {
  if (plot.file != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), plot.file);
}

void ClosePlotFile(PlotFile& plot) {
  CloseOutputFile(plot.file);
  plot.file = nullptr;
}

void WriteCreditAndClose(PlotFile& plot, bool optional) {
  std::string text = "SI0.075,0.15;PU100,50;LB";
  text += optional ? OptionalText(CreditText) : std::string(CreditText);
  text += kLabelEnd;
  text += ";SP;";
  PlotWrite(plot, text);
  ClosePlotFile(plot);
}

void WriteStubPlot() {
  PlotFile plot;
  OpenPlotFile(plot, kScanPlot);
  std::string text = "PU100,100;SI0.4,0.6;LBPas d'analyse";
  text += kLabelEnd;
  text += ";SP;";
  text += kLabelLineEnd;
  PlotWrite(plot, text);
  ClosePlotFile(plot);
}
