// The steps of the run between the object's summary and the end-of-analysis output: the
// refusal of the automatic mode for objects that forbid it, the question of the period scan,
// the scan and the period it finds (with the search degree chosen by the data between the
// scan's trials and its finish), the estimated period, the question of optimising the
// period, and the fit with its final corrections.
#pragma once

// Runs these steps for the prepared object. Returns false when the run goes straight to its
// end without analysis (automatic mode refused, or too few measurements for the fit).
bool FindPeriodAndFit();

// The scan of the run: the scan at ObjectInfo.searchDegree and, in the automatic mode with DRA,
// the choice of the search degree by the data (degree_choice.h) between its trials and its
// finish. The chosen degree becomes ObjectInfo.searchDegree, and the fit degree when that is
// lower; the plot's markers and table, the returned best period (days) and scanOutcome are those
// of the chosen degree's scan. Leaves the solution of the last trial (of that degree) in entries
// 1..Z + 2H of the coefficient table and in the covariance matrix.
double ScanPeriodsOfTheRun();
