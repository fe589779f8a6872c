// ranvex's response files: "@name" on the command line (or in another response file) stands for
// the tokens of the file `name`.
//
// The whole file is read into one block of the InternalPool (its size, at most 65534 bytes, plus
// a zero byte). Every byte of value 32 or less (blanks, tabs, line ends, the end-of-file mark 26)
// separates tokens, letters A to Z are lower-cased, and each token is expanded by ExpandWord as
// the same text given on the command line, so wildcards, numbered sequences and further response
// files all work. A file that names itself is read again and again, each copy taking a new block,
// until the InternalPool is exhausted.
#pragma once

#include "ranvex/command_line.h"

// Expands the tokens of the response file `name` into `area`; a file that cannot be opened sets
// kExpandCannotFindAtFile, a text the InternalPool cannot hold kExpandInternalOverflow.
void ReadResponseFile(ArgumentArea& area, const char* name);
