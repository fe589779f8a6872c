// Definition of the run-wide outcome of the search for a second period.
#include "palvenor/second_period/second_period_outcome.h"

SecondPeriodOutcome secondPeriodOutcome;

const char* SecondKindText(SecondKind kind) {
  switch (kind) {
    case SecondKind::kFourier: return "courbe de Fourier";
    case SecondKind::kEvents: return "\x82v\x82nements";
    case SecondKind::kNone: break;
  }
  return "";
}

void ResetSecondPeriodOutcome() { secondPeriodOutcome = SecondPeriodOutcome{}; }
