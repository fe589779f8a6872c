// ranvex's conversion of one file: the per-file sequence of the driver.
//
// The input file is closed on every path after a successful open; the picture is released on
// every path after a successful load. A GIF that could not be written completely is reported as
// "  Write failed." instead of "  Done."; what was written stays in the file.
#include "ranvex/convert_file.h"

#include <cstdio>

#include "ranvex/dos_names.h"
#include "ranvex/gif_writer.h"
#include "ranvex/messages.h"
#include "ranvex/picture.h"

std::string InputName(std::string_view word) {
  std::string name(word);
  if (name.find('.') == std::string::npos) name += ".pic";
  return name;
}

std::string OutputName(std::string_view word) {
  std::size_t namePart = word.find_last_of("/\\");
  namePart = namePart == std::string_view::npos ? 0 : namePart + 1;
  std::size_t dot = word.find('.', namePart);
  return std::string(word.substr(0, dot)) + ".gif";
}

static std::string UpperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool ConvertFile(std::string_view word) {
  std::string name = InputName(word);
  WriteText(UpperCased(name));
  // A picture named like its output (x.gif) would be destroyed by its own conversion.
  if (CreatingWouldOverwrite(name, OutputName(word))) {
    WriteText("  Output file is the input file.\r\n");
    return false;
  }
  WriteText("  Loading...");
  std::FILE* input = OpenByteFileForReading(name);
  if (input == nullptr) {
    WriteText("Unable to open file to load.\r\n");
    return false;
  }
  Picture* picture = LoadPicture(input);
  std::fclose(input);
  if (picture == nullptr) {
    WriteText("Not a valid picture file.\r\n");
    return false;
  }
  WriteText("  Saving...");
  std::FILE* output = CreateByteFile(OutputName(word));
  if (output == nullptr) {
    WriteText("Unable to open file to save.\r\n");
    FreePicture(picture);
    return false;
  }
  bool written = WriteGif(output, *picture) == kGifWritten;
  if (std::fclose(output) != 0) written = false;
  FreePicture(picture);
  WriteText(written ? "  Done.\r\n" : "  Write failed.\r\n");
  return written;
}
