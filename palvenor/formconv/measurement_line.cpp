// Measurement lines of the observation file written by the format conversions.
#include "palvenor/formconv/measurement_line.h"

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/text.h"

// Turns a Julian day, a magnitude and an error into one fixed-column text line.
// ColumnMeasurementLine makes every number's text first, using FittedNumberText for the magnitude
// and error, and assembles the line only when all of them fit. FitsColumnsExactly stands apart
// from that path and tests for a fit without loss.
bool FittedNumberText(double value, int columns, std::string& text) {
  // For 1234.5 in 6 columns, "1234.500" and "1234.50" are too long and "1234.5" is taken.
  for (int16_t decimals = 3; decimals >= 0; --decimals) {
    const std::string candidate = RealToText(value, 0, decimals);
    if (static_cast<int>(candidate.size()) <= columns) {
      text = candidate;
      return true;
    }
  }
  return false;
}

bool FitsColumnsExactly(double value, int columns) {
  std::string text = RealToText(value, 0, 3);
  // Only a fraction is trimmed, so 1004 shrinks from "1004.000" to "1004" and keeps its own zeros.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return static_cast<int>(text.size()) <= columns;
}

bool ColumnMeasurementLine(uint8_t symbol, uint8_t packet, double julianDay, char flag,
                           double magnitude, double error, std::string& line) {
  double year = 0, month = 0, day = 0;
  CalendarDate(julianDay, year, month, day);
  const long double date = static_cast<long double>(year) * 10000 + month * 100 + day;
  const std::string dateText = RealToText(static_cast<double>(date), 0, 5);
  std::string magnitudeText, errorText;
  // These checks also keep the blank counts below from wrapping, since each text is at most its
  // column count.
  if (static_cast<int>(dateText.size()) > kDateColumns ||
      !FittedNumberText(magnitude, kMagnitudeColumns, magnitudeText) ||
      (error != 0 && !FittedNumberText(error, kErrorColumns, errorText))) {
    return false;
  }
  line = IntToText(symbol, 2) + IntToText(packet, 2) +
         std::string(static_cast<std::size_t>(kDateColumns + 1) - dateText.size(), ' ') + dateText;
  line += ' ';
  line += flag;
  line += std::string(static_cast<std::size_t>(kMagnitudeColumns + 1) - magnitudeText.size(), ' ') +
          magnitudeText;
  if (error != 0) {
    line += std::string(static_cast<std::size_t>(kErrorColumns + 1) - errorText.size(), ' ') + errorText;
  }
  return true;
}
