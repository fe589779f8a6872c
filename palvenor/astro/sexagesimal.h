// Packed sexagesimal numbers D.MMSS (12.3045 = 12 h or degrees, 30 minutes, 45 seconds) and
// decimal units.
#pragma once

double SexagesimalToDecimal(double x);
double DecimalToSexagesimal(double x);
