// The steps of the run between the object's summary and the end-of-analysis output: the
// refusal of the automatic mode for objects that forbid it, the question of the period scan,
// the scan and the period it finds, the estimated period, the question of optimising the
// period, and the fit with its final corrections.
#pragma once

// Runs these steps for the prepared object. Returns false when the run goes straight to its
// end without analysis (automatic mode refused, or too few measurements for the fit).
bool FindPeriodAndFit();
