// ranvex's response files: reading one into the InternalPool as its tokens.
//
// Files larger than 65534 bytes are taken as their first 65534 bytes, so that the request of
// size + 1 bytes stays a 16-bit count (the InternalPool cannot hold that much anyway and the run
// ends with its overflow message).
#include "ranvex/response_files.h"

#include <cstdio>
#include <cstring>

#include "ranvex/dos_names.h"
#include "ranvex/pools.h"

static constexpr long kMaxResponseBytes = 65534;

// Size of the open file from its end position, bounded to kMaxResponseBytes; back at the start.
static std::uint16_t ResponseFileSize(std::FILE* file) {
  long size = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::rewind(file);
  if (size < 0) size = 0;
  if (size > kMaxResponseBytes) size = kMaxResponseBytes;
  return static_cast<std::uint16_t>(size);
}

ResponseText ReadResponseText(ArgumentArea& area, const char* name) {
  if (area.status != kExpandOk) return {};
  std::FILE* file = OpenByteFileForReading(name);
  if (file == nullptr) {
    area.status = kExpandCannotFindAtFile;
    return {};
  }
  std::uint16_t size = ResponseFileSize(file);
  std::uint16_t request = static_cast<std::uint16_t>(size + 1);
  char* text = static_cast<char*>(TryAllocInternal(request));
  if (text == nullptr) {
    std::fclose(file);
    area.status = kExpandInternalOverflow;
    area.requested = request;
    area.gap = InternalGap();
    return {};
  }
  std::size_t got = std::fread(text, 1, size, file);
  std::fclose(file);
  text[got] = '\0';
  for (std::size_t i = 0; i < got; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c <= 32) text[i] = '\0';
    else if (c >= 'A' && c <= 'Z') text[i] = static_cast<char>(c - 'A' + 'a');
  }
  return {text, got};
}
