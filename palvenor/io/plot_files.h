// What every HP-GL plot file of palvenor starts and ends with, below the drawing of any plot:
// the letter positions that name the files, the file names, the header, the label terminators
// and the credit text. The period scan writes its plot with these alone; the drawing
// conventions of the other plots are in plot/plot_conventions.h.
#pragma once

#include <string>
#include <string_view>

// Letter positions of the PlotLetterSet and the plot each one names.
inline constexpr int kPhasePlot = 1;
inline constexpr int kPolarPlot = 2;
inline constexpr int kHarmonicPlot = 3;
inline constexpr int kTimeLine1 = 4;
inline constexpr int kTimeLine2 = 5;
inline constexpr int kTimeLine3 = 6;
inline constexpr int kScanPlot = 7;  // the period scan, or the stub "Pas d'analyse"

// The header that opens every plot file: initialise, absolute coordinates, character set 1,
// pen speed 20, pen 1, pen thickness 0.001, solid lines, character size 0.3 x 0.6.
inline constexpr std::string_view kPlotHeader = "IN;PA;CS1;VS20;SP1;PT0.001;LT;SI0.3,0.6;";
inline constexpr char kLabelEnd = '\x03';          // ETX, the HP-GL label terminator
inline constexpr std::string_view kLabelLineEnd = "\r\n";  // next line of a multi-line label

// The text drawn at the bottom of the plots (plain ASCII, no accents).
inline constexpr std::string_view CreditText = "palvenor - analyse de courbes de lumiere";

// "r" + ObjectInfo.outputName + letter `position` (1..7) of plotLetterSet + ".hpg".
std::string PlotFileName(int position);
