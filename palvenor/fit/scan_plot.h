// The plot of the period scan (letter position 7): scatter against trial period on a
// logarithmic vertical scale, the trial curve as one long pen-down instruction, the period axis,
// the markers of the best period and of the local minima, the title, the epoch and the table of
// the minima.
#pragma once

#include <cstdint>
#include <string>

#include "palvenor/fit/period_scan.h"
#include "palvenor/fit/scan_grid.h"

// y(v) = 5500 / ln 11 x ln(1 + v) + 1000: 0 at 1000, 10 at 6500 (plotter units).
double ScanPlotY(double scatter);

// The header, the frame, the labelled vertical axis and "DI0,-1;".
std::string ScanPlotStart();

// Appends the coordinates of trial m to `out`: "PU" x "," y for m = 0, "," x "," y after, and
// the pen-down restarts every 16384 points.
void AppendScanPlotPoint(const ScanGrid& grid, int32_t m, double scatter, std::string& out);

// ";" after the last trial, the period axis, the markers, the title and epoch, the table of
// minima and the closing credit label.
std::string ScanPlotFinish(const ScanGrid& grid, const ScanTracker& tracker,
                           const std::string& name, const std::string& epochText);
