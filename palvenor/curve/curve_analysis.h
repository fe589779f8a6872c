// The analysis of the fitted model curve: the model sampled at 720 rotation angles with its
// standard error, its extremes, the amplitudes with their errors, the time of the bisector of
// the faint extremum, the magnitude ranges of the plots, and the date until which the period
// keeps the rotational phase known.
//
// The model of packet 1 at rotation angle phi (radians) is v(phi) = sum d_i x value_i over the
// coefficients 1..n = Z + 2H, with d_1 = 1, the other zero points 0, and for harmonic k
// d = cos((k + s) phi), sin((k + s) phi) (s = 1 with H0Z); its error is the square root of
// d' C d with C the covariance matrix of the last solve. All reals are 64-bit, sums are formed
// in 80-bit. The record lives to the end of the run; the plots and the catalogue row read it.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kCurveSamples = 720;  // model samples per rotation, phi_j = j x pi/360

struct CurveSample {
  double value = 0;  // model magnitude v_j (mag)
  double error = 0;  // its standard error e_j (mag)
};

struct CurveAnalysis {
  CurveSample samples[kCurveSamples];
  double vMin = 0, angleMin = 0;  // brightest model sample (mag) and its angle (radians)
  double vMax = 0, angleMax = 0;  // faintest model sample (mag) and its angle (radians)
  int16_t jMax = 0;               // index of the faintest sample
  double amplitude = 0, amplitudeError = 0;        // v(angleMax) - v(angleMin) (mag)
  double maxAboveMean = 0, maxAboveMeanError = 0;  // "Mmax-Mmoy": Fourier part at angleMax
  double meanAboveMin = 0, meanAboveMinError = 0;  // "Mmoy-Mmin": minus that at angleMin
  double dataLow = 0, dataHigh = 0;  // range of the measurements, rounded outward to 0.1 mag
  double bandLow = 0, bandHigh = 0;  // range of the band v +- e, rounded outward to 0.1 mag
  double period = 0, periodError = 0, relativePeriodError = 0;  // refined period (days)
};

extern CurveAnalysis curveAnalysis;
extern std::string BisectorTimeText;  // (25) empty unless the bisector was found
extern std::string ExpiryDateText;    // (10) YYYY-MM-DD, or "?"

// The period of the time-line titles and model curves and of the polar plot (days): the
// folding period when the analysis starts; the first time line replaces it with the refined
// period, which then holds for the plots that follow.
extern double currentPeriod;

// Sets currentPeriod to the folding period; then the ranges of the measurements, the sampled model, the bisector time ("v=" console line when it
// is found), the amplitudes and the ranges of the model band. First step of the end of the
// analysis; reads the store, ObjectInfo, PacketTable, RunOptions and the fit records.
void AnalyseModelCurve();

// The refined period with its error and the expiry date ("M=" console line when the period
// has an error). Runs inside the phased light-curve plot, between its title and its legend.
void AnalysePeriodExpiry();

// A crossing of the bisector level by the sampled model: its phase (a fraction of a rotation,
// 0 = not found) and the error of the phase.
struct LevelCrossing {
  double phase = 0;
  double error = 0;
};
// The crossing of `level` on the rising side of the faintest sample (searched backwards from
// it, v_i < level <= v_i+1) and on its falling side (searched forwards, v_i > level >= v_i+1).
LevelCrossing RisingCrossing(const CurveAnalysis& a, double level);
LevelCrossing FallingCrossing(const CurveAnalysis& a, double level);

// Model magnitude and its standard error at rotation angle phi (radians).
CurveSample ModelAt(double phi);

// "-" inserted before the 5th and again before the 8th character of text: YYYYMMDD... becomes
// YYYY-MM-DD...; the result keeps at most `max` characters.
std::string DashedDate(const std::string& text, std::size_t max);

// Brings the record and its two texts back to the start of a run.
void ResetCurveAnalysis();
