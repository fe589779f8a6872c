// The SVG picture of a drawing, written compact: the same frame, pens and fonts as the Cairo
// pictures (cairo_pictures.h), one path per pen and line type holding all its strokes, the
// coordinates in whole SVG units of 4 plotter units (0.1 mm of the plotter) written relative to
// the point before, circles as two arcs, labels as text in DejaVu Sans.
//
// The viewBox is the picture's box in SVG units, y downwards (SVG y = -plotter y / 4); width and
// height are 100 %, so that a browser shows the whole plot in its window.
#pragma once

#include <string>

#include "palvenor/plot/drawing.h"

inline constexpr double kSvgUnit = 4;  // plotter units per SVG unit

std::string SvgPicture(const Drawing& drawing);
