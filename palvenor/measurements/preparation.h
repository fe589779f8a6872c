// The preparation of the selected object's measurements for the fit, and its console summary.
//
// After the observation file is read: the final and HTML names, the heliocentric light-time
// correction of the times flagged "T"/"t", the magnitude corrections, the excluded points, the
// limits of the Fourier degrees, the weights, the packets by first appearance, the epoch when the
// file gives none, and the time span with its date texts, which later steps read.
#pragma once

#include <string>

// Smallest and largest time of the stored measurements after the light-time correction
// (Julian days). The time-line plots change them at the end of the analysis.
extern double firstTime;
extern double lastTime;

// Dates of firstTime, of the epoch and of lastTime as YYYY-MM-DD (10 characters each), dated by
// the nearest midnight (0 h UT).
extern std::string FirstDateText;
extern std::string EpochDateText;
extern std::string LastDateText;

// The epoch as YYYY-MM-DD.ddddd: the date with five decimals of the day (16 characters at most).
extern std::string EpochText;

// Prepares the measurements of the selected object in the run-wide records (ObjectInfo, the
// store, PacketTable) and writes the object's summary on the console, ending with the nominal
// period, then names the measurements that stand alone in time. Runs once, when the store holds
// at least one measurement.
void PrepareObservations();

// Brings the time span and the date texts above back to their state at the start of a run.
void ResetPreparationRecords();
