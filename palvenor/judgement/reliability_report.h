// The reliability's lines of the report, in French: the alternatives of the scan with their
// relations, the amplitude against the noise, the phase coverage, the tests of the half and the
// double, the comparison by prediction, and the code with its reason.
#pragma once

#include <string>

#include "palvenor/judgement/period_alternatives.h"

// The French label of an alternative's relation; empty for none.
std::string RelationText(const PeriodAlternative& alternative);

// "37 %": a share as a whole percentage.
std::string PercentText(double share);

// "2.57": a number of rotations with two decimals.
std::string RotationsText(double rotations);

// The report lines of the assessment: the alternatives and the reliability line. Nothing for an
// object without result.
void WriteReliabilityReport();
