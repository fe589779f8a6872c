// The measurement lines of the selected object: time, error factor, stored measurement.
#include "palvenor/measurements/measurement_lines.h"

#include <cmath>

#include "palvenor/astro/calendar.h"
#include "palvenor/io/fields.h"

// 80-bit constants of the times.
static constexpr long double kDaysPerHour = 1.0L / 24.0L;        // days
static constexpr long double kDaysPerMinute = 1.0L / 1440.0L;    // days
static constexpr long double kDaysPerSecond = 1.0L / 86400.0L;   // days
static constexpr float kDefaultSigma = 0.02f;           // mag, for an error field of 0

// A line refused for its date is named after the list of objects.
void RefuseDateLine(const std::string& line, ReaderState& state) {
  if (state.impossibleDateLines.size() < kNamedDateLines) state.impossibleDateLines.push_back(line);
  ++state.impossibleDateCount;
}

// The time of a measurement line (Julian day); false when its date is not a date of the
// calendar, or when the time falls outside the calendar's years once the offset is added.
static bool MeasurementTime(const std::string& line, const ReaderState& state, double& jd) {
  if (IntField(line, 6, 8) < kCalendarDateLimit) {
    jd = RealField(line, 6, 15);
    return InCalendarRange(jd);
  }
  const double year = IntField(line, 6, 4);
  const double month = IntField(line, 10, 2);
  long double time = 0;
  bool real = false;
  if (line.size() >= 14 && line[13] == ':') {
    real = IsCalendarDate(year, month, IntField(line, 12, 2));
    time = JulianDay(year, month, IntField(line, 12, 2));
    time += IntField(line, 15, 2) * kDaysPerHour;
    time += IntField(line, 17, 2) * kDaysPerMinute;
    time += IntField(line, 19, 2) * kDaysPerSecond;
  } else {
    real = IsCalendarDate(year, month, RealField(line, 12, 9));
    time = JulianDay(year, month, RealField(line, 12, 9));
  }
  jd = static_cast<double>(time + state.timeOffset);
  return real && InCalendarRange(jd);
}

// The error factor of an FSI line holds for the run of measurements that follows it and shares
// the symbol and packet numbers of its first measurement.
static void ApplyErrorFactor(Observation& observation, ReaderState& state) {
  const ObservationStore& store = observationStore;
  if (state.errorFactor < 0) {
    state.errorFactor = -state.errorFactor;
  } else if (state.errorFactor > 0 && store.count > 1) {
    const Observation& previous = store.observation[store.count - 1];
    if (observation.symbol != previous.symbol || observation.packetKey != previous.packetKey) {
      state.errorFactor = 0;
    }
  }
  if (state.errorFactor > 0) {
    observation.sigma = static_cast<float>(std::fabs(static_cast<long double>(state.errorFactor)) *
                                           static_cast<long double>(observation.sigma));
  }
}

void StoreMeasurement(const std::string& line, ReaderState& state) {
  if (line.find_first_not_of(" \t\x1A") == std::string::npos) return;  // a blank line
  MeasurementLineCounts& counts = measurementLineCounts;
  ++counts.read;
  const int32_t symbol = IntField(line, 1, 2);
  ObservationStore& store = observationStore;
  if (symbol == 0) {
    ++counts.unreadable;
    return;
  }
  if (store.count >= kStoreCapacity || !state.useMeasurements) {
    ++counts.notStored;
    return;
  }
  double time = 0;
  if (!MeasurementTime(line, state, time)) {
    ++counts.unreadable;  // a date that no calendar has
    RefuseDateLine(line, state);
    return;
  }
  ++store.count;
  Observation& observation = store.observation[store.count];
  observation = Observation{};
  observation.symbol = static_cast<uint8_t>(symbol);
  if (observation.symbol >= 1 && observation.symbol <= kMaxObservers &&
      observerTable.symbolObserver[observation.symbol] == 0) {
    observerTable.symbolObserver[observation.symbol] = observerTable.current;
  }
  observation.packetKey = static_cast<uint8_t>(IntField(line, 3, 2));
  observation.time = time;
  observation.flag = line.size() >= 21 ? line[20] : ' ';
  if (state.suppressPoints && observation.flag >= 'A' && observation.flag <= 'Z') {
    observation.flag = static_cast<char>(observation.flag - 'A' + 'a');
  }
  observation.magnitude = static_cast<float>(RealField(line, 23, 6));
  observation.sigma = static_cast<float>(RealField(line, 30, 5));
  if (observation.sigma == 0) observation.sigma = kDefaultSigma;
  ApplyErrorFactor(observation, state);
  observation.reduction = static_cast<float>(RealField(line, 36, 6));
}
