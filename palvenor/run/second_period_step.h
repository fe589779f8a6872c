// The step of the run after the first period's fit that searches a second period (SEP or
// /SEP), and its lines at the end of the report.
#pragma once

// Reads the store, the fit and the scan of the run; sets secondPeriodOutcome. Runs right after
// the fit, before the end of the analysis writes the catalogue row; writes nothing.
void SearchSecondPeriodOfTheRun();

// The report's lines about the second period, after the reliability's: nothing when the search
// was not asked for.
void WriteSecondPeriodReport();
