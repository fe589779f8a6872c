// The Fourier light-curve model with packet zero points and the iteration of its fit.
//
// The model magnitude of a measurement at time t, with the epoch E, the period P (days), the
// rotation angle phi = (t - E) * 2 pi / P, Z packets, degree H and the shift s (1 with H0Z) is
//   v(t) = c1 + (c_p if the packet p != 1) + sum over h of a_h cos((h+s) phi) + b_h sin((h+s) phi)
// with the coefficients numbered as in fit_records.h. The fit is linearised weighted least
// squares (Gauss-Newton) with half of each correction applied per iteration; the period becomes
// an unknown from the second iteration on when it is to be optimised.
#pragma once

#include "palvenor/fit/fit_records.h"
#include "palvenor/records/records.h"

// What the fit reads besides the store: the epoch, degree, shift and number of packets.
struct FitModel {
  double epoch = 0;     // E (Julian day)
  int packets = 1;      // Z, 1..15
  int degree = 1;       // H, 1..15
  int shift = 0;        // s: 1 when the fundamental is left out
};

// The model of the selected object from ObjectInfo and PacketTable.
FitModel CurrentFitModel();

// Writes the partials of the model into the work rows 1..count and the residuals
// magnitude - v (32-bit), with the coefficients of `table` and the period of its entry K.
// Returns nothing; the partial of the period is written whether or not it is an unknown.
void ComputeModelRows(const FitModel& model, const CoefficientTable& table,
                      ObservationStore& store);

// The stopping counter after an iteration (converged or not): -15 on the first converged
// iteration after non-converged ones, counting up to 0 through a run of converged ones, 1 on a
// non-converged one, counting up to 128 through a run of non-converged ones.
int NextStopCounter(int counter, bool converged);

// The console display of one iteration, from screen line 2 on (the lines without the cursor
// placement), for the current coefficient table and scatter f.
std::string FitDisplayText(const FitModel& model, const CoefficientTable& table, double f,
                           const std::string& epochText);

// Why the fit ends after an iteration, or that it goes on: the stopping counter at 0 (16
// converged iterations in a row) or at 128 (128 non-converged in a row), the Escape key, or the
// bound on the number of iterations in all.
enum class FitEnd { kGoOn, kConverged, kNotConverged, kEscape, kIterationBound };
FitEnd FitEndAfter(int counter, int iterations, bool escapePressed);

// Iterates the fit until FitEndAfter ends it; the period is optimised when `answer` is 'O', kept
// fixed when 'N'. At the bound on the iterations the console says so and the coefficients of
// the last iteration are used. On a terminal every iteration's display overwrites the last;
// otherwise only the display of the last iteration is written.
// Leaves coefficientTable, fitScatter, foldingPeriod, covarianceMatrix and the fields ran,
// converged and degree of fitOutcome. Entry K of the table
// must hold the starting period (> 0). Returns the number of iterations run.
int RunFit(char answer);

// Brings every measurement to the zero point of packet 1 and widens the errors of the other
// packets by the errors of their offsets; called right after RunFit.
void ApplyFit();
