// Objects that give nothing to report: no usable measurement, magnitudes without variation, no
// period found, a fit without a sound result. Each is said in one French line; the object's
// fitOutcome.hasResult stays false (only a sound fit sets it), so that no plot, catalogue row or
// script shows a number the program did not compute.
#pragma once

#include <string>

// Writes the line that says why the object has no result, and keeps it as noResultReason.
void SayNoResultLine(const std::string& line);

// Writes "Pas de résultat: " and the reason.
void SayWithoutResult(const std::string& reason);

// The selected object was found but the store holds none of its measurements: says so with the
// numbers of its measurement lines read and not readable.
void SayNoMeasurementStored();

// After the preparation: says how many measurement lines of the object were not readable or not
// stored, when there are any; then false, with one line, when no measurement is usable (all
// excluded) or the usable magnitudes do not vary within any packet.
bool MeasurementsAnalysable();
