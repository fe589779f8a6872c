// The order of the columns of an ALCDEF block, told by its data. A block's lines are
// DATA=JD|MAG|MAGERR|AIRMASS, but some files write JD|AIRMASS|MAG|MAGERR under that heading:
// read as written, their "magnitudes" are the airmass, between 1 and about 3, following the
// height of the object over the night, and the true light curve sits where the error belongs.
//
// A block is read JD|AIRMASS|MAG|MAGERR when all of this holds:
//  1. At least 6 data lines, every one with four fields that read as numbers.
//  2. The second column lies within 1 to 5: sec z is 1 at the zenith and 5 at 11.5 degrees of
//     altitude, below which nobody measures a light curve.
//  3. The fourth column, which should hold the airmass (1 or more) or nothing (0), holds errors:
//     every value above 0 and at most 0.5 mag.
//  4. The second column varies over the block by at least 0.01: a column that hardly varies
//     shows no curve to recognise.
//  5. The second column follows the airmass of a fixed object over the block: 1/X = A +
//     B cos(theta) + C sin(theta), theta the sidereal angle of the time (cos z = sin(latitude)
//     sin(declination) + cos(latitude) cos(declination) cos(hour angle), so A = sin(latitude)
//     sin(declination) and R = sqrt(B^2 + C^2) = cos(latitude) cos(declination)), fitted by
//     least squares, leaves a scatter of at most 0.001 in X (root mean square on n - 3 degrees
//     of freedom), and the fit is a sky's: A + R, the cosine of the least zenith distance, and
//     R are at most 1, each within 0.02 for the fit's own uncertainty on a short block. An
//     airmass computed and written to 3 decimals leaves 0.0003 (the rounding) plus what the
//     airmass formulas add to sec z near the horizon and the object's own motion; real
//     magnitudes leave their noise, 0.002 mag and more: the smoothest light curves of the
//     corpus, shifted by whole magnitudes to lie within 1 to 5, leave 0.0025 and more. An
//     airmass written with 2 decimals leaves 0.003 by its rounding alone, as much as the noise
//     of good photometry, and is not recognised.
// On the 416 real files of the corpus this holds for the 34 blocks written that way (five
// files) and for no other; written back in that order, 94 % of the corpus's real airmass
// columns would be recognised.
#pragma once

#include <string>
#include <vector>

inline constexpr double kSiderealDay = 0.99726957;     // days
inline constexpr int kAirmassLeastLines = 6;
inline constexpr double kLeastAirmass = 1.0;
inline constexpr double kGreatestAirmass = 5.0;
inline constexpr double kGreatestMovedError = 0.5;     // mag
inline constexpr double kAirmassLeastVariation = 0.01;
inline constexpr double kAirmassGreatestScatter = 0.001;
inline constexpr double kAirmassSkyTolerance = 0.02;

// How a block's data lines are read.
enum class AlcdefColumnOrder {
  kAsWritten,     // JD|MAG|MAGERR|AIRMASS
  kAirmassSecond  // JD|AIRMASS|MAG|MAGERR
};

// The least-squares airmass curve of a fixed object through (time, airmass) points.
struct AirmassCurveFit {
  bool fitted = false;    // false with fewer than 4 points, times that do not fix the curve,
                          // or a curve that runs below the horizon at a point
  double scatter = 0;     // root mean square of X - fitted X, on n - 3 degrees of freedom
  double transitCosine = 0;  // A + R: 1/X at the transit, the cosine of the zenith distance
  double amplitude = 0;      // R = sqrt(B^2 + C^2)
};

// Fits 1/X = A + B cos(theta) + C sin(theta), theta = 2 pi t / sidereal day, to the points
// (times in days, airmass X >= 0), each weighted so that its residual is in X.
AirmassCurveFit FitAirmassCurve(const std::vector<double>& times,
                                const std::vector<double>& airmass);

// The order of the block whose data lines are `lines`, each line's fields (the time first)
// with the blanks around them removed.
AlcdefColumnOrder BlockColumnOrder(const std::vector<std::vector<std::string>>& lines);
