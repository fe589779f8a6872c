// Foreign measurement files as CP437 text, and the character-by-character line reading of the
// /FORM= conversion.
#include "palvenor/formconv/foreign_text.h"

#include <cstdio>

#include "palvenor/astro/text.h"
#include "palvenor/run/cp437.h"
#include "palvenor/run/files.h"

static constexpr char kDosEndOfFile = '\x1A';
static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string ForeignTextOfBytes(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kDosEndOfFile));
  if (!IsMultiByteUtf8(bytes)) return std::string(bytes);
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  return Utf8ToCp437(bytes);
}

std::string ReadForeignText(const std::string& name) {
  std::string bytes;
  std::FILE* file = OpenForReading(name);
  if (file == nullptr) return bytes;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return ForeignTextOfBytes(bytes);
}

bool ReadFormLine(std::string_view text, std::size_t& position, std::string& line) {
  line.clear();
  if (position >= text.size()) return false;
  while (position < text.size() && line.size() < kMaxTextLength) {
    const char c = text[position++];
    if (c == '\r' || c == '\n') break;
    line += c == '\t' ? ' ' : c;
  }
  return true;
}
