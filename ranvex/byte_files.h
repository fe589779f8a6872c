// Byte-file access of ranvex's loaders and writer: reads and writes of an exact byte count and
// seeks relative to the current position, on files opened in binary mode.
//
// A short read (end of file or error) and a short write (a full disk) are failures; the callers
// turn them into a failed load or a failed write.
#ifndef RANVEX_BYTE_FILES_H
#define RANVEX_BYTE_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads exactly n bytes into `buffer`; false when fewer could be read.
bool ReadExact(std::FILE* file, void* buffer, std::size_t n);

// Reads a 16-bit little-endian word; false on a short read.
bool ReadWord(std::FILE* file, std::uint16_t& word);

// Writes exactly n bytes; false when the write is short or fails.
bool WriteExact(std::FILE* file, const void* buffer, std::size_t n);

// Moves the position by `offset` bytes (negative: back); false when the system refuses.
bool SeekRelative(std::FILE* file, long offset);

// Little-endian 16-bit word at p.
inline std::uint16_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Stores a 16-bit little-endian word at p.
inline void PutWord(std::uint8_t* p, std::uint16_t word) {
  p[0] = static_cast<std::uint8_t>(word & 0xFF);
  p[1] = static_cast<std::uint8_t>(word >> 8);
}

#endif  // RANVEX_BYTE_FILES_H
