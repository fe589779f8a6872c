// What the fast path of the scan keeps of the measurements, prepared once per scan: the fitted
// points grouped by packet with their times from the epoch, weights and magnitudes centred on
// their packet's weighted mean, the packet weights, sum w r~^2, and a copy of the measurements
// and work rows for the trials left to the reference.
#include <algorithm>
#include <cmath>

#include "palvenor/scan_trials/scan_trials.h"

void PrepareScanData(const FitModel& model, const ObservationStore& store, ScanData& data) {
  data.model = model;
  data.count = store.count;
  data.observations.assign(store.observation.begin(), store.observation.begin() + store.count + 1);
  data.rows.assign(store.workRow.begin(), store.workRow.begin() + store.count + 1);
  ObservationStore copy;
  copy.count = store.count;
  copy.observation = data.observations;
  copy.workRow = std::move(data.rows);
  PrepareScanRows(model, copy);
  data.rows = std::move(copy.workRow);
  data.packets = model.packets;
  data.degree = model.degree;
  data.shift = model.shift;
  data.dt.clear();
  data.weight.clear();
  data.residual.clear();
  long double sumW[kMaxPackets + 1] = {}, sumWm[kMaxPackets + 1] = {};
  for (int i = 1; i <= store.count; ++i) {
    const int p = store.observation[i].packet;
    const long double w = store.workRow[i].weight;
    sumW[p] += w;
    sumWm[p] += w * store.observation[i].magnitude;
  }
  long double mean[kMaxPackets + 1] = {};
  for (int p = 1; p <= model.packets; ++p) {
    data.packetWeight[p] = static_cast<double>(sumW[p]);
    mean[p] = sumW[p] > 0 ? sumWm[p] / sumW[p] : 0;
  }
  long double sumWr2 = 0;
  for (int i = 1; i <= store.count; ++i) {
    const Observation& obs = store.observation[i];
    const long double r = obs.magnitude - mean[obs.packet];
    sumWr2 += store.workRow[i].weight * r * r;
  }
  data.sumWr2 = static_cast<double>(sumWr2);
  long double totalWeight = 0, largestMean = 0;
  for (int p = 1; p <= model.packets; ++p) {
    totalWeight += sumW[p];
    largestMean = std::max(largestMean, std::fabs(mean[p]));
  }
  data.meanScale = static_cast<double>(totalWeight * largestMean * largestMean);
  for (int p = 1; p <= model.packets; ++p) {
    data.packetBegin[p] = static_cast<int>(data.dt.size());
    for (int i = 1; i <= store.count; ++i) {
      const Observation& obs = store.observation[i];
      if (obs.packet != p || obs.flag == 'X') continue;
      data.dt.push_back(obs.time - static_cast<long double>(model.epoch));
      data.weight.push_back(store.workRow[i].weight);
      data.residual.push_back(static_cast<double>(obs.magnitude - mean[p]));
    }
  }
  data.packetBegin[model.packets + 1] = static_cast<int>(data.dt.size());
}
