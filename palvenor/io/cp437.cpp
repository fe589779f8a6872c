// Code page 437 and UTF-8.
//
// Codes 0..127 are ASCII in both. Codes 128..255 map to the Unicode characters of the IBM PC
// character set; the reverse direction searches the same table.
#include "palvenor/io/cp437.h"

#include <algorithm>
#include <cstdint>

// Converts text between CP437 and UTF-8 through one table, indexed by code minus 128 on the way
// out and searched on the way back, so the order of its entries is the mapping itself. DecodeUtf8
// is the strict decoder under the validity test, the conversion and the loss count. Incoming text
// is judged as a whole: one invalid sequence, or no multi-byte one, leaves all of it as CP437. The
// file functions cut at Ctrl-Z before that test, so bytes after it cannot sway the result.
static constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Three bytes are enough because the table holds 16-bit values. Code 0x82 maps to 0x00E9, which is
// written as 0xC3 0xA9.
static void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      AppendUtf8(out, kHighHalf[c - 0x80]);
    }
  }
  return out;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when it is not valid UTF-8.
static std::size_t DecodeUtf8(std::string_view text, std::size_t i, uint32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  // The smallest code point that needs this length; it lets the final check refuse overlong forms,
  // such as 0xC0 0x80 for 0.
  uint32_t minimum = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    length = 2, cp = c & 0x1F, minimum = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, cp = c & 0x0F, minimum = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, cp = c & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte cannot start a sequence, nor can 0xF8 and above. `cp` is not set here,
    // so callers must look at the length first.
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Surrogates and values beyond 0x10FFFF are not characters in UTF-8, even when their bytes are
  // well formed.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool IsMultiByteUtf8(std::string_view text) {
  bool multiByte = false;
  for (std::size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) return false;
    if (length > 1) multiByte = true;
    i += length;
  }
  return multiByte;
}

static char Cp437Code(uint32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  for (int k = 0; k < 128; ++k) {
    if (kHighHalf[k] == cp) return static_cast<char>(0x80 + k);
  }
  // The same character as a genuine "?", so a caller that counts losses has to tell the two apart
  // by `cp`.
  return '?';
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    std::size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) {  // not UTF-8 here: keep the byte as it stands
      // Advancing by a single byte lets decoding pick up again at the next valid sequence.
      out += text[i];
      ++i;
      continue;
    }
    out += Cp437Code(cp);
    i += length;
  }
  return out;
}

int Cp437LostCharacters(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  // Past this test every sequence decodes, so `length` is never 0 and the loop below always
  // advances.
  if (!IsMultiByteUtf8(bytes)) return 0;
  int lost = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    uint32_t cp = 0;
    const std::size_t length = DecodeUtf8(bytes, i, cp);
    if (cp != 0xFEFF && cp != '?' && Cp437Code(cp) == '?') ++lost;
    i += length;
  }
  return lost;
}

std::string IncomingText(std::string_view text) {
  // Neither Ctrl-Z nor a byte order mark gets special treatment here, unlike in IncomingFileText.
  return IsMultiByteUtf8(text) ? Utf8ToCp437(text) : std::string(text);
}

std::string IncomingFileText(std::string&& bytes) {
  // Without a Ctrl-Z, find returns npos and the minimum is the full size.
  const std::size_t end = std::min(bytes.size(), bytes.find('\x1A'));  // a DOS file's Ctrl-Z
  if (IsMultiByteUtf8(std::string_view(bytes).substr(0, end))) {
    // The explicit view selects the other overload; passing the string as an rvalue would call
    // this one again.
    return IncomingFileText(std::string_view(bytes));
  }
  bytes.resize(end);
  return std::move(bytes);
}

std::string IncomingFileText(std::string_view bytes) {
  static constexpr char kDosEndOfFile = '\x1A';
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  bytes = bytes.substr(0, bytes.find(kDosEndOfFile));
  if (!IsMultiByteUtf8(bytes)) return std::string(bytes);
  // The mark is itself a three-byte sequence, so a file that is otherwise plain ASCII also gets
  // this far and loses it.
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  return Utf8ToCp437(bytes);
}
