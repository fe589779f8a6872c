// The heliocentric light-time correction of a measurement, from a low-precision position of the
// Sun (mean longitude and anomaly with a two-term equation of the centre, referred to J2000.0)
// and the object's equatorial coordinates.
//
// Depends only on the trigonometry of this folder.
#pragma once

// Light time between the Earth and the Sun projected on the object's direction.
//   jd       Julian day of the measurement (days)
//   ra, dec  the object's right ascension and declination (radians)
// Returns the correction in days, positive when the object lies towards the Sun (at most about
// 0.0058 d); subtract it from the Earth time to get heliocentric time.
double LightTimeCorrection(double jd, double ra, double dec);
