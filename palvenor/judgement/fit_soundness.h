// Whether a fit gave a result that means something: its model curve within what a rotating
// asteroid shows, and its period within the range it was searched in.
//
// The automatic mode runs a fit that fails these tests again one degree lower; a period that
// leaves its range is never reported as the object's period.
#pragma once

#include "palvenor/fit/fit_records.h"
#include "palvenor/fit/fourier_fit.h"

// Largest peak-to-peak amplitude of a model curve taken as a light curve (mag). The most
// elongated asteroids measured reach a little over 2 mag; a model that swings further runs away
// in the gaps of the phase coverage.
inline constexpr double kMaxModelAmplitude = 2.5;

// Peak-to-peak amplitude of the harmonics of `model` with the coefficients of `table`, over one
// cycle at the 720 phases of the model curve analysis (mag); not finite when a coefficient is not.
double ModelPeakToPeak(const FitModel& model, const CoefficientTable& table);

// The formal error of a positive, finite period reaches the period: the period says nothing of
// the rotation, wherever it lies.
bool ErrorReachesPeriod(double period, double error);

// A fitted period is sound when it and its error are finite, the error is below the period, and
// the period lies above 0 and within `width` of the period the fit started from.
bool PeriodSound(double period, double error, double start, double width);
