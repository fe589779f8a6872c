// The drawing rendered through Cairo onto an image (PNG) or a PDF page, the pictures' bytes
// gathered in memory so that the caller writes each file whole.
#include "palvenor/plot/cairo_pictures.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "palvenor/io/cp437.h"

DrawingBox PictureBox(const Drawing& drawing) {
  DrawingBox box = DrawingExtent(drawing);
  if (box.empty) box = {0, 0, 11000, 11000, false};
  box.left -= kPictureMargin;
  box.bottom -= kPictureMargin;
  box.right += kPictureMargin;
  box.top += kPictureMargin;
  return box;
}

double NominalMillimetresPerUnit(const DrawingBox& box) {
  return std::min(kNominalWidthMm / (box.right - box.left),
                  kNominalHeightMm / (box.top - box.bottom));
}

PictureFrame FitPicture(const DrawingBox& box, double width, double height, bool fill) {
  PictureFrame f;
  const double w = box.right - box.left, h = box.top - box.bottom;
  f.scale = std::min(width / w, height / h);
  f.left = box.left;
  f.top = box.top;
  if (fill) {
    f.width = std::max(1.0, std::round(w * f.scale));
    f.height = std::max(1.0, std::round(h * f.scale));
  } else {
    f.width = width;
    f.height = height;
    f.offsetX = (width - w * f.scale) / 2;
    f.offsetY = (height - h * f.scale) / 2;
  }
  return f;
}

// The natural width of `text` in the label font at size 1.
static double NaturalWidth(cairo_t* cr, const std::string& utf8) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, utf8.c_str(), &extents);
  return extents.x_advance;
}

static void SelectLabelFont(cairo_t* cr) {
  cairo_select_font_face(cr, kLabelFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

std::vector<double> LabelSqueezes(const Drawing& drawing) {
  std::vector<double> squeeze(drawing.items.size(), 1.0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  SelectLabelFont(cr);
  cairo_set_font_size(cr, 100);
  for (std::size_t k = 0; k < drawing.items.size(); ++k) {
    const DrawingItem& item = drawing.items[k];
    if (item.kind != DrawingKind::kLabel || item.charHeight <= 0) continue;
    const double natural = NaturalWidth(cr, Cp437ToUtf8(item.text)) / 100 *
                           (item.charHeight / kCapitalHeight);
    const double cells = 1.5 * item.charWidth * static_cast<double>(item.text.size());
    if (natural > cells && natural > 0) squeeze[k] = cells / natural;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return squeeze;
}

// The colour of pen 1..8 as hp2xx gives it: black, red, green, blue, cyan, magenta, yellow and
// a dark grey for the last.
static void PenColour(uint8_t pen, double& r, double& g, double& b) {
  static constexpr double kColours[9][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0.6, 0},
                                            {0, 0, 1}, {0, 0.7, 0.7}, {0.8, 0, 0.8},
                                            {0.8, 0.7, 0}, {0.3, 0.3, 0.3}};
  const int k = pen <= 8 ? pen : 1;
  r = kColours[k][0];
  g = kColours[k][1];
  b = kColours[k][2];
}

static void DeviceAt(const PictureFrame& f, double x, double y, double& dx, double& dy) {
  dx = f.offsetX + (x - f.left) * f.scale;
  dy = f.offsetY + (f.top - y) * f.scale;
}

// The dashes of an item's line type, or none.
static void SetLineType(cairo_t* cr, const DrawingItem& item, const PictureFrame& f) {
  const LinePattern pattern = LineTypePattern(item.kind == DrawingKind::kStroke ? item.lineType : 0);
  double dashes[6];
  for (int i = 0; i < pattern.count; ++i) dashes[i] = pattern.part[i] * item.patternLength * f.scale;
  cairo_set_dash(cr, pattern.count > 0 ? dashes : nullptr, pattern.count, 0);
}

// Whether two strokes or circles are drawn with the same pen and line type.
static bool SamePen(const DrawingItem& a, const DrawingItem& b) {
  const uint8_t typeA = a.kind == DrawingKind::kStroke ? a.lineType : 0;
  const uint8_t typeB = b.kind == DrawingKind::kStroke ? b.lineType : 0;
  return a.pen == b.pen && typeA == typeB && (typeA == 0 || a.patternLength == b.patternLength);
}

// Draws every item; with `grey` ink takes away the alpha of an A8 surface (white paper of
// alpha 1), otherwise it is painted in its pen's colour. The strokes and circles that follow
// one another with one pen and line type are one path, stroked once (as the SVG picture's path
// of a pen): where they cross they are shaded once. A line type's pattern starts anew with each
// stroke.
static void Render(cairo_t* cr, const Drawing& drawing, const PictureFrame& f, double penWidth,
                   bool grey) {
  const std::vector<double> squeeze = LabelSqueezes(drawing);
  cairo_set_line_width(cr, penWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // Bevelled joins (the SVG pictures' too): a sharp turn of a jagged curve (the period scan, a
  // model curve of many rotations) ends where the pen's edges meet, not in a mitred spike.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  if (grey) cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  SelectLabelFont(cr);
  const DrawingItem* open = nullptr;  // the first item of the path being built
  for (std::size_t k = 0; k < drawing.items.size(); ++k) {
    const DrawingItem& item = drawing.items[k];
    const bool line = item.kind != DrawingKind::kLabel;
    if (open != nullptr && !(line && SamePen(*open, item))) {
      cairo_stroke(cr);
      open = nullptr;
    }
    if (open == nullptr) {
      double r = 0, g = 0, b = 0;
      if (!grey) PenColour(item.pen, r, g, b);
      cairo_set_source_rgba(cr, r, g, b, 1);
      if (line) {
        SetLineType(cr, item, f);
        open = &item;
      }
    }
    double x = 0, y = 0;
    if (item.kind == DrawingKind::kStroke) {
      DeviceAt(f, item.points[0].x, item.points[0].y, x, y);
      cairo_move_to(cr, x, y);
      for (std::size_t i = 1; i < item.points.size(); ++i) {
        DeviceAt(f, item.points[i].x, item.points[i].y, x, y);
        cairo_line_to(cr, x, y);
      }
    } else if (item.kind == DrawingKind::kCircle) {
      DeviceAt(f, item.at.x, item.at.y, x, y);
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, item.radius * f.scale, 0, 2 * 3.14159265358979323846);
    } else {
      DeviceAt(f, item.at.x, item.at.y, x, y);
      cairo_save(cr);
      cairo_translate(cr, x, y);
      cairo_rotate(cr, -item.angle);
      cairo_scale(cr, squeeze[k], 1);
      cairo_set_font_size(cr, item.charHeight / kCapitalHeight * f.scale);
      cairo_move_to(cr, 0, 0);
      cairo_show_text(cr, Cp437ToUtf8(item.text).c_str());
      cairo_new_path(cr);
      cairo_restore(cr);
    }
  }
  if (open != nullptr) cairo_stroke(cr);
}

static cairo_status_t Gather(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Each grey level of an A8 surface made the nearest of kPngGreyLevels levels spread evenly from
// 0 to 255: the antialiased edges keep their look, and the PNG file compresses to about 60 %.
static void KeepGreyLevels(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  constexpr int steps = kPngGreyLevels - 1;
  unsigned char level[256];
  for (int v = 0; v < 256; ++v) {
    const int k = (v * steps * 2 + 255) / 510;  // the nearest level (no value lies halfway)
    level[v] = static_cast<unsigned char>((k * 255 * 2 + steps) / (2 * steps));
  }
  for (int y = 0; y < height; ++y) {
    unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) row[x] = level[row[x]];
  }
  cairo_surface_mark_dirty(surface);
}

std::string PngPicture(const Drawing& drawing, bool thumbnail) {
  const DrawingBox box = PictureBox(drawing);
  const PictureFrame f = thumbnail ? FitPicture(box, kThumbnailWidth, kThumbnailHeight, false)
                                   : FitPicture(box, kPictureWidth, kPictureHeight, true);
  const double penWidth = thumbnail ? kThumbnailPenPixels
                                    : kPenWidthMm * f.scale / NominalMillimetresPerUnit(box);
  const bool grey = !drawing.colour;
  cairo_surface_t* surface =
      cairo_image_surface_create(grey ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_RGB24,
                                 static_cast<int>(f.width), static_cast<int>(f.height));
  cairo_t* cr = cairo_create(surface);
  // The paper: white, or alpha 1 for a grey picture (Cairo writes an A8 surface as grey).
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_paint(cr);
  Render(cr, drawing, f, penWidth, grey);
  cairo_destroy(cr);
  if (grey) KeepGreyLevels(surface);
  std::string bytes;
  if (cairo_surface_write_to_png_stream(surface, Gather, &bytes) != CAIRO_STATUS_SUCCESS) bytes.clear();
  cairo_surface_destroy(surface);
  return bytes;
}

std::string PdfPicture(const Drawing& drawing) {
  const DrawingBox box = PictureBox(drawing);
  const double pointsPerMm = 72 / 25.4;
  const double mm = NominalMillimetresPerUnit(box);
  const double width = (box.right - box.left) * mm * pointsPerMm;
  const double height = (box.top - box.bottom) * mm * pointsPerMm;
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Gather, &bytes, width, height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "palvenor");
  cairo_t* cr = cairo_create(surface);
  const PictureFrame f = FitPicture(box, width, height, true);
  Render(cr, drawing, f, kPenWidthMm * pointsPerMm, false);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) bytes.clear();
  cairo_surface_destroy(surface);
  return bytes;
}
