// The phase coverage of the measurements folded at a period: how much of the cycle they fill and
// the largest gap they leave. The reliability code and the choice of the search degree read it.
#pragma once

#include "palvenor/records/records.h"

// The phase coverage counts the rotation in this many equal bins.
inline constexpr int kCoverageBins = 20;

// The measurements of the shape fit folded at a period.
struct PhaseCoverage {
  int points = 0;         // measurements folded (those left out of the fit are not)
  double covered = 0;     // share of the kCoverageBins bins holding a measurement
  double largestGap = 1;  // largest empty stretch between neighbouring phases (rotations)
};

// The measurements of the store, folded at `period` from `epoch`.
PhaseCoverage FoldedCoverage(const ObservationStore& store, double epoch, double period);
