// Sine, cosine and the full-circle direction angle used by the plots, the moon phases and the
// period scan.
//
// Angles are radians. The functions compute in 80-bit extended precision and return values
// rounded to 64 bits. PolarAngle returns the direction of a point as an angle in [0, 2*pi),
// never negative, with 0 for the origin.
#pragma once

// sin x and cos x of an angle in radians, rounded to 64 bits.
double SinReal(double x);
double CosReal(double x);

// Both at once: s := sin x, c := cos x (the same values as SinReal and CosReal).
void SinCos(double x, double& s, double& c);

// Direction angle of the point (x, y).
//   y  the sine-side component
//   x  the cosine-side component
// Returns the angle in radians, 0 <= angle < 2*pi; (0, 0) and (x >= 0, 0) give 0, (x < 0, 0)
// gives pi.
double PolarAngle(double y, double x);
