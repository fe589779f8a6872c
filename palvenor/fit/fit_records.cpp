// Definition of the run-wide results of the light-curve fit.
#include "palvenor/fit/fit_records.h"

CoefficientTable coefficientTable;
CovarianceMatrix covarianceMatrix;
double fitScatter = 0;
double foldingPeriod = 0;
FitOutcome fitOutcome;

void ResetFitRecords() {
  coefficientTable = CoefficientTable{};
  covarianceMatrix = CovarianceMatrix{};
  fitScatter = 0;
  foldingPeriod = 0;
  fitOutcome = FitOutcome{};
}
