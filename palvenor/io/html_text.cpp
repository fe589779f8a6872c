// The text converter for HTML and plot labels, and the number forms of the catalogue.
//
// Texts are CP437. The HTML mode turns the French accented letters and "±" into character
// entities and knows three backslash escapes; everything else, markup included, passes as it is.
// The plot-label mode replaces the accented lower-case letters by their plain letters.
// Right ascension and declination are written from the packed sexagesimal form H.MMSSss; seconds
// that round up to 60 are carried into the minutes (and the minutes into the hours or degrees),
// so that a catalogue never shows "60" seconds.
#include "palvenor/io/html_text.h"

#include <cstdio>
#include <cstdlib>

#include "palvenor/astro/sexagesimal.h"
#include "palvenor/astro/text.h"

inline constexpr long double kHoursPerRadian = 3.819718634205488L;     // 12/pi, 80-bit
inline constexpr long double kDegreesPerRadian = 57.29577951308232L;   // 180/pi, 80-bit
inline constexpr long double kNoError = 1e-8L;                         // 80-bit

struct EntityEntry {
  unsigned char code;  // CP437
  const char* entity;
};

static constexpr EntityEntry kEntities[] = {
    {129, "&uuml;"},  {130, "&eacute;"}, {132, "&auml;"},  {133, "&agrave;"}, {135, "&ccedil;"},
    {136, "&ecirc;"}, {137, "&euml;"},   {138, "&egrave;"}, {139, "&iuml;"},  {147, "&ocirc;"},
    {148, "&ouml;"},  {150, "&ucirc;"},  {151, "&ugrave;"}, {241, "&plusmn;"},
};

struct PlainLetterEntry {
  unsigned char code;  // CP437 accented lower-case letter
  char plain;
};

static constexpr PlainLetterEntry kPlainLetters[] = {
    {133, 'a'}, {132, 'a'}, {130, 'e'}, {136, 'e'}, {138, 'e'}, {137, 'e'}, {139, 'i'},
    {147, 'o'}, {148, 'o'}, {150, 'u'}, {151, 'u'}, {129, 'u'}, {135, 'c'},
};

static const char* EntityOf(unsigned char c) {
  for (const EntityEntry& e : kEntities)
    if (e.code == c) return e.entity;
  return nullptr;
}

// The escapes and French spacing of two characters at the start of `rest`; null when none
// applies.
static const char* PairOf(std::string_view rest) {
  if (rest.size() < 2) return nullptr;
  if (rest[0] == '\\' && rest[1] == '"') return "&quot;";
  if (rest[0] == '\\' && rest[1] == ' ') return "&nbsp;";
  if (rest[0] == '\\' && rest[1] == '\\') return "\\";
  if (rest[0] == ' ' && rest[1] == '!') return "&nbsp;!";
  if (rest[0] == ' ' && rest[1] == '?') return "&nbsp;?";
  return nullptr;
}

static std::string HtmlText(std::string_view s) {
  std::string result;
  std::size_t i = 0;
  while (i < s.size() && result.size() < kMaxTextLength) {
    if (const char* pair = PairOf(s.substr(i))) {
      result += pair;
      i += 2;
    } else if (const char* entity = EntityOf(static_cast<unsigned char>(s[i]))) {
      result += entity;
      i += 1;
    } else {
      result += s[i];
      i += 1;
    }
  }
  return CutText(result, kMaxTextLength);
}

static std::string PlotLabelText(std::string_view s) {
  std::string result = CutText(s, kMaxTextLength);
  for (std::size_t i = result.size(); i-- > 0;) {
    for (const PlainLetterEntry& e : kPlainLetters)
      if (static_cast<unsigned char>(result[i]) == e.code) result[i] = e.plain;
  }
  return result;
}

std::string ConvertText(int16_t mode, std::string_view s) {
  if (mode == kConvertHtml) return HtmlText(s);
  if (mode == kConvertPlotLabel) return PlotLabelText(s);
  return CutText(s, kMaxTextLength);
}

// Carries seconds written as "60" into the minutes, and minutes "60" into the whole part, in a
// packed number text "WW.MMSS..." whose whole part is `wholeWidth` characters wide (blank
// padded). A whole part reaching `wholeWrap` starts again at 0 (24 hours of right ascension).
static void CarrySixty(std::string& text, int wholeWidth, int wholeWrap) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos || point + 4 >= text.size()) return;
  if (text.compare(point + 3, 2, "60") != 0) return;
  text.replace(point + 3, 2, "00");
  int minutes = (text[point + 1] - '0') * 10 + (text[point + 2] - '0') + 1;
  if (minutes < 60) {
    text[point + 1] = static_cast<char>('0' + minutes / 10);
    text[point + 2] = static_cast<char>('0' + minutes % 10);
    return;
  }
  text.replace(point + 1, 2, "00");
  const std::string whole = text.substr(0, point);
  if (whole.find('-') != std::string::npos) return;  // negative packed values are left as written
  long long units = std::strtoll(whole.c_str(), nullptr, 10) + 1;
  if (wholeWrap > 0 && units >= wholeWrap) units = 0;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*lld", wholeWidth, units);
  text.replace(0, point, buffer);
}

std::string HtmlHours(double ra) {
  const double packed = DecimalToSexagesimal(static_cast<double>(ra * kHoursPerRadian));
  std::string s = RealToText(packed, 9, 6);
  CarrySixty(s, 2, 24);
  s += "<SUP>s</SUP>";
  if (s[0] == ' ') s[0] = '0';
  s.erase(2, 1);
  s.insert(6, ",");
  s.insert(4, "<SUP>m</SUP>");
  s.insert(2, "<SUP>h</SUP>");
  return CutText(s, kMaxTextLength);
}

std::string HtmlDegrees(double dec) {
  const double packed =
      DecimalToSexagesimal(static_cast<double>(std::abs(static_cast<long double>(dec)) *
                                               kDegreesPerRadian));
  std::string s = RealToText(packed, 9, 5);
  CarrySixty(s, 3, 0);
  s += "&quot;";
  s[0] = dec >= 0 ? '+' : '-';
  if (s[1] == ' ') s[1] = '0';
  s.erase(3, 1);
  s.insert(3, "&deg;");
  s.insert(10, "'");
  s.insert(13, ",");
  return CutText(s, kMaxTextLength);
}

uint8_t ErrorDecimals(double err) {
  if (err <= kNoError) return 5;
  double v = err;  // each product is stored, so 0.3 x 10 reads as exactly 3
  uint8_t n = 0;
  while (v < 3) {
    v = v * 10;
    n = static_cast<uint8_t>(n + 1);
  }
  return n;
}

std::string ValueWithError(double value, double err) {
  if (err <= kNoError) return CutText(RealToText(value, 0, 5), kMaxTextLength);
  const int16_t n = ErrorDecimals(err);
  std::string s = RealToText(value, 0, n);
  s += static_cast<char>(kErrorMark);
  s += RealToText(err, 0, n);
  return CutText(s, kMaxTextLength);
}
