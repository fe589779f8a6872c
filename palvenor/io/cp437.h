// Code page 437, the 8-bit character set of the observation file and of every text inside
// palvenor, and its conversion to and from UTF-8 at the edges of the program.
#pragma once

#include <string>
#include <string_view>

std::string Cp437ToUtf8(std::string_view text);
// True when `text` is valid UTF-8 and holds at least one multi-byte sequence.
bool IsMultiByteUtf8(std::string_view text);
// UTF-8 to CP437; characters CP437 lacks become '?'.
std::string Utf8ToCp437(std::string_view text);
// Text from outside (an argument, a console line, a file): UTF-8 with a multi-byte sequence is
// transcoded, everything else is taken as CP437 already.
std::string IncomingText(std::string_view text);
// The text of a file from outside (the observation file, a foreign measurement file), decided
// once for the whole file: a DOS file ends at its Ctrl-Z; UTF-8 with a multi-byte sequence is
// transcoded without its byte order mark; anything else is CP437 as it stands.
std::string IncomingFileText(std::string_view bytes);
// The same, taking the bytes over: a file that is CP437 as it stands is not copied (half the
// memory of a large ALCDEF file).
std::string IncomingFileText(std::string&& bytes);
// The characters that IncomingFileText(bytes) writes "?" for, having no CP437 code.
int Cp437LostCharacters(std::string_view bytes);
