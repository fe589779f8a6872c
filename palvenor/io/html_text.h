// Texts for the HTML catalogue and the plot labels: the one text converter (CP437 to HTML
// entities, or to unaccented plot labels) and the number forms of the catalogue (right ascension
// with superscript units, declination with degree marks, a value with its error).
//
// Every result is a new CP437 string of at most 255 characters (longer results keep their first
// 255). Angles arrive in radians.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int16_t kConvertHtml = 1;       // ConvertText mode: HTML entities
inline constexpr int16_t kConvertPlotLabel = 2;  // ConvertText mode: accents removed
inline constexpr unsigned char kErrorMark = 241;  // CP437 "±"

// Converts s for HTML (mode 1), for a plot label (mode 2); any other mode returns s unchanged.
// In HTML, backslash + double quote gives "&quot;", backslash + blank "&nbsp;", two backslashes
// one backslash, a blank before "!" or "?" becomes "&nbsp;", and the French accented letters and
// "±" become their entities; markup such as "<", ">" and "&" passes unchanged.
std::string ConvertText(int16_t mode, std::string_view s);

// Right ascension (radians) as "HH<SUP>h</SUP>MM<SUP>m</SUP>SS,ss<SUP>s</SUP>".
std::string HtmlHours(double ra);

// Declination (radians) as "+DD&deg;MM'SS,s&quot;" with the sign always written.
std::string HtmlDegrees(double dec);

// Number of decimals that shows an error with about three units or more in its last digit;
// 5 for an error not above 1e-8.
uint8_t ErrorDecimals(double err);

// The value, "±" (CP437 241) and the error with ErrorDecimals(err) decimals; the value alone
// with 5 decimals when err is not above 1e-8.
std::string ValueWithError(double value, double err);
