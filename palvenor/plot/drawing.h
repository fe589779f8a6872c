// The drawing of a plot as the pictures draw it: strokes, circles and labels in plotter units,
// with their pen and line type, read from the plot's HP-GL instructions.
//
// The plots write their instructions as HP-GL text (plot_conventions.h): that text is both the
// plot file and the source of the drawing, so that the plot file stays the plotter's language
// byte for byte and a plot file of an older run is drawn the same way. The reader follows the
// instructions the plots use (IN PA PU PD SP LT SI DI CI LB; CS VS PT and the rest are read and
// ignored) as a pen plotter does:
// - a stroke is a polyline drawn with the pen down; it ends where the pen lifts, the pen or the
//   line type changes, or a label or circle is drawn;
// - a line type's pattern restarts at the start of each stroke, its length a percentage of the
//   distance between the default P1 and P2 (58200 units, as hp2xx takes it);
// - a label starts at the pen with the lower left of its first character cell; each character
//   cell is 1.5 character widths wide, a line feed goes down 2 character heights, a carriage
//   return goes back to where the pen was last placed; the direction DI turns the whole label.
// Everything is cut at a box 1000 units (2.5 cm) around the page of 11000 units each way, as a
// pen plotter cuts a stroke at its page: a plot whose error band ran away to a billion units is
// drawn as the same plot cut at the box, and labels and circles that start outside the box are
// left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DrawingPoint {
  double x = 0, y = 0;  // plotter units, x to the right, y upwards
};

enum class DrawingKind : uint8_t { kStroke, kCircle, kLabel };

// One thing drawn.
struct DrawingItem {
  DrawingKind kind = DrawingKind::kStroke;
  uint8_t pen = 1;              // 1..8
  uint8_t lineType = 0;         // 0 solid, 1..6 the HP-GL patterns
  double patternLength = 0;     // plotter units, for lineType > 0
  std::vector<DrawingPoint> points;  // kStroke: the polyline, at least two points
  DrawingPoint at;              // kCircle: the centre; kLabel: the start of the base line
  double radius = 0;            // kCircle (plotter units)
  std::string text;             // kLabel: one line of text, CP437
  double charWidth = 0, charHeight = 0;  // kLabel: HP-GL character width and height (units)
  double angle = 0;             // kLabel: direction of the text (radians, counter-clockwise)
};

// The box that holds everything drawn (plotter units); empty when nothing is drawn.
struct DrawingBox {
  double left = 0, bottom = 0, right = 0, top = 0;
  bool empty = true;
};

struct Drawing {
  std::vector<DrawingItem> items;
  bool colour = false;  // some item uses a pen other than 1
};

// The bounds of the box that cuts what a plot draws far from its page (plotter units).
inline constexpr double kDrawingClipLow = -1000;
inline constexpr double kDrawingClipHigh = 12000;

// The drawing of the HP-GL text of a plot file.
Drawing ReadPlotDrawing(std::string_view hpgl);

// The pattern of HP-GL line type 1..6: lengths of the dashes and gaps in turn, as fractions of
// the pattern; `count` entries.
struct LinePattern {
  int count = 0;
  double part[6] = {};
};
LinePattern LineTypePattern(uint8_t lineType);

// The box of everything drawn: stroke points, circles, and each label's cells from 0.35
// character heights below its base line to 1.3 above (the letters of the pictures' font stand
// within these).
DrawingBox DrawingExtent(const Drawing& drawing);
