// The harmonic coefficient plot: each fitted harmonic as the point (a_k, b_k) in the plane of
// its cosine and sine coefficients, with its formal error ellipse and the one scaled by the
// fit's residual factor f, labelled with the harmonic number; a circle of a round radius in
// magnitudes encloses all harmonics.
//
// Written to the plot file of letter position 3. The circle of radius 2900 plotter units around
// (3400, 3900) stands for the radius R (mag) chosen by NiceStep.
#pragma once

#include <cstdint>
#include <string>

// One error ellipse of a harmonic as a polyline of 51 points, the last equal to the first.
//   a, b       the coefficients of the harmonic, its centre (mag)
//   caa, cbb, cab  its variances and covariance (mag^2)
//   factor     1 for the formal ellipse, f for the scaled one
//   unit       plotter units per magnitude
// The text is lineType + the first point, ";PD" and the other points joined by ",", then ";".
// labelX, labelY move to every point whose x is not less than labelX (the last of equal ones).
std::string ErrorEllipse(double a, double b, double caa, double cbb, double cab, double factor,
                         double unit, const char* lineType, int16_t& labelX, int16_t& labelY,
                         bool firstOfHarmonic);

// Writes the whole file.
void WriteHarmonicPlot();
