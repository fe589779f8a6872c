// Measurement lines of the observation file written by the format conversions.
#include "palvenor/formconv/measurement_line.h"

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/text.h"

std::string MeasurementLine(uint8_t symbol, uint8_t packet, double julianDay, char flag,
                            double magnitude, double error) {
  double year = 0, month = 0, day = 0;
  CalendarDate(julianDay, year, month, day);
  const long double date = static_cast<long double>(year) * 10000 + month * 100 + day;
  std::string line = IntToText(symbol, 2) + IntToText(packet, 2) + RealToText(static_cast<double>(date), 15, 5);
  line += ' ';
  line += flag;
  line += RealToText(magnitude, 7, 3);
  if (error != 0) line += RealToText(error, 6, 3);
  return line;
}
