// Fixed-column numbers and words of a text line, as the observation file, the command line and
// the format conversion read them.
#include "palvenor/io/fields.h"

#include <limits>

#include "palvenor/astro/text.h"

// The number text of a field: trailing blanks go, at least one character stays; the leading
// blanks are skipped by the number reading itself.
static std::string_view NumberPart(std::string_view text) {
  std::size_t end = text.size();
  while (end > 1 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

double RealOfText(std::string_view text) {
  long double value = 0;
  if (!ReadNumberText(NumberPart(text), false, value)) return 0;
  return static_cast<double>(value);
}

int32_t IntOfText(std::string_view text) {
  long double value = 0;
  if (!ReadNumberText(NumberPart(text), true, value)) return 0;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

std::string TextField(std::string_view line, int first, int width) {
  if (first < 1 || width <= 0) return {};
  const std::size_t start = static_cast<std::size_t>(first - 1);
  if (start >= line.size()) return {};
  return std::string(line.substr(start, static_cast<std::size_t>(width)));
}

double RealField(std::string_view line, int first, int width) {
  return RealOfText(TextField(line, first, width));
}

int32_t IntField(std::string_view line, int first, int width) {
  return IntOfText(TextField(line, first, width));
}

static bool IsWordDelimiter(char c) { return c == '\t' || c == ' ' || c == ',' || c == '='; }

std::string NextWord(std::string& line) {
  std::size_t start = 0;
  while (start < line.size() && line[start] == ' ') ++start;
  std::size_t end = start;
  while (end < line.size() && !IsWordDelimiter(line[end])) ++end;
  std::string word = line.substr(start, end - start);
  line.erase(0, end < line.size() ? end + 1 : line.size());
  return word;
}
