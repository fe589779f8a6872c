// Helpers of the loader tests: loading a picture from bytes written to a scratch file, and
// reading its memory rows back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "ranvex/picture.h"
#include "ranvex/pools.h"

namespace loader_test {

using Bytes = std::vector<std::uint8_t>;

inline void PutWord(Bytes& bytes, std::size_t at, std::uint16_t word) {
  if (bytes.size() < at + 2) bytes.resize(at + 2);
  bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

inline void AppendWord(Bytes& bytes, std::uint16_t word) { PutWord(bytes, bytes.size(), word); }

// Loads `bytes` as a file through LoadPicture, in fresh pools; nullptr when it does not load.
inline Picture* LoadBytes(const Bytes& bytes) {
  SetupPools();
  cli_test::ScratchDirectory dir;
  std::string path = dir / "picture";
  cli_test::WriteFile(path, bytes);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr);
  Picture* picture = LoadPicture(file);
  std::fclose(file);
  return picture;
}

// Memory row `row` of plane `plane`.
inline Bytes MemoryRow(const Picture& picture, unsigned plane, unsigned row) {
  std::uint32_t rowBytes = RowBytes(picture);
  const std::uint8_t* start = PicturePlane(picture, plane) + static_cast<std::size_t>(rowBytes) * row;
  return Bytes(start, start + rowBytes);
}

// The palette record's bytes, kind byte first; empty without a palette.
inline Bytes PaletteBytes(const Picture& picture) {
  if (picture.palette.bytes == nullptr) return {};
  return Bytes(picture.palette.bytes, picture.palette.bytes + picture.palette.length);
}

}  // namespace loader_test
