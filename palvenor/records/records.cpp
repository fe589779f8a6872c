// Definitions of the run-wide records of palvenor.
#include "palvenor/records/records.h"

RunOptions runOptions;
ObjectInfo objectInfo;
ObserverTable observerTable;
PacketTable packetTable;
PublicationTable publicationTable;
ObservationStore observationStore;
std::string plotLetterSet = kDefaultPlotLetters;
MeasurementLineCounts measurementLineCounts;
std::string noResultReason;

// The store ends up with empty vectors, so CreateObservationStore must run again before an entry
// is indexed.
void ResetRunRecords() {
  runOptions = RunOptions{};
  objectInfo = ObjectInfo{};
  observerTable = ObserverTable{};
  packetTable = PacketTable{};
  publicationTable = PublicationTable{};
  observationStore = ObservationStore{};
  plotLetterSet = kDefaultPlotLetters;
  measurementLineCounts = MeasurementLineCounts{};
}

// The extra element makes room for numbering from 1. Earlier contents are overwritten.
void CreateObservationStore(ObservationStore& store) {
  store.count = 0;
  store.observation.assign(kStoreCapacity + 1, Observation{});
  store.workRow.assign(kStoreCapacity + 1, WorkRow{});
}

void ReleaseObservationStore(ObservationStore& store) {
  store.count = 0;
  // Swapping with an empty temporary gives the memory back, which clear() would keep reserved.
  std::vector<Observation>().swap(store.observation);
  std::vector<WorkRow>().swap(store.workRow);
}
