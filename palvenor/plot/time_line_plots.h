// The three plots against time: time line 1 (the measurements and the model over the observed
// interval, letter position 4), time line 2 (the measurements alone, position 5) and time line
// 3 (the model predicted for the 1.2 days from the moment of the run, position 6). Each has a
// magnitude axis, a time axis in hours, days, ten-day steps or months with date and hour
// labels, circles for the full moons of its window and the credit label; time lines 1 and 2
// carry the observer legend.
//
// A time tau is drawn at x = 500 + 10000 (tau - T0) / (T1 - T0), a magnitude M at
// y = B + H (Yhi - M) / (Yhi - Ylo), the bright end at the top.
// The period in the titles and of the model curve is the run-wide current period (the folding
// period until time line 1 replaces it by the refined period).
#pragma once

#include <string>

#include "palvenor/fit/fit_records.h"
#include "palvenor/records/records.h"

// What the time lines read besides the store, the observer table, ObjectInfo, RunOptions and
// the coefficient table.
struct TimeLineData {
  double dataLow = 0, dataHigh = 0;  // range of the measurements, rounded to 0.1 (mag)
  double bandLow = 0, bandHigh = 0;  // range of the model band, rounded to 0.1 (mag)
  double firstTime = 0, lastTime = 0;  // earliest and latest measurement (Julian days)
  double epoch = 0;                  // E, phase origin of the model (Julian day)
  int packets = 1;                   // Z, entries before the harmonics
  int degree = 1;                    // H, number of harmonics
  int shift = 0;                     // s: 1 when the fundamental is left out
  double currentJulianDay = 0;       // the moment of the run: start of time line 3
};

// The time axis of a window T0 .. T1 at plot bottom B: ticks and their date or hour labels.
std::string TimeAxisText(double t0, double t1, int bottom);

// Circles at the lower end of the tick lines for the full moons of T0 .. T1.
std::string FullMoonText(double t0, double t1, int bottom);

// The model curve of a window as a polyline of Nc + 1 points ("LT;PU" x,y ";PD" ,x,y ...), or
// the empty text when Nc = nearest(100 (T1 - T0) / period) reaches 10000. Nc = 0 draws the two
// end points. With `lightTime` the model is taken at tau - LightTimeCorrection(tau, ra, dec):
// the clock times of the window are brought to heliocentric time, as the measurements were.
std::string ModelCurveText(double t0, double t1, int bottom, int height, double yLow, double yHigh,
                           double period, const TimeLineData& data, const CoefficientTable& table,
                           bool lightTime);

// Writes time line k (1, 2 or 3) to the plot file of letter position 3 + k. `currentPeriod`
// is the run-wide current period; time lines 1 and 3 set it to the refined period.
void WriteTimeLine(int k, const TimeLineData& data, double& currentPeriod);

// The three time lines in order, from the run-wide records (CurveAnalysis, the fit model, the
// time span of the preparation); `currentJulianDay` is the moment of the run (CurrentJulianDay,
// read once by the caller). Time line 1 replaces the run-wide currentPeriod by the refined
// period.
void WriteTimeLines(double currentJulianDay);
