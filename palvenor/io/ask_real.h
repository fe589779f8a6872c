// The console question for a number with a default value.
#pragma once

#include <cstdint>
#include <string_view>

// Writes `label (default): `, reads a line; an empty line (or the end of the input) answers
// with the default, an invalid number repeats the question.
double AskReal(std::string_view label, double defaultValue, int16_t decimals);
