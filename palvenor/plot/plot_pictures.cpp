// The pictures of one plot file: read, drawn, each written whole.
#include "palvenor/plot/plot_pictures.h"

#include "palvenor/plot/cairo_pictures.h"
#include "palvenor/plot/drawing.h"
#include "palvenor/plot/svg_picture.h"
#include "palvenor/io/files.h"

bool AnyPicture(const PictureKinds& kinds) { return kinds.svg || kinds.png || kinds.pdf; }

// A dot counts only after the last slash, so "out.d/r433a" stays whole while "out.d/r433a.hpg"
// loses ".hpg".
static std::string WithoutExtension(const std::string& plotName) {
  const std::size_t slash = plotName.rfind('/');
  const std::size_t dot = plotName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return plotName;
  return plotName.substr(0, dot);
}

std::string PictureName(const std::string& plotName, const std::string& extension) {
  return WithoutExtension(plotName) + extension;
}

std::string ThumbnailName(const std::string& plotName) {
  std::string name = WithoutExtension(plotName) + ".png";
  const std::size_t slash = name.rfind('/');
  // Only the file name is changed, so a directory that begins with r keeps its letter:
  // "dir/r433a.hpg" gives "dir/p433a.png", and "dir/x.hpg" gives "dir/px.png".
  const std::size_t first = slash == std::string::npos ? 0 : slash + 1;
  // r<stem><letter> gives p<stem><letter>; another name gets "p" before it.
  if (first < name.size() && (name[first] == 'r' || name[first] == 'R')) name[first] = 'p';
  else name = name.substr(0, first) + "p" + name.substr(first);
  return name;
}

// Writes the bytes of a picture; bytes that the drawing could not make are a failure too.
static bool WritePicture(const std::string& name, const std::string& bytes) {
  if (bytes.empty()) {
    SayNotWritten(name);
    return false;
  }
  return WriteWholeFile(name, bytes);
}

bool DrawPlotPictures(const std::string& plotName, const PictureKinds& kinds) {
  if (!AnyPicture(kinds)) return true;
  // Opened only to learn whether the plot can be read. On failure a single picture name is
  // reported, the first one asked for in the order SVG, PNG, PDF.
  std::FILE* file = OpenForReading(plotName);
  if (file == nullptr) {
    SayNotWritten(kinds.svg ? PictureName(plotName, ".svg")
                            : kinds.png ? PictureName(plotName, ".png") : PictureName(plotName, ".pdf"));
    return false;
  }
  std::fclose(file);
  // The plot is parsed once and the same drawing serves every picture.
  const Drawing drawing = ReadPlotDrawing(ReadWholeFile(plotName));
  bool written = true;
  // The write stands before "&& written" in each of these lines, so that one failed picture does
  // not keep the later ones from being tried.
  if (kinds.svg) written = WritePicture(PictureName(plotName, ".svg"), SvgPicture(drawing)) && written;
  if (kinds.png) written = WritePicture(PictureName(plotName, ".png"), PngPicture(drawing, false)) && written;
  // The thumbnail is a PNG even when only the SVG is asked for; a PDF alone gets none.
  if (kinds.svg || kinds.png)
    written = WritePicture(ThumbnailName(plotName), PngPicture(drawing, true)) && written;
  if (kinds.pdf) written = WritePicture(PictureName(plotName, ".pdf"), PdfPicture(drawing)) && written;
  return written;
}
