// The texts of ALCDEF fields as the import reads them: blanks around a value, the packed form of
// a position, the fields of a data line.
#include "palvenor/formconv/alcdef_fields.h"

#include <cmath>

#include "palvenor/astro/text.h"
#include "palvenor/io/fields.h"

std::string TrimmedField(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// "12:30:45", "03:30.3", "+03 11", "-06 22 10.5": hours or degrees, minutes, seconds (the last
// part given may carry a fraction) into the packed form D.MMSS of the observation file, written
// with up to 6 decimals. False when the text is empty or not such a value.
bool PackedSexagesimalText(const std::string& value, std::string& packed) {
  std::string rest = TrimmedField(value);
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.erase(0, 1);
  }
  for (char& c : rest) {
    if (c == ':') c = ' ';
  }
  long double parts[3] = {0, 0, 0};
  int count = 0;
  while (!TrimmedField(rest).empty()) {
    const std::string word = NextWord(rest);
    if (word.empty()) continue;
    if (count == 3 || !ReadNumberText(word, false, parts[count]) || parts[count] < 0) return false;
    ++count;
  }
  if (count == 0 || parts[1] >= 60 || parts[2] >= 60) return false;
  // Whole minutes and seconds: a fraction of the degrees or minutes moves down a unit.
  long double seconds = ((parts[0] * 60) + parts[1]) * 60 + parts[2];
  seconds = std::round(seconds * 100) / 100;  // hundredths of a second are kept
  const long double degrees = std::floor(seconds / 3600);
  seconds -= degrees * 3600;
  const long double minutes = std::floor(seconds / 60);
  seconds -= minutes * 60;
  const double packedValue = static_cast<double>(degrees + minutes / 100 + seconds / 10000);
  if (!std::isfinite(packedValue) || degrees > 360) return false;
  packed = RealToText(negative ? -packedValue : packedValue, 0, 6);
  while (packed.size() > 1 && packed.back() == '0' && packed.find('.') + 5 < packed.size()) {
    packed.pop_back();
  }
  return true;
}

// The fields of a data line split at the delimiter, blanks around each removed.
std::vector<std::string> DataFields(std::string_view data, char delimiter) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = data.find(delimiter, start);
    fields.push_back(TrimmedField(data.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}
