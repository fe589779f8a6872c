// Texts of calendar dates. The date is packed as the number YYYYMMDD.ddddd and written with the
// fixed-point text of numbers; the blanks ahead of a year below 1000 become zeros, and the dashes
// go before the 5th and then the 8th character. A day whose fraction rounds up to a whole day is
// written as the midnight that ends it, so that the last day of a month never reads as its 32nd.
#include "palvenor/astro/date_text.h"

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/numbers.h"
#include "palvenor/astro/text.h"

inline constexpr int kPackedDigits = 8;  // YYYYMMDD
inline constexpr int kMaxDecimals = 9;

// "YYYYMMDD.ddddd" of a calendar date, with four digits for every year.
static std::string PackedDateText(double y, double m, double d, int decimals) {
  const double packed = static_cast<double>((static_cast<long double>(y) * 100 + m) * 100 + d);
  const int width = kPackedDigits + (decimals > 0 ? decimals + 1 : 0);
  std::string text = RealToText(packed, static_cast<int16_t>(width), static_cast<int16_t>(decimals));
  for (char& c : text) {
    if (c != ' ') break;
    c = '0';
  }
  return text;
}

// The day as the packed text writes it (characters 7 and 8).
static int DayOfText(const std::string& text) { return (text[6] - '0') * 10 + (text[7] - '0'); }

std::string CalendarDateText(double jd, int decimals) {
  if (!InCalendarRange(jd)) return kUnknownDateText;
  decimals = decimals < 0 ? 0 : decimals > kMaxDecimals ? kMaxDecimals : decimals;
  double y = 0, m = 0, d = 0;
  CalendarDate(jd, y, m, d);
  if (RealToText(static_cast<double>(FracReal(d)), 0, static_cast<int16_t>(decimals))[0] == '1') {
    const double midnight = static_cast<double>(RoundHalfEven(static_cast<long double>(jd) + 0.5L) - 0.5L);
    if (!InCalendarRange(midnight)) return kUnknownDateText;
    CalendarDate(midnight, y, m, d);
  }
  std::string text = PackedDateText(y, m, d, decimals);
  // The packed number may still round its day up (a tie, or a fraction a hair from the next
  // unit): then the date is that of the midnight that ends the day.
  if (!IsCalendarDate(y, m, DayOfText(text))) {
    const double midnight = static_cast<double>(static_cast<long double>(jd) - FracReal(d) + 1);
    if (!InCalendarRange(midnight)) return kUnknownDateText;
    CalendarDate(midnight, y, m, d);
    text = PackedDateText(y, m, d, decimals);
  }
  text.insert(4, "-");
  text.insert(7, "-");
  return text;
}
