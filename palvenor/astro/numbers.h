// Sign, minimum, maximum and the integer and fractional parts of reals.
//
// Integer parts truncate toward zero, never floor. Real comparisons are made in 80-bit extended
// precision; ties go to the first argument or leave the variable unchanged.
#pragma once

#include <cstdint>

int8_t Sign(long double x);                 // -1, 0 or +1
int16_t MinInt(int16_t a, int16_t b);       // a when equal
int16_t MaxInt(int16_t a, int16_t b);       // a when equal
double MinReal(double a, double b);         // b if a > b, else a
double MaxReal(double a, double b);         // b if a < b, else a
void LowerTo(double& v, double x);          // v := x when v > x
void RaiseTo(double& v, double x);          // v := x when v < x
long double TruncReal(long double x);       // integer part toward zero, as a real
long double FracReal(long double x);        // x - TruncReal(x)
// Nearest integer, halves to the even integer.
long double RoundHalfEven(long double x);
