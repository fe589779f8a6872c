// Fuzz target: the observation file reader on arbitrary file bytes. The first byte chooses the
// selection (0: none, 1..127: by number, above: by the folded name piece "E"). Checks the
// limits of the records: at most 768 stored measurements, each with a non-zero symbol, at most
// 15 observers, a 7-letter plot letter set, a safe output stem of at most 6 characters, texts
// within their maxima.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "palvenor/measurements/object_settings.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

static void Require(bool condition) {
  if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ResetRunRecords();
  CreateObservationStore(observationStore);
  if (data[0] < 128) {
    runOptions.selectedNumber = data[0];
  } else {
    runOptions.selectorText = "E";
  }
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  ConsoleCaptureBegin();
  ReadObservationText(bytes);
  ConsoleCaptureEnd();

  Require(observationStore.count <= kStoreCapacity);
  for (int k = 1; k <= observationStore.count; ++k) {
    Require(observationStore.observation[k].symbol != 0);
  }
  Require(observerTable.count <= kMaxObservers);
  Require(observerTable.current <= observerTable.count);
  for (int k = 1; k <= kMaxObservers; ++k) {
    Require(observerTable.names[k].size() <= 50);
    Require(observerTable.symbolObserver[k] <= observerTable.count);
  }
  Require(plotLetterSet.size() == 7);
  Require(objectInfo.outputName.size() <= 6);
  Require(objectInfo.outputName == SafeOutputName(objectInfo.outputName));
  Require(objectInfo.name.size() <= 21 && objectInfo.alias.size() <= 25);
  Require(objectInfo.discoveryCredit.size() <= 51);
  for (int k = 1; k <= kMaxComments; ++k) Require(objectInfo.comments[k].size() <= 127);
  for (int k = 1; k <= kMaxPublications; ++k) {
    Require(publicationTable.entry[k].text.size() <= 255);
  }
  ReleaseObservationStore(observationStore);
  return 0;
}
