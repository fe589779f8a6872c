// The text of a foreign measurement file, as the format conversions read it.
//
// The whole file is taken in at once and turned into CP437: a file that is valid UTF-8 with a
// multi-byte sequence is transcoded (its byte order mark dropped), anything else is CP437
// already, and a Ctrl-Z ends a DOS text file. A file that cannot be opened reads as empty.
// Lines are then read from that text one character at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The CP437 text of the file `name`; empty when it cannot be opened.
std::string ReadForeignText(const std::string& name);

// A conversion whose output would overwrite its own input is refused before anything is
// written: true, with the console line "Fichier de sortie identique au fichier d'entrée: " and
// the name, and the run's exit status 2.
bool RefuseOutputOverInput(const std::string& inputName, const std::string& outputName);

// Reads the line that starts at `position` the way /FORM= reads a line: a tab counts as a
// blank, the line stops at a carriage return or a line feed (which is consumed and not kept),
// when it holds 255 characters, or at the end of the text. A CR LF pair so yields the line and
// then an empty line. Returns false when `position` is already at the end of the text.
bool ReadFormLine(std::string_view text, std::size_t& position, std::string& line);
