// Fuzz target: the drawing of a plot file (what /DESSIN= reads) from arbitrary bytes, and its
// SVG picture and thumbnail. Checks that every stroke and circle lies within the box around the
// page, every point is a number, every label starts inside the box with a character size of at
// most a metre, and that the pictures are made.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "palvenor/plot/cairo_pictures.h"
#include "palvenor/plot/drawing.h"
#include "palvenor/plot/svg_picture.h"

static bool InBox(double v) {
  return std::isfinite(v) && v >= kDrawingClipLow - 1e-6 && v <= kDrawingClipHigh + 1e-6;
}

// fontconfig, which Cairo asks for the labels' font, keeps its configuration and patterns until
// the process ends: not a leak of the drawing.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Drawing drawing =
      ReadPlotDrawing(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const DrawingItem& item : drawing.items) {
    if (item.kind == DrawingKind::kStroke) {
      if (item.points.size() < 2) std::abort();
      for (const DrawingPoint& p : item.points)
        if (!InBox(p.x) || !InBox(p.y)) std::abort();
    } else if (item.kind == DrawingKind::kCircle) {
      if (!InBox(item.at.x - item.radius) || !InBox(item.at.x + item.radius) ||
          !InBox(item.at.y - item.radius) || !InBox(item.at.y + item.radius))
        std::abort();
    } else {
      if (!InBox(item.at.x) || !InBox(item.at.y) || item.text.empty()) std::abort();
      if (!(item.charWidth > 0 && item.charWidth <= 40000) ||
          !(item.charHeight > 0 && item.charHeight <= 40000) || !std::isfinite(item.angle))
        std::abort();
    }
  }
  if (SvgPicture(drawing).empty() || PngPicture(drawing, true).empty()) std::abort();
  return 0;
}
