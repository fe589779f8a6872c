// The run-wide outcome of the search for a second period, for the report, the catalogue row
// and the results table. One file defines it (second_period_outcome.cpp).
#pragma once

#include "palvenor/second_period/second_period.h"

struct SecondPeriodOutcome {
  bool asked = false;           // the search was asked for (SEP or /SEP) and the object has a result
  SecondPeriodResult result;    // what the search found
  double firstPeriod = 0;       // the first period the search started from (days)
  // The first period is the orbit's: it is at least the lower end of the orbit range, its curve
  // has narrow dips, and the second period is shorter: the rotation.
  bool firstIsOrbit = false;
  // The first period scanned again near itself on the measurements less the second curve, and
  // the same scan without taking the second curve away; `firstMoved` when the two differ by more
  // than a step of that scan.
  double firstAgain = 0;        // days, 0 when not scanned
  double firstBefore = 0;       // days
  bool firstMoved = false;
};
extern SecondPeriodOutcome secondPeriodOutcome;

// The French word of a kind: "courbe de Fourier", "\x82v\x82nements" (CP437), "".
const char* SecondKindText(SecondKind kind);

void ResetSecondPeriodOutcome();
