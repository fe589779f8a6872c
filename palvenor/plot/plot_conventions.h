// What every HP-GL plot file of palvenor shares: the file names, the header and the credit text
// (from io/plot_files.h), the layout of the plotting area, the number forms of coordinates, the pen choice per observer, the observer
// symbols, the optional texts and the closing credit label, and two small numeric operations
// for axes and for the polar plot.
//
// A plot file is a byte file written piece by piece without line ends; a line end (CR LF) is
// written only inside a label text. Coordinates are HP-GL plotter units in absolute mode, x to
// the right and y upwards. Every instruction ends with ";", every label with the character 3.
// The current pen is run-wide and survives from file to file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "palvenor/io/plot_files.h"

// The layout constants of the analysis plots (plotter units, fixed for the whole run).
struct PlotLayout {
  int16_t left = 500;           // left edge of the plotting area; the vertical axis
  int16_t width = 10000;        // width of the plotting area; the right edge is at 10500
  int16_t timeLine1Bottom = 1500, timeLine1Height = 5500;  // letter position 4
  int16_t timeLine2Bottom = 1500, timeLine2Height = 5500;  // letter position 5
  int16_t timeLine3Bottom = 1150, timeLine3Height = 5750;  // letter position 6
  int16_t phaseBottom = 1000, phaseHeight = 6000;          // phased light curve; polar, harmonic
  int16_t titleX = 700, titleY = 7200;         // title of the phase plot and the time lines
  int16_t legendY = 6950;                      // base line of the legends above the area
  int16_t secondTitleX = 100, secondTitleY = 7200;  // title of the polar and harmonic plots
};
inline constexpr PlotLayout plotLayout{};

// The pen last selected through PenSelect; 255 = no pen known yet. Never reset between files.
extern uint8_t currentPen;

// Decimal text of an integer coordinate: IntToText (n, 0).
std::string IntCoordinate(int32_t n);
// A coordinate computed as a real, rounded to a whole number: RealToText (x, 0, 0). A value
// beyond +-2^30 plotter units (infinities included) is held at the bound and a value that is not
// a number is written as 0, so that no plot file holds "nan", "inf" or an over-long number.
std::string RealCoordinate(double x);
// The integer nearest to a coordinate computed as a real (halves to even), held within +-2^30
// plotter units; a value that is not a number gives 0.
int32_t NearestCoordinate(long double x);

// HP-GL text that draws the symbol of `observer` (1..15) centred on (x, y); empty text for
// observer 0 or above 15. Observer 1 is a circle of radius 50; the others are polygons and
// stars from the symbol table, vertices on radius 50 (digits) or 20 (letters).
std::string ObserverSymbol(int32_t x, int32_t y, int16_t observer);

// s when the text switch (RunOptions.plotTexts) is on, else the empty text.
std::string OptionalText(std::string_view s);

// "SP" + pen + ";" when the pen changes, else the empty text; with the colour switch off every
// pen is 1, with it on pens above 1 fold into 2..8. Updates currentPen.
std::string PenSelect(uint8_t pen);

// 10 to the power (-0.4 x dm x E), E the object's flux exponent (ObjectInfo.fluxExponent).
//   dm  a magnitude difference (mag)
double FluxRatio(double dm);

// The axis step 1, 2, 5 or 10 times a power of ten that is chosen for x > 0
// (3 gives 5, 0.7 gives 1, 12 gives 20, 1 gives 1).
double NiceStep(double x);

// The step of the magnitude ticks of an axis over `range` magnitudes: 0.1, or for a range that
// would need more than kMaxMagnitudeTicks such ticks (a magnitude of 999999 in the file, a fit
// that diverged) the smallest 0.1 times a power of ten that stays within it, so that the plot
// stays a plot and not millions of ticks.
inline constexpr long double kMagnitudeTick = 0.1L;  // mag, 80-bit
inline constexpr int32_t kMaxMagnitudeTicks = 1000;
long double MagnitudeTickStep(long double range);
// The number of ticks after the first: nearest(range / step), as nearest(10 x range) for 0.1.
int32_t MagnitudeTickCount(long double range, long double step);

// Where the legend of the observers stands: `columns` names per row, `columnStep` units apart,
// rows `rowStep` units apart going down from y = `top`.
struct ObserverLegendLayout {
  int16_t columns;
  int16_t columnStep;
  int16_t top;
  int16_t rowStep;
};
inline constexpr ObserverLegendLayout kFourColumnLegend{4, 2600, 325, 175};   // phase, time lines
inline constexpr ObserverLegendLayout kThreeColumnLegend{3, 1800, 600, 150};  // polar plot

// The legend of the observers of ObserverTable: for each observer its symbols in a row (each
// after PenSelect (symbol + 1)), the last one 120 units left of its name, then PenSelect (1) and
// its name through ConvertText mode 2. Names start at x = column x step + W x 120 + 130, W the
// largest number of symbols of one observer.
std::string ObserverLegend(const ObserverLegendLayout& layout);

// One plot file being written. A file that cannot be created takes every write silently: plot
// failures are not reported and the run goes on.
struct PlotFile {
  std::FILE* file = nullptr;
};

// Creates (truncates) the file of letter position `position` and writes the header.
void OpenPlotFile(PlotFile& plot, int position);
// Writes the bytes of `text` as they stand.
void PlotWrite(PlotFile& plot, std::string_view text);
// "SI0.075,0.15;PU100,50;LB" + CreditText (through OptionalText when `optional`) + ETX + ";SP;",
// then closes the file.
void WriteCreditAndClose(PlotFile& plot, bool optional);
// Closes the file without writing anything more.
void ClosePlotFile(PlotFile& plot);

// The stub plot written to letter position 7 when no period scan is made: the header,
// "PU100,100;SI0.4,0.6;LBPas d'analyse", ETX, ";SP;" and one line end.
void WriteStubPlot();
