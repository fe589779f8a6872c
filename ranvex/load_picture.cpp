// The recognition of the four input kinds from a file's first bytes and the dispatch to their
// loaders, which build the picture with the records of picture.cpp.
#include "ranvex/picture.h"

#include "ranvex/byte_files.h"

PictureKind RecognisePicture(const std::uint8_t header[kRecognitionBytes]) {
  if (header[0] == 0x34 && header[1] == 0x12 && header[11] == 0xFF) return kKindPic;
  if ((header[0] == 0xFD || header[0] == 0xFE) && header[1] == 0 && header[3] == 0 &&
      header[4] == 0)
    return kKindScreenDump;
  if (header[0] == 0x0A && header[1] <= 16 && header[2] == 1 && header[3] >= 1 && header[3] <= 8)
    return kKindPcx;
  return kKindShortHeader;
}

Picture* LoadPicture(std::FILE* file) {
  std::uint8_t header[kRecognitionBytes];
  if (!ReadExact(file, header, sizeof header)) return nullptr;
  PictureKind kind = RecognisePicture(header);
  if (kind == kKindShortHeader) return LoadShortHeader(file, header);
  if (!SeekRelative(file, -static_cast<long>(sizeof header))) return nullptr;
  if (kind == kKindPic) return LoadPic(file);
  if (kind == kKindScreenDump) return LoadScreenDump(file);
  return LoadPcx(file);
}
