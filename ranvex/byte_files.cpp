// Exact-count reads and writes and relative seeks on byte files.
#include "ranvex/byte_files.h"

bool ReadExact(std::FILE* file, void* buffer, std::size_t n) {
  // A zero count succeeds without touching the stream or looking at `buffer`.
  if (n == 0) return true;
  return std::fread(buffer, 1, n, file) == n;
}

bool ReadWord(std::FILE* file, std::uint16_t& word) {
  std::uint8_t bytes[2];
  // On a short read `word` keeps its earlier value, though a single byte read stays consumed.
  if (!ReadExact(file, bytes, 2)) return false;
  word = WordAt(bytes);
  return true;
}

bool WriteExact(std::FILE* file, const void* buffer, std::size_t n) {
  if (n == 0) return true;
  return std::fwrite(buffer, 1, n, file) == n;
}

bool SeekRelative(std::FILE* file, long offset) {
  return std::fseek(file, offset, SEEK_CUR) == 0;
}
