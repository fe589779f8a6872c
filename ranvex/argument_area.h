// The ArgumentArea of ranvex: the list of file names that the expansion of the command line
// (command_line.h) and of its response files (response_files.h) fills, with the first failure
// of the expansion as its status.
#pragma once

#include <cstdint>

enum ExpandStatus : std::uint8_t {
  kExpandOk = 0,
  kExpandTooManyParameters,  // the ArgumentArea is full
  kExpandCannotFindAtFile,   // a response file cannot be opened
  kExpandInternalOverflow,   // the InternalPool cannot hold a block (response-file text, list)
};

struct ArgumentArea {
  char* bytes;             // the names, each followed by its zero byte
  std::uint16_t size;      // bytes of the block
  std::uint16_t used;      // bytes taken by the names
  std::uint16_t count;     // names, the placeholder included
  std::uint16_t* offsets;  // after ExpandArguments: offset of each name in `bytes`
  ExpandStatus status;     // first failure of the expansion
  std::uint16_t requested; // kExpandInternalOverflow: the bytes asked for
  std::uint16_t gap;       // kExpandInternalOverflow: InternalGap at that moment
};
