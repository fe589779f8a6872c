// ranvex's messages: every text goes to standard output exactly as given, CR LF line ends
// included (standard output is written as bytes, with no translation of line ends).
#pragma once

#include <string_view>

// Writes `text` to standard output and flushes it, so that the messages of one file appear in
// order even when the run ends right after them.
void WriteText(std::string_view text);

// Writes the unsigned decimal `value` without padding.
void WriteNumber(unsigned long value);
