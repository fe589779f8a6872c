// ranvex's command line: the split of the command tail into words and their expansion into the
// list of file names to convert.
//
// The command tail is split in place: blanks and tabs become zero bytes, letters A to Z become
// lower case, and each run of other bytes is one word. The word list starts with the placeholder
// "c" for the program's own name and holds at most 31 entries, so at most 30 words are given.
//
// Every word is expanded into the ArgumentArea, one block of the InternalPool sized at its making
// by InternalGap less 5120 bytes: the names follow one another, each with its zero byte. A word
// is a wildcard pattern (every matching normal file), a numbered sequence ("pic7+3" gives pic7,
// pic8, pic9; "pic7+-3" gives pic9, pic8, pic7), a response-file reference ("@name", whose tokens
// are expanded like words, nested files included) or a plain name. After the expansion the area
// is shrunk to the bytes used and a second block receives the 16-bit offsets of the names.
//
// Failures are results kept in the area record: the driver writes the matching abort message
// and ends the run.
#pragma once

#include <cstdint>
#include <string>

#include "ranvex/argument_area.h"

inline constexpr int kMaxWordEntries = 31;              // the placeholder and 30 words
inline constexpr std::uint16_t kArgumentReserve = 5120;  // InternalPool bytes kept for the run

struct WordList {
  char* word[kMaxWordEntries];  // zero-terminated words inside the split command tail
  int count;                    // entries in use, the placeholder included
};

// What a word of the command line asks for, in any case: -h, --help and /? the usage, --version
// the version line; any other word that begins with "-" is an unknown switch (a picture whose
// name begins with "-" is written ./-name). Every other word is a name to expand.
enum class SwitchKind : std::uint8_t { kName, kHelp, kVersion, kUnknown };
SwitchKind ClassifyWord(const char* word);

// Joins the program's arguments with blanks into the command tail, as the system passes it.
std::string CommandTail(int argc, char** argv);

// Splits `tail` in place into `words` after the placeholder "c". False when a 31st word would be
// added (the caller writes "Too many arguments").
bool SplitCommandLine(std::string& tail, WordList& words);

// Makes the ArgumentArea and expands every entry of `words`, the placeholder included. On
// success the area is shrunk and its offsets list made; otherwise `area.status` tells why.
void ExpandArguments(WordList& words, ArgumentArea& area);

// Expands one word (wildcard, numbered sequence, or plain) into the area; the text of `word` may
// be changed. Does nothing once `area.status` holds a failure.
void ExpandWord(ArgumentArea& area, char* word);

// Appends `text` to the area, or reads the response file it names when it begins with "@" and
// `mayReferToResponseFile` is set (names found by a wildcard never refer to one).
void AddArgument(ArgumentArea& area, const char* text, bool mayReferToResponseFile);

// The name with index `i` (0 = the placeholder) once ExpandArguments has succeeded.
const char* ArgumentName(const ArgumentArea& area, int i);
