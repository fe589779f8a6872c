// The exit status of a run of palvenor, for the batches that start it: 0 when the run did what
// it was asked (a result, a conversion, /INIT or /FINI), 1 when it ended without a result and
// the report says why, 2 on a failure (a file that could not be read or written, an object not
// found, an unknown switch, a usage error). A run that meets several keeps the highest.
#pragma once

inline constexpr int kStatusDone = 0;
inline constexpr int kStatusNoResult = 1;
inline constexpr int kStatusFailure = 2;

// Raises the run's status to `status` when it is higher.
void RaiseExitStatus(int status);

// The run's status so far.
int RunExitStatus();

// For tests that run several command lines in one process: the status starts again at 0.
void ResetExitStatus();
