// A small analysed object for the plot tests, set straight into the run-wide records as the fit
// would leave them: two packets, two harmonics, a refined period with its error, a covariance
// with correlated coefficient pairs, nine measurements of two observers (symbols 1, 3 and 2),
// a bisector level and a remark.
#pragma once

#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/plot/plot_conventions.h"
#include "palvenor/records/records.h"

namespace plot_test {

struct FixtureMeasurement {
  double time;
  float magnitude, sigma;
  uint8_t symbol;
};

// Times within two days of the epoch JD 2451545.0; magnitudes on packet 1.
inline constexpr FixtureMeasurement kFixtureMeasurements[] = {
    {2451545.000, 11.72f, 0.010f, 1}, {2451545.050, 11.33f, 0.012f, 1},
    {2451545.100, 11.52f, 0.015f, 3}, {2451545.160, 11.61f, 0.010f, 3},
    {2451545.800, 11.45f, 0.020f, 2}, {2451545.855, 11.70f, 0.020f, 2},
    {2451545.910, 11.40f, 0.008f, 1}, {2451546.450, 11.56f, 0.010f, 2},
    {2451546.990, 11.38f, 0.012f, 3},
};

inline void LoadPlotFixture() {
  ResetRunRecords();
  ResetFitRecords();
  ResetCurveAnalysis();
  currentPen = 255;
  objectInfo.name = "Eros";
  objectInfo.outputName = "eros";
  objectInfo.remark = "Binaire?";
  objectInfo.epoch = 2451545.0;
  objectInfo.period = 0.2193;
  objectInfo.fitDegree = 2;
  objectInfo.bisector = 11.55;
  EpochText = "2000-01-01.50000";
  packetTable.count = 2;
  packetTable.keys[1] = 1;
  packetTable.keys[2] = 2;

  observerTable.count = 2;
  observerTable.names[1] = "Jean Dupont";
  observerTable.names[2] = "Zo\x89 Martin";  // CP437 e diaeresis
  observerTable.symbolObserver[1] = 1;
  observerTable.symbolObserver[2] = 2;
  observerTable.symbolObserver[3] = 1;

  CreateObservationStore(observationStore);
  for (const FixtureMeasurement& m : kFixtureMeasurements) {
    Observation& o = observationStore.observation[++observationStore.count];
    o.time = m.time;
    o.magnitude = m.magnitude;
    o.sigma = m.sigma;
    o.symbol = m.symbol;
    o.packet = m.symbol == 2 ? 2 : 1;
  }

  // Entries: c1, c2, a1, b1, a2, b2, period.
  const double values[8] = {0, 11.50, 0.10, 0.05, -0.02, 0.20, 0.10, 0.219301};
  const double errors[8] = {0, 0.002, 0.004, 0.003, 0.003, 0.004, 0.004, 0.00002};
  for (int i = 1; i <= 7; ++i) {
    coefficientTable.entry[i].value = values[i];
    coefficientTable.entry[i].error = errors[i];
  }
  for (int i = 1; i <= 6; ++i) covarianceMatrix.element[i][i] = errors[i] * errors[i];
  covarianceMatrix.element[3][4] = covarianceMatrix.element[4][3] = 4e-6;   // a1, b1
  covarianceMatrix.element[5][6] = covarianceMatrix.element[6][5] = -6e-6;  // a2, b2
  covarianceMatrix.element[1][3] = covarianceMatrix.element[3][1] = 1e-6;   // c1, a1
  fitScatter = 1.25;
  foldingPeriod = 0.2193;
}

}  // namespace plot_test
