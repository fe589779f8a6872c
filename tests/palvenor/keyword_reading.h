// The keyword tests' reading: the lines of a small observation file read for its second object,
// the run's records fresh and the console's lines captured, so that a test checks what the
// reader set for that object alone.
#pragma once

#include <string_view>

#include "palvenor/io/console.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/records/records.h"

// The caller releases the observation store once it has checked the object's records.
inline void ReadSecondObject(std::string_view lines) {
  ResetRunRecords();
  CreateObservationStore(observationStore);
  runOptions.selectedNumber = 2;
  ConsoleCaptureBegin();
  ReadObservationText(lines);
  ConsoleCaptureEnd();
}
