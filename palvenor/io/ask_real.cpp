// The console question for a number with a default value.
#include "palvenor/io/ask_real.h"

#include <string>

#include "palvenor/astro/text.h"
#include "palvenor/io/console.h"

inline constexpr std::size_t kAnswerLength = 20;

double AskReal(std::string_view label, double defaultValue, int16_t decimals) {
  for (;;) {
    ConsoleStartLine();
    ConsoleWrite(label);
    ConsoleWrite(" (");
    ConsoleWrite(RealToText(defaultValue, 0, decimals));
    ConsoleWrite("): ");
    std::string line;
    if (!ConsoleReadLine(line)) return defaultValue;  // no more input: never ask forever
    line = CutText(line, kAnswerLength);
    if (line.empty()) return defaultValue;
    long double value = 0;
    if (ReadNumberText(line, false, value)) return static_cast<double>(value);
  }
}
