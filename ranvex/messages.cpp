// ranvex's messages: plain byte output to standard output.
#include "ranvex/messages.h"

#include <cstdio>
#include <string>

void WriteText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WriteNumber(unsigned long value) { WriteText(std::to_string(value)); }
