// Folding of names and fixed-point texts of numbers.
//
// Fixed-point texts come from the C library's correctly rounded conversion (a tie in the last
// digit goes to the even digit, as the conversion of an exact binary value does). A value that is
// not a finite number is written as 0 so that no report or file ever shows "nan" or "inf".
#include "palvenor/astro/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string CutText(std::string_view s, std::size_t max) {
  return std::string(s.substr(0, max));
}

// What each CP437 code becomes when a name is folded; 0 keeps the character.
static char FoldedCharacter(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  switch (c) {
    case 160: case 131: case 133: case 132: case 142: return 'A';
    case 130: case 136: case 138: case 137: case 144: return 'E';
    case 161: case 140: case 141: case 139: return 'I';
    case 162: case 147: case 149: case 148: case 153: return 'O';
    case 163: case 150: case 151: case 129: case 154: return 'U';
    case 152: return 'Y';
    case 135: return 'C';
    case 164: case 165: return 'N';
    default: return 0;
  }
}

std::string FoldText(std::string_view s) {
  std::string folded(s);
  for (char& c : folded) {
    const char f = FoldedCharacter(static_cast<unsigned char>(c));
    if (f != 0) c = f;
  }
  return folded;
}

static constexpr std::size_t kNumberBuffer = 20;

std::string RealToText(double x, int16_t width, int16_t decimals) {
  if (!std::isfinite(x)) x = 0;
  if (decimals < 0) decimals = 0;
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width < 0 ? 0 : static_cast<int>(width),
                static_cast<int>(decimals), x);
  return CutText(buffer, kNumberBuffer);
}

std::string IntToText(int32_t n, int16_t width) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*ld", width < 0 ? 0 : static_cast<int>(width % 40),
                static_cast<long>(n));
  return CutText(buffer, kNumberBuffer);
}

static std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i;
}

bool ReadNumberText(std::string_view text, bool integer, long double& value) {
  value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t end = SkipDigits(text, i);
  if (end == i) return false;
  i = end;
  if (!integer && i < text.size() && text[i] == '.') {
    end = SkipDigits(text, i + 1);
    if (end == i + 1) return false;
    i = end;
  }
  if (!integer && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    end = SkipDigits(text, k);
    if (end == k) return false;
    i = end;
  }
  if (i != text.size()) return false;
  const std::string number(text.substr(start));
  value = std::strtold(number.c_str(), nullptr);
  return true;
}
