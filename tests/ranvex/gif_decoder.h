// An independent GIF decoder for the tests and fuzz targets of ranvex.
//
// Written from the published GIF format, sharing no code with ranvex's writer: it parses the
// signature, the screen descriptor, the global colour table, one image descriptor, the LZW image
// data (with the usual decoder's code widths: a width grows when the next free code reaches
// 2^width, up to 12 bits; clear codes reset) and the trailer. Besides the pixels it keeps the
// sub-block lengths and every code read with its width, so tests can check the code level, and
// DumpGif gives a readable text of the blocks and codes for failure messages.
//
// Decoding is strict: a code beyond the next free code, pixels beyond width * height, data after
// the end code, a missing terminator or trailer are errors (the `error` text says which).
#ifndef TESTS_RANVEX_GIF_DECODER_H
#define TESTS_RANVEX_GIF_DECODER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GifCodeRead {
  std::uint16_t code;
  std::uint8_t width;      // bits the code was read with
  std::uint16_t nextFree;  // the decoder's next free code when the code was read
};

struct DecodedGif {
  std::string error;  // empty when the whole file decoded
  std::string signature;
  std::uint16_t screenWidth = 0, screenHeight = 0;
  std::uint8_t screenFlags = 0, background = 0, aspect = 0;
  std::vector<std::uint8_t> colourTable;  // 3 bytes per colour
  std::uint16_t left = 0, top = 0, width = 0, height = 0;
  std::uint8_t imageFlags = 0;
  std::uint8_t minimumCodeSize = 0;
  std::vector<unsigned> subBlockLengths;  // the zero-length terminator excluded
  std::vector<GifCodeRead> codes;
  std::vector<std::uint8_t> pixels;  // width * height colour indices, top line first
  bool hasTrailer = false;
  std::size_t bytesUsed = 0;
};

namespace gif_decoder_detail {

struct Cursor {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  bool Byte(std::uint8_t& v) {
    if (at >= bytes.size()) return false;
    v = bytes[at++];
    return true;
  }
  bool Word(std::uint16_t& v) {
    if (at + 2 > bytes.size()) return false;
    v = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    at += 2;
    return true;
  }
};

// The image data sub-blocks joined, with their lengths.
inline bool ReadSubBlocks(Cursor& c, std::vector<std::uint8_t>& data, std::vector<unsigned>& lengths) {
  while (true) {
    std::uint8_t n = 0;
    if (!c.Byte(n)) return false;
    if (n == 0) return true;
    if (c.at + n > c.bytes.size()) return false;
    lengths.push_back(n);
    data.insert(data.end(), c.bytes.begin() + static_cast<long>(c.at),
                c.bytes.begin() + static_cast<long>(c.at + n));
    c.at += n;
  }
}

inline std::string DecodeLzw(const std::vector<std::uint8_t>& data, unsigned minimumCodeSize,
                             std::size_t pixelCount, DecodedGif& out) {
  if (minimumCodeSize < 2 || minimumCodeSize > 8) return "minimum code size out of range";
  const unsigned clear = 1u << minimumCodeSize;
  const unsigned end = clear + 1;
  std::vector<std::uint16_t> prefix(4096, 0);
  std::vector<std::uint8_t> suffix(4096, 0), first(4096, 0);
  for (unsigned i = 0; i < clear; ++i) {
    suffix[i] = static_cast<std::uint8_t>(i);
    first[i] = static_cast<std::uint8_t>(i);
  }
  unsigned width = minimumCodeSize + 1;
  unsigned next = clear + 2;
  int previous = -1;
  std::size_t bit = 0;
  std::vector<std::uint8_t> stack;
  bool started = false;
  while (true) {
    if (bit + width > data.size() * 8) return "image data ends without an end code";
    unsigned code = 0;
    for (unsigned i = 0; i < width; ++i, ++bit)
      code |= ((data[bit / 8] >> (bit % 8)) & 1u) << i;
    out.codes.push_back({static_cast<std::uint16_t>(code), static_cast<std::uint8_t>(width),
                         static_cast<std::uint16_t>(next)});
    if (!started && code != clear) return "image data does not start with a clear code";
    started = true;
    if (code == clear) {
      width = minimumCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) break;
    if (code > next || (code == next && previous < 0) || (code >= clear && code < clear + 2))
      return "code " + std::to_string(code) + " beyond the next free code " + std::to_string(next);
    unsigned walk = code;
    std::uint8_t head;
    if (code == next) {
      head = first[previous];
      stack.push_back(head);
      walk = static_cast<unsigned>(previous);
    }
    while (walk >= clear) {
      stack.push_back(suffix[walk]);
      walk = prefix[walk];
    }
    stack.push_back(static_cast<std::uint8_t>(walk));
    head = static_cast<std::uint8_t>(walk);
    if (code < next) head = first[code];
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) out.pixels.push_back(*it);
    stack.clear();
    if (out.pixels.size() > pixelCount) return "more pixels than the image holds";
    if (previous >= 0 && next < 4096) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = head;
      first[next] = first[previous];
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
    previous = static_cast<int>(code);
  }
  if (out.pixels.size() != pixelCount) return "fewer pixels than the image holds";
  // Only padding bits of the last byte may follow the end code.
  if ((bit + 7) / 8 != data.size()) return "data bytes after the end code";
  return "";
}

}  // namespace gif_decoder_detail

// Decodes a whole GIF file held in `bytes`.
inline DecodedGif DecodeGif(const std::vector<std::uint8_t>& bytes) {
  using namespace gif_decoder_detail;
  DecodedGif g;
  Cursor c{bytes};
  auto fail = [&](const std::string& why) {
    g.error = why + " (at byte " + std::to_string(c.at) + ")";
    g.bytesUsed = c.at;
    return g;
  };
  if (bytes.size() < 6) return fail("no signature");
  g.signature.assign(bytes.begin(), bytes.begin() + 6);
  c.at = 6;
  if (g.signature != "GIF87a" && g.signature != "GIF89a") return fail("bad signature");
  if (!c.Word(g.screenWidth) || !c.Word(g.screenHeight) || !c.Byte(g.screenFlags) ||
      !c.Byte(g.background) || !c.Byte(g.aspect))
    return fail("short screen descriptor");
  if (g.screenFlags & 0x80) {
    std::size_t n = 3u << ((g.screenFlags & 7) + 1);
    if (c.at + n > bytes.size()) return fail("short colour table");
    g.colourTable.assign(bytes.begin() + static_cast<long>(c.at),
                         bytes.begin() + static_cast<long>(c.at + n));
    c.at += n;
  }
  std::uint8_t separator = 0;
  if (!c.Byte(separator) || separator != ',') return fail("no image separator");
  if (!c.Word(g.left) || !c.Word(g.top) || !c.Word(g.width) || !c.Word(g.height) ||
      !c.Byte(g.imageFlags) || !c.Byte(g.minimumCodeSize))
    return fail("short image descriptor");
  if (g.imageFlags & 0xC0) return fail("local colour table or interlace not expected");
  std::vector<std::uint8_t> data;
  if (!ReadSubBlocks(c, data, g.subBlockLengths)) return fail("image data sub-blocks cut");
  std::string lzw = DecodeLzw(data, g.minimumCodeSize,
                              static_cast<std::size_t>(g.width) * g.height, g);
  if (!lzw.empty()) return fail(lzw);
  std::uint8_t trailer = 0;
  if (!c.Byte(trailer) || trailer != ';') return fail("no trailer");
  g.hasTrailer = true;
  if (c.at != bytes.size()) return fail("bytes after the trailer");
  g.bytesUsed = c.at;
  return g;
}

// Reads a whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  std::uint8_t buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// Readable text of a decoded file: descriptors, colour table, sub-blocks and the first codes.
inline std::string DumpGif(const DecodedGif& g, std::size_t maxCodes = 64) {
  char line[160];
  std::string s;
  std::snprintf(line, sizeof line, "%s screen %ux%u flags %02X bg %u aspect %u\n",
                g.signature.c_str(), g.screenWidth, g.screenHeight, g.screenFlags, g.background,
                g.aspect);
  s += line;
  for (std::size_t i = 0; i + 2 < g.colourTable.size() && i < 48; i += 3) {
    std::snprintf(line, sizeof line, "  colour %zu: %u %u %u\n", i / 3, g.colourTable[i],
                  g.colourTable[i + 1], g.colourTable[i + 2]);
    s += line;
  }
  std::snprintf(line, sizeof line, "image %u,%u %ux%u flags %02X code size %u, %zu sub-blocks\n",
                g.left, g.top, g.width, g.height, g.imageFlags, g.minimumCodeSize,
                g.subBlockLengths.size());
  s += line;
  for (std::size_t i = 0; i < g.codes.size() && i < maxCodes; ++i) {
    std::snprintf(line, sizeof line, "  code %u/%u (next %u)\n", g.codes[i].code,
                  g.codes[i].width, g.codes[i].nextFree);
    s += line;
  }
  if (!g.error.empty()) s += "error: " + g.error + "\n";
  return s;
}

#endif  // TESTS_RANVEX_GIF_DECODER_H
