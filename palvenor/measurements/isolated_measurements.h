// Measurements that stand alone in time: one or a few dated far from all the others, as a date
// typed with a wrong year is. They stretch the time span that the period scan has to cover, so
// the console names them before the scan; nothing else changes.
//
// The rule: after sorting the times, a few measurements at either end (at most three, and at
// most one in twenty of all, but always one) are isolated when every gap between them and the
// rest is more than ten times the span the rest covers. Of the sets of ends that satisfy it the
// largest is named. The rest must span some time (two different times at least), or there is no
// scale to call anything far.
#pragma once

#include <string>

#include "palvenor/records/records.h"

inline constexpr int kMaxIsolated = 3;
inline constexpr int kMeasurementsPerIsolated = 20;  // one isolated measurement in 20 at most
inline constexpr double kIsolationFactor = 10;       // gap against the span of the rest

struct IsolatedMeasurements {
  int count = 0;                      // isolated measurements, 0 when there are none
  int index[kMaxIsolated + 1] = {};   // their store indices, 1..count used, in time order
  double gap = 0;                     // days from the nearest of them to the rest
  double restSpan = 0;                // days covered by the rest
};

// The isolated measurements of store entries 1..count (their times after the preparation).
IsolatedMeasurements FindIsolatedMeasurements(const ObservationStore& store);

// The console line that names them (CP437); empty when there are none.
std::string IsolatedMeasurementsText(const IsolatedMeasurements& isolated, const ObservationStore& store);

// Writes that line on the console when the store holds isolated measurements.
void ReportIsolatedMeasurements(const ObservationStore& store);
