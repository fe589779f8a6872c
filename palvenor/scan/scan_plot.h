// The plot of the period scan (letter position 7): scatter against trial period on a
// logarithmic vertical scale, the trial curve as one long pen-down instruction, the period axis,
// the markers of the best period and of the local minima, the title, the epoch and the table of
// the minima.
#pragma once

#include <cstdint>
#include <string>

#include "palvenor/scan_trials/scan_grid.h"
#include "palvenor/scan/scan_tracker.h"

// y(v) = 5500 / ln 11 x ln(1 + v) + 1000: 0 at 1000, 10 at 6500 (plotter units).
double ScanPlotY(double scatter);

// The y of a trial of the curve before rounding: ScanPlotY, at most the top of the axis (10).
double ScanPlotCurveY(double scatter);

// The header, the frame, the labelled vertical axis and "DI0,-1;".
std::string ScanPlotStart();

// The plotter unit of the period axis where trial m is drawn: 10000 / N x m + 500, rounded to
// the nearest whole number (halves to even); it never falls as m grows.
long long ScanPlotUnit(const ScanGrid& grid, int32_t m);

// Appends point number `point` (0, 1, ... in the order written) of the trial curve, for trial
// m: "PU" x "," y and ";PD" for the first point, "," x "," y after it. The pen-down
// instruction is restarted (";PU;PD") after every 16384th point that another point follows.
void AppendScanPlotPoint(const ScanGrid& grid, int32_t point, int32_t m, double scatter,
                         std::string& out);

// One trial of the curve, as the plot keeps it.
struct ScanPlotTrial {
  int32_t m = 0;
  double scatter = 0;
};

// The trials of the plotter unit of the period axis being filled. With more trials than units a
// unit keeps only its trials of the lowest and of the highest scatter (in trial order), so the
// curve draws the same at the plotter's resolution in a file of at most two points per unit;
// a unit of one or two trials writes them as they are.
struct ScanPlotEnvelope {
  long long unit = 0;      // rounded x of the trials held
  int32_t held = 0;        // trials on this unit so far
  ScanPlotTrial first, last, lowest, highest;
  int32_t written = 0;     // points of the curve written so far
};

// Takes trial m (0, 1, ... in order) into the envelope; appends the points of the unit it
// leaves to `out`.
void AddScanPlotTrial(ScanPlotEnvelope& envelope, const ScanGrid& grid, int32_t m, double scatter,
                      std::string& out);

// Appends the points of the last unit, after the last trial.
void FinishScanPlotTrials(ScanPlotEnvelope& envelope, const ScanGrid& grid, std::string& out);

// ";" after the last trial, the period axis, the markers, the title and epoch, the table of
// minima and the closing credit label.
std::string ScanPlotFinish(const ScanGrid& grid, const ScanTracker& tracker,
                           const std::string& name, const std::string& epochText);
