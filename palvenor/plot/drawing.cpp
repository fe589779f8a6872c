// The HP-GL reader of the pictures: the plotter's state (pen position, pen up or down, pen,
// line type, character size and direction) walked through the instructions, and the cut of
// strokes at the box around the page (Liang and Barsky's clipping of each segment).
#include "palvenor/plot/drawing.h"

#include <cmath>
#include <cstdlib>
#include <string>

static constexpr double kUnitsPerCm = 400;            // plotter units per centimetre
static constexpr double kDefaultDiagonal = 58199.6;   // |P2 - P1| taken for the patterns (units)
static constexpr double kDefaultPatternPercent = 4;   // LT n without a length
static constexpr int kCircleChords = 72;              // 5 degrees a chord, the plotter's default
static constexpr double kPi = 3.14159265358979323846;
static constexpr double kMaxCharacterCm = 100;        // the largest character size of SI

LinePattern LineTypePattern(uint8_t lineType) {
  switch (lineType) {
    case 1: return {2, {0.0, 1.0}};
    case 2: return {2, {0.5, 0.5}};
    case 3: return {2, {0.7, 0.3}};
    case 4: return {4, {0.8, 0.1, 0.0, 0.1}};
    case 5: return {4, {0.7, 0.1, 0.1, 0.1}};
    case 6: return {6, {0.5, 0.1, 0.1, 0.1, 0.1, 0.1}};
    default: return {};
  }
}

namespace {

struct PlotterState {
  double x = 0, y = 0;          // the pen
  double returnX = 0, returnY = 0;  // where a carriage return of a label goes back to
  bool down = false;
  uint8_t pen = 1;
  uint8_t lineType = 0;
  double patternLength = 0;
  double charWidth = 0.19 * kUnitsPerCm, charHeight = 0.27 * kUnitsPerCm;
  double runX = 1, runY = 0;    // direction of labels (unit vector)
  DrawingItem stroke;           // the stroke being drawn; no points when none
};

bool Inside(double x, double y) {
  return x >= kDrawingClipLow && x <= kDrawingClipHigh && y >= kDrawingClipLow &&
         y <= kDrawingClipHigh;
}

void EndStroke(PlotterState& s, Drawing& d) {
  if (s.stroke.points.size() >= 2) d.items.push_back(s.stroke);
  s.stroke.points.clear();
}

void NoteItem(Drawing& d, const DrawingItem& item) {
  if (item.pen != 1) d.colour = true;
}

// The stroke from the pen to (x, y), cut at the box.
void StrokeTo(PlotterState& s, Drawing& d, double x, double y) {
  const double dx = x - s.x, dy = y - s.y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x - kDrawingClipLow, kDrawingClipHigh - s.x, s.y - kDrawingClipLow,
                       kDrawingClipHigh - s.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0) {
      if (r > t1) return;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return;
      if (r < t1) t1 = r;
    }
  }
  const DrawingPoint start{s.x + t0 * dx, s.y + t0 * dy}, end{s.x + t1 * dx, s.y + t1 * dy};
  // A stroke that went out of the box and comes back in starts anew where it enters.
  if (!s.stroke.points.empty() && t0 > 0) EndStroke(s, d);
  if (s.stroke.points.empty()) {
    s.stroke.kind = DrawingKind::kStroke;
    s.stroke.pen = s.pen;
    s.stroke.lineType = s.lineType;
    s.stroke.patternLength = s.patternLength;
    s.stroke.points.push_back(start);
    NoteItem(d, s.stroke);
  }
  s.stroke.points.push_back(end);
  if (t1 < 1) EndStroke(s, d);
}

// The numbers of an instruction's parameters ("100,50", ",400,7000", "0.3,0.6"): plain decimal
// numbers with an optional sign and point (no exponent, no "inf" or "nan"), held within
// +-kParameterBound so that no sum of two of them leaves the reals; anything else separates.
constexpr double kParameterBound = 1e12;

std::vector<double> Parameters(std::string_view text) {
  std::vector<double> values;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = at;
    if (text[at] == '-' || text[at] == '+') ++at;
    const std::size_t digits = at;
    while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.')) ++at;
    if (at == digits) {
      at = start + 1;
      continue;
    }
    const std::string number(text.substr(start, at - start));
    double v = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(v)) v = 0;
    values.push_back(std::fmax(-kParameterBound, std::fmin(kParameterBound, v)));
  }
  return values;
}

void MovePen(PlotterState& s, Drawing& d, const std::vector<double>& values) {
  for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
    const double x = values[k], y = values[k + 1];
    if (s.down) StrokeTo(s, d, x, y);
    else EndStroke(s, d);
    s.x = x;
    s.y = y;
    s.returnX = x;
    s.returnY = y;
  }
}

void DrawCircle(PlotterState& s, Drawing& d, double radius) {
  EndStroke(s, d);
  radius = std::fabs(radius);
  if (!std::isfinite(radius) || !Inside(s.x, s.y)) return;
  const bool whole = s.x - radius >= kDrawingClipLow && s.x + radius <= kDrawingClipHigh &&
                     s.y - radius >= kDrawingClipLow && s.y + radius <= kDrawingClipHigh;
  if (whole && s.lineType == 0) {
    DrawingItem circle;
    circle.kind = DrawingKind::kCircle;
    circle.pen = s.pen;
    circle.at = {s.x, s.y};
    circle.radius = radius;
    NoteItem(d, circle);
    d.items.push_back(circle);
    return;
  }
  // A dashed circle, or one that reaches beyond the box: its chords, cut as strokes.
  const double cx = s.x, cy = s.y;
  s.x = cx + radius;
  s.y = cy;
  for (int k = 1; k <= kCircleChords; ++k) {
    const double a = 2 * kPi * k / kCircleChords;
    const double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
    StrokeTo(s, d, x, y);
    s.x = x;
    s.y = y;
  }
  EndStroke(s, d);
  s.x = cx;
  s.y = cy;
}

void DrawLabel(PlotterState& s, Drawing& d, std::string_view text) {
  EndStroke(s, d);
  const double cell = 1.5 * s.charWidth, line = 2 * s.charHeight;
  // Down a line: perpendicular to the direction, to its right.
  const double downX = s.runY, downY = -s.runX;
  DrawingItem label;
  label.kind = DrawingKind::kLabel;
  label.pen = s.pen;
  label.charWidth = s.charWidth;
  label.charHeight = s.charHeight;
  label.angle = std::atan2(s.runY, s.runX);
  // A label of characters without width or height draws nothing.
  const bool visible = s.charWidth > 0 && s.charHeight > 0;
  auto flush = [&]() {
    if (visible && !label.text.empty() && Inside(label.at.x, label.at.y)) {
      NoteItem(d, label);
      d.items.push_back(label);
    }
    label.text.clear();
  };
  for (const char c : text) {
    if (c == '\r') {
      flush();
      s.x = s.returnX;
      s.y = s.returnY;
    } else if (c == '\n') {
      flush();
      s.x += line * downX;
      s.y += line * downY;
      s.returnX += line * downX;
      s.returnY += line * downY;
    } else {
      if (label.text.empty()) label.at = {s.x, s.y};
      label.text += c;
      s.x += cell * s.runX;
      s.y += cell * s.runY;
    }
  }
  flush();
}

void Instruction(PlotterState& s, Drawing& d, const std::string& name, std::string_view text) {
  const std::vector<double> v = Parameters(text);
  if (name == "PU" || name == "PD") {
    s.down = name == "PD";
    if (!s.down) EndStroke(s, d);
    MovePen(s, d, v);
  } else if (name == "PA") {
    MovePen(s, d, v);
  } else if (name == "IN") {
    EndStroke(s, d);
    s = PlotterState{};
  } else if (name == "SP") {
    EndStroke(s, d);
    const double pen = v.empty() ? 0 : v[0];
    s.pen = static_cast<uint8_t>(pen >= 1 && pen < 9 ? pen : 1);
  } else if (name == "LT") {
    EndStroke(s, d);
    const double type = v.empty() ? 0 : v[0];
    s.lineType = static_cast<uint8_t>(type >= 1 && type < 7 ? type : 0);
    const double percent = v.size() >= 2 && v[1] > 0 ? v[1] : kDefaultPatternPercent;
    s.patternLength = percent / 100 * kDefaultDiagonal;
  } else if (name == "SI") {
    // A character of more than a metre is held at a metre: the label stays a label.
    if (v.size() >= 2) {
      s.charWidth = std::fmin(std::fabs(v[0]), kMaxCharacterCm) * kUnitsPerCm;
      s.charHeight = std::fmin(std::fabs(v[1]), kMaxCharacterCm) * kUnitsPerCm;
    }
  } else if (name == "DI") {
    const double run = v.size() >= 2 ? v[0] : 1, rise = v.size() >= 2 ? v[1] : 0;
    const double length = std::hypot(run, rise);
    s.runX = length > 0 ? run / length : 1;
    s.runY = length > 0 ? rise / length : 0;
  } else if (name == "CI") {
    if (!v.empty()) DrawCircle(s, d, v[0]);
  }
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

Drawing ReadPlotDrawing(std::string_view hpgl) {
  Drawing d;
  PlotterState s;
  std::size_t at = 0;
  while (at < hpgl.size()) {
    if (!IsLetter(hpgl[at])) {
      ++at;
      continue;
    }
    if (at + 1 >= hpgl.size() || !IsLetter(hpgl[at + 1])) {
      ++at;
      continue;
    }
    std::string name{hpgl[at], hpgl[at + 1]};
    for (char& c : name) c = static_cast<char>(c & ~0x20);
    at += 2;
    if (name == "LB") {
      const std::size_t end = hpgl.find('\x03', at);
      const std::size_t stop = end == std::string_view::npos ? hpgl.size() : end;
      DrawLabel(s, d, hpgl.substr(at, stop - at));
      at = stop + 1;
      continue;
    }
    std::size_t end = at;
    while (end < hpgl.size() && hpgl[end] != ';' && !IsLetter(hpgl[end])) ++end;
    Instruction(s, d, name, hpgl.substr(at, end - at));
    at = end;
  }
  EndStroke(s, d);
  return d;
}

DrawingBox DrawingExtent(const Drawing& drawing) {
  DrawingBox box;
  auto take = [&box](double x, double y) {
    if (box.empty) {
      box = {x, y, x, y, false};
      return;
    }
    box.left = std::fmin(box.left, x);
    box.right = std::fmax(box.right, x);
    box.bottom = std::fmin(box.bottom, y);
    box.top = std::fmax(box.top, y);
  };
  for (const DrawingItem& item : drawing.items) {
    if (item.kind == DrawingKind::kStroke) {
      for (const DrawingPoint& p : item.points) take(p.x, p.y);
    } else if (item.kind == DrawingKind::kCircle) {
      take(item.at.x - item.radius, item.at.y - item.radius);
      take(item.at.x + item.radius, item.at.y + item.radius);
    } else {
      const double length = 1.5 * item.charWidth * static_cast<double>(item.text.size());
      const double c = std::cos(item.angle), s = std::sin(item.angle);
      for (const double along : {0.0, length}) {
        for (const double up : {-0.35 * item.charHeight, 1.3 * item.charHeight}) {
          take(item.at.x + along * c - up * s, item.at.y + along * s + up * c);
        }
      }
    }
  }
  return box;
}
