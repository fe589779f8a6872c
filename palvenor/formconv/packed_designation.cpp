// The packed form of asteroid designations: catalogue numbers, survey designations and
// provisional designations.
#include "palvenor/formconv/packed_designation.h"

#include "palvenor/io/fields.h"

static constexpr std::size_t kNumberDigits = 5;

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "(1234) Ceres" -> "01234": the text up to the first ")" (the rest when none), 0-padded.
static std::string PackedNumber(std::string_view s) {
  std::string_view number = s.substr(1);
  number = number.substr(0, number.find(')'));
  std::string packed(number);
  if (packed.size() < kNumberDigits) packed.insert(0, kNumberDigits - packed.size(), '0');
  return packed;
}

// The character of 1-based position p of s; nothing when s is shorter.
static std::string CharacterAt(const std::string& s, std::size_t p) {
  return p <= s.size() ? s.substr(p - 1, 1) : std::string();
}

// The two characters of a cycle number 0..999: tens ("0"-"9", then "A" for 10, "B" for 11, ...)
// and units.
static std::string PackedCycle(int32_t n) {
  const int32_t tens = n / 10;
  std::string packed;
  packed += n < 10 ? '0' : n < 100 ? static_cast<char>('0' + tens) : static_cast<char>(tens + 55);
  packed += static_cast<char>('0' + n % 10);
  return packed;
}

// "1998 AB12" -> "J98A12B".
static std::string PackedProvisional(std::string_view designation) {
  std::string s(designation);
  if (s.size() > 4 && IsDigit(s[0]) && IsDigit(s[1]) && IsDigit(s[2]) && IsDigit(s[3]) &&
      s[4] != ' ') {
    s.insert(4, 1, ' ');
  }
  const std::string cycle = PackedCycle(IntField(s, 8, 3));  // never negative: no "-" here
  const std::string century = s.substr(0, 2);
  if (century != "19" && century != "20") return s;
  std::string packed = s.substr(1, 3) + CharacterAt(s, 6) + cycle + CharacterAt(s, 7);
  packed[0] = packed[0] == '9' ? 'J' : 'K';
  return packed;
}

std::string PackedDesignation(std::string_view designation) {
  if (!designation.empty() && designation.front() == '(') return PackedNumber(designation);
  if (designation.find('-') != std::string_view::npos) return std::string(designation);
  return PackedProvisional(designation);
}
