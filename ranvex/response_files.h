// ranvex's response files: "@name" on the command line (or in another response file) stands for
// the tokens of the file `name`.
//
// The whole file is read into one block of the InternalPool (its size, at most 65534 bytes, plus
// a zero byte). Every byte of value 32 or less (blanks, tabs, line ends, the end-of-file mark 26)
// separates tokens, letters A to Z are lower-cased, and the command line (command_line.cpp)
// expands each token by ExpandWord as the same text given on the command line, so wildcards, numbered sequences and further response
// files all work. A file that names itself is read again and again, each copy taking a new block,
// until the InternalPool is exhausted.
#pragma once

#include <cstddef>

#include "ranvex/argument_area.h"

// The text of a response file in its InternalPool block: `length` bytes, every separator made a
// zero byte, so that the tokens are the zero-terminated stretches; the caller expands them and
// releases the block (FreeInternal).
struct ResponseText {
  char* text = nullptr;  // null when nothing was read
  std::size_t length = 0;
};

// Reads the response file `name` for `area` (nothing when its status is no longer kExpandOk); a
// file that cannot be opened sets kExpandCannotFindAtFile, a text the InternalPool cannot hold
// kExpandInternalOverflow, and the text is null.
ResponseText ReadResponseText(ArgumentArea& area, const char* name);
