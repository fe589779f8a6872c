// Builders of small input files for ranvex's loader and writer tests: PIC files (raw or in
// compressed blocks), short-header files, a run-length encoder independent of ranvex's decoder,
// asymmetric plane contents, and pictures made directly in the pools.
#ifndef TESTS_RANVEX_PICTURE_FIXTURES_H
#define TESTS_RANVEX_PICTURE_FIXTURES_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ranvex/picture.h"

using Bytes = std::vector<std::uint8_t>;

inline void AppendWord(Bytes& b, std::uint16_t w) {
  b.push_back(static_cast<std::uint8_t>(w & 0xFF));
  b.push_back(static_cast<std::uint8_t>(w >> 8));
}

inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// An unnamed temporary file holding `bytes`, positioned at 0 (std::tmpfile, removed at close).
inline std::FILE* FileWith(const Bytes& bytes) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return nullptr;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Run-length codes of `data` with `marker`: runs of 4 or more equal bytes, and every byte equal
// to the marker, become marker, count, value; counts above 255 use the 0 + 16-bit word form.
inline Bytes RunEncode(const Bytes& data, std::uint8_t marker) {
  Bytes out;
  for (std::size_t i = 0; i < data.size();) {
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == data[i] && run < 65535) ++run;
    if (run >= 4 || data[i] == marker) {
      out.push_back(marker);
      if (run <= 255) {
        out.push_back(static_cast<std::uint8_t>(run));
      } else {
        out.push_back(0);
        AppendWord(out, static_cast<std::uint16_t>(run));
      }
      out.push_back(data[i]);
      i += run;
    } else {
      out.push_back(data[i]);
      ++i;
    }
  }
  return out;
}

// One compressed block: length L (header included), unpacked length U, marker, coded bytes.
inline Bytes CompressedBlock(std::uint16_t unpacked, std::uint8_t marker, const Bytes& coded) {
  Bytes b;
  AppendWord(b, static_cast<std::uint16_t>(coded.size() + 5));
  AppendWord(b, unpacked);
  b.push_back(marker);
  Append(b, coded);
  return b;
}

// The block of `data` run-length encoded with `marker`.
inline Bytes BlockOf(const Bytes& data, std::uint8_t marker) {
  return CompressedBlock(static_cast<std::uint16_t>(data.size()), marker, RunEncode(data, marker));
}

struct PicHeader {
  std::uint16_t width = 0, height = 0, originX = 0, originY = 0;
  std::uint8_t bits = 1, planes = 1;
  std::uint8_t mark = 0xFF;
  std::uint8_t mode = 'A';
  std::uint16_t paletteType = 0;
  Bytes palette;
  std::uint16_t blocks = 0;
};

// A PIC file: header, palette, block count, then `body` (raw planes or blocks).
inline Bytes PicFile(const PicHeader& h, const Bytes& body) {
  Bytes b;
  AppendWord(b, 0x1234);
  AppendWord(b, h.width);
  AppendWord(b, h.height);
  AppendWord(b, h.originX);
  AppendWord(b, h.originY);
  b.push_back(static_cast<std::uint8_t>(((h.planes - 1) << 4) | h.bits));
  b.push_back(h.mark);
  b.push_back(h.mode);
  AppendWord(b, h.paletteType);
  AppendWord(b, static_cast<std::uint16_t>(h.palette.size()));
  Append(b, h.palette);
  AppendWord(b, h.blocks);
  Append(b, body);
  return b;
}

// A short-header file; `packed` puts 0xFF before the plane byte and a marker before the data.
inline Bytes ShortHeaderFile(std::uint16_t width, std::uint16_t height, std::uint8_t planeByte,
                             bool packed, const Bytes& data, std::uint16_t originX = 0,
                             std::uint16_t originY = 0) {
  Bytes b;
  AppendWord(b, static_cast<std::uint16_t>((packed ? 12 : 11) + data.size()));
  AppendWord(b, width);
  AppendWord(b, height);
  AppendWord(b, originX);
  AppendWord(b, originY);
  if (packed) b.push_back(0xFF);
  b.push_back(planeByte);
  Append(b, data);
  return b;
}

// Asymmetric plane contents: no two rows, planes or byte positions alike, some runs included.
inline Bytes PlaneContents(std::size_t n, unsigned plane, unsigned seed = 1) {
  Bytes b(n);
  std::uint32_t s = seed * 2654435761u + plane * 40503u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    if ((i / 37) % 3 == 1) {
      b[i] = static_cast<std::uint8_t>(0x40 + plane);
    } else {
      s = s * 1103515245u + 12345u;
      b[i] = static_cast<std::uint8_t>(s >> 16);
    }
  }
  return b;
}

// The bytes of plane p of a picture.
inline Bytes PlaneOf(const Picture& picture, unsigned p) {
  const std::uint8_t* start = PicturePlane(picture, p);
  return Bytes(start, start + PlaneBytes(picture));
}

// Value of the pixel at column x of image line y (0 = top), assembled from the planes.
inline unsigned PixelOf(const Picture& picture, unsigned x, unsigned y) {
  std::uint32_t row = RowBytes(picture);
  std::uint32_t memoryRow = picture.height - 1u - y;
  unsigned value = 0;
  for (unsigned p = 0; p <= picture.planesLessOne; ++p) {
    std::uint8_t byte = PicturePlane(picture, p)[memoryRow * row + x * picture.bits / 8];
    unsigned shift = 8 - picture.bits - (x * picture.bits) % 8;
    unsigned v = (byte >> shift) & ((1u << picture.bits) - 1);
    value |= v << (p * picture.bits);
  }
  return value;
}

// A picture made in the pools with PlaneContents in every plane.
inline Picture* FilledPicture(std::uint16_t width, std::uint16_t height, std::uint8_t bits,
                              std::uint8_t planes, unsigned seed = 1) {
  Picture* picture = CreatePicture(width, height, bits, static_cast<std::uint8_t>(planes - 1));
  if (picture == nullptr) return nullptr;
  for (unsigned p = 0; p < planes; ++p) {
    Bytes b = PlaneContents(PlaneBytes(*picture), p, seed);
    std::memcpy(PicturePlane(*picture, p), b.data(), b.size());
  }
  return picture;
}

#endif  // TESTS_RANVEX_PICTURE_FIXTURES_H
