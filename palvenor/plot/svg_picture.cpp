// The compact SVG text: path data built point by point ("M" once, then "m", "l", "h", "v" and
// "a" relative, a command letter left out where it repeats), the paths grouped by pen and line
// type in the order they first draw, then the labels.
#include "palvenor/plot/svg_picture.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "palvenor/plot/cairo_pictures.h"
#include "palvenor/io/cp437.h"

namespace {

// A number of SVG units with one decimal at most ("12", "-3", "1.5", "-.5").
std::string Number(double v) {
  // Rounding to whole tenths first leaves only integer work: 1.96 becomes 20 tenths and prints as
  // "2", with no ".0" behind it.
  const long tenths = std::lround(v * 10);
  char text[32];
  if (tenths % 10 == 0) {
    std::snprintf(text, sizeof text, "%ld", tenths / 10);
  } else {
    // The sign is written separately because -5 / 10 is 0 in integer division and would lose it;
    // -0.5 gives "-0.5", shortened below to "-.5".
    std::snprintf(text, sizeof text, "%s%ld.%ld", tenths < 0 ? "-" : "", std::labs(tenths) / 10,
                  std::labs(tenths) % 10);
  }
  std::string s = text;
  if (s.compare(0, 2, "0.") == 0) s.erase(0, 1);
  if (s.compare(0, 3, "-0.") == 0) s.erase(1, 1);
  return s;
}

// One path: its data and where its pen stands (whole SVG units).
struct PathData {
  std::string d;
  long x = 0, y = 0;
  char last = 0;  // the last command letter
  bool started = false;
};

// A repeated command leaves out its letter, and a minus sign serves as separator: h 5 then h -3
// gives "h5-3", h 5 then h 3 gives "h5 3". The numbers must not be empty, as their first character
// is read.
void Append(PathData& p, char command, const std::string& numbers) {
  if (command != p.last) {
    p.d += command;
  } else if (numbers[0] != '-') {
    p.d += ' ';
  }
  p.d += numbers;
  p.last = command;
}

std::string Pair(long dx, long dy) {
  const std::string y = std::to_string(dy);
  return std::to_string(dx) + (dy < 0 ? y : " " + y);
}

void MoveTo(PathData& p, long x, long y) {
  if (!p.started) {
    p.d += 'M' + Pair(x, y);
    p.last = 'L';  // after M, pairs are lines: written with "l" anyway
    p.started = true;
  } else if (x != p.x || y != p.y) {
    Append(p, 'm', Pair(x - p.x, y - p.y));
  } else {
    // A stroke starting where the last one ended still opens its own subpath, otherwise the
    // renderer would join the two as one line.
    Append(p, 'm', "0 0");
  }
  p.x = x;
  p.y = y;
}

void LineTo(PathData& p, long x, long y) {
  // A step of no length fails both tests and is written as "l0 0".
  if (y == p.y && x != p.x) Append(p, 'h', std::to_string(x - p.x));
  else if (x == p.x && y != p.y) Append(p, 'v', std::to_string(y - p.y));
  else Append(p, 'l', Pair(x - p.x, y - p.y));
  p.x = x;
  p.y = y;
}

// Positions are rounded before differences are taken, so rounding errors don't add up: plotter x
// 0, 6, 12 become 0, 2, 3 and the steps 2 and 1 still end at 3.
long Unit(double plotter) { return std::lround(plotter / kSvgUnit); }

struct PenGroup {
  uint8_t pen = 1, lineType = 0;
  double patternLength = 0;
  PathData path;
};

// Circles count as solid whatever their line type, and the pattern length matters only for dashed
// lines. The reference holds until the next call, which may grow the vector and move its elements.
PenGroup& GroupOf(std::vector<PenGroup>& groups, const DrawingItem& item) {
  const uint8_t type = item.kind == DrawingKind::kCircle ? 0 : item.lineType;
  for (PenGroup& g : groups)
    if (g.pen == item.pen && g.lineType == type && (type == 0 || g.patternLength == item.patternLength))
      return g;
  groups.push_back({item.pen, type, item.patternLength, {}});
  return groups.back();
}

// The colours of the Cairo pictures' pens.
std::string Colour(uint8_t pen) {
  static constexpr const char* kColours[9] = {"#000", "#000", "#f00", "#090", "#00f",
                                              "#00b3b3", "#c0c", "#ccb300", "#4d4d4d"};
  return kColours[pen <= 8 ? pen : 1];
}

// Going byte by byte is enough, since no byte of a multi-byte UTF-8 character equals one of these
// three signs.
std::string Escaped(const std::string& utf8) {
  std::string s;
  for (const char c : utf8) {
    if (c == '&') s += "&amp;";
    else if (c == '<') s += "&lt;";
    else if (c == '>') s += "&gt;";
    else s += c;
  }
  return s;
}

}  // namespace

std::string SvgPicture(const Drawing& drawing) {
  const DrawingBox box = PictureBox(drawing);
  // With y turned over, the upper edge becomes the smallest y: a box from 0 up to 7200 gives top
  // -1800 and height 1800.
  const long left = Unit(box.left), top = Unit(-box.top);
  const long width = Unit(box.right) - left, height = Unit(-box.bottom) - top;
  const double penWidth = kPenWidthMm / NominalMillimetresPerUnit(box) / kSvgUnit;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" viewBox=\"" +
                    std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(width) +
                    " " + std::to_string(height) + "\">\n<rect x=\"" + std::to_string(left) + "\" y=\"" +
                    std::to_string(top) + "\" width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  std::vector<PenGroup> groups;
  for (const DrawingItem& item : drawing.items) {
    // Labels wait for the second pass below, so that they lie over the lines.
    if (item.kind == DrawingKind::kLabel) continue;
    PathData& p = GroupOf(groups, item).path;
    if (item.kind == DrawingKind::kStroke) {
      // A stroke must hold at least one point.
      MoveTo(p, Unit(item.points[0].x), Unit(-item.points[0].y));
      for (std::size_t i = 1; i < item.points.size(); ++i)
        LineTo(p, Unit(item.points[i].x), Unit(-item.points[i].y));
    } else {
      const double r = item.radius / kSvgUnit;
      // The path starts at the leftmost point of the circle: radius 20 around (500, 1000) gives r
      // = 5, x = 120, y = -250 and 10 units across.
      const long x = std::lround((item.at.x - item.radius) / kSvgUnit), y = Unit(-item.at.y);
      MoveTo(p, x, y);
      // Two half circles to the far side and back, their ends on whole units like every point.
      const std::string arc = Number(r) + " " + Number(r) + " 0 1 0 ";
      const long across = std::lround(2 * r);
      Append(p, 'a', arc + std::to_string(across) + " 0");
      // One arc ending at its own start would draw nothing, hence two halves. The second returns
      // to the start, so the position set by MoveTo stays right for the next item.
      Append(p, 'a', arc + std::to_string(-across) + " 0");
    }
  }
  svg += "<g fill=\"none\" stroke-linejoin=\"bevel\" stroke-width=\"" + Number(penWidth) + "\">\n";
  for (const PenGroup& g : groups) {
    svg += "<path stroke=\"" + Colour(g.pen) + "\"";
    const LinePattern pattern = LineTypePattern(g.lineType);
    if (pattern.count > 0) {
      svg += " stroke-dasharray=\"";
      for (int i = 0; i < pattern.count; ++i)
        svg += (i > 0 ? " " : "") + Number(pattern.part[i] * g.patternLength / kSvgUnit);
      svg += "\"";
    }
    svg += " d=\"" + g.path.d + "\"/>\n";
  }
  svg += "</g>\n<g font-family=\"DejaVu Sans,Verdana,sans-serif\">\n";
  const std::vector<double> squeeze = LabelSqueezes(drawing);
  // The squeeze factors are indexed by position among all items, not among the labels alone.
  for (std::size_t k = 0; k < drawing.items.size(); ++k) {
    const DrawingItem& item = drawing.items[k];
    if (item.kind != DrawingKind::kLabel) continue;
    const std::string x = Number(item.at.x / kSvgUnit), y = Number(-item.at.y / kSvgUnit);
    svg += "<text x=\"" + x + "\" y=\"" + y + "\" font-size=\"" +
           Number(item.charHeight / kCapitalHeight / kSvgUnit) + "\"";
    // Pen 1 is black, which is already the default fill of SVG text.
    if (item.pen != 1) svg += " fill=\"" + Colour(item.pen) + "\"";
    if (squeeze[k] < 1) {
      // The text is CP437, one byte per character, so its size counts characters: 10 of width 40
      // are fitted into 1.5 x 40 x 10 / 4 = 150 units.
      svg += " textLength=\"" +
             Number(1.5 * item.charWidth * static_cast<double>(item.text.size()) / kSvgUnit) +
             "\" lengthAdjust=\"spacingAndGlyphs\"";
    }
    if (item.angle != 0) {
      // The angle is in radians and changes sign because y runs downwards; a quarter turn gives
      // -90. Turning about (x, y) keeps the label's anchor in place.
      svg += " transform=\"rotate(" + Number(-item.angle * 180 / 3.14159265358979323846) + " " + x +
             " " + y + ")\"";
    }
    svg += ">" + Escaped(Cp437ToUtf8(item.text)) + "</text>\n";
  }
  return svg + "</g>\n</svg>\n";
}
