#!/usr/bin/env bash
# Draws every plot file r*.hpg of a catalogue directory as the pictures the catalogue page links,
# whether the catalogue was built with /SVG or with /PNG (the default of palvenor):
#   r<name>.svg  the plot at full size (200 x 150 mm), drawn by Debian's hp2xx and made compact;
#   r<name>.png  that drawing rendered by librsvg's rsvg-convert, fitted into 1200 x 900 pixels;
#   p<name>.png  the thumbnail, rendered from the same drawing at 212 x 160 pixels, twice the
#                106 x 80 of the page, with strokes thickened so that the curves stay visible.
# optipng stores the PNG pictures in the fewest bits (lossless). The plots are drawn side by side,
# one per processor; a plot that cannot be drawn is named on the output.
#
#   examples/draw_pictures.sh catalogue-directory
set -euo pipefail
cd "$1"
shopt -s nullglob

# hp2xx's SVG places the whole drawing a little above its viewBox: the tops of the highest letters
# fall outside it, and the labels at the other edges touch them, their strokes cut in half. The
# viewBox becomes the box that holds both hp2xx's own and every point drawn, with a margin of 2 mm
# (the viewBox unit is the point, 1/72 inch) on each side, so that the picture shows everything,
# at the thickest strokes of the thumbnails too.
show_whole_drawing() {
  awk '
    NR == FNR {
      if (match($0, /viewBox="0 0 [0-9.]+ [0-9.]+"/)) {
        split(substr($0, RSTART + 9, RLENGTH - 10), box, " ")
        left = 0; top = 0; right = box[3]; bottom = box[4]
      }
      rest = $0
      while (match(rest, /[ML] -?[0-9.]+, -?[0-9.]+/)) {
        split(substr(rest, RSTART + 2, RLENGTH - 2), point, ", ")
        x = point[1] + 0; y = point[2] + 0
        if (x < left) left = x
        if (x > right) right = x
        if (y < top) top = y
        if (y > bottom) bottom = y
        rest = substr(rest, RSTART + RLENGTH)
      }
      next
    }
    /viewBox="0 0 [0-9.]+ [0-9.]+"/ {
      margin = 2 * 72 / 25.4
      sub(/viewBox="[^"]*"/, sprintf("viewBox=\"%.3f %.3f %.3f %.3f\"", left - margin, top - margin,
                                     right - left + 2 * margin, bottom - top + 2 * margin))
    }
    { print }
  ' "$1" "$1" >"$1.tmp" && mv "$1.tmp" "$1"
}

# A plot may hold points far outside its page: the band of a model curve whose errors ran away
# (a fit that did not converge) reaches a billion plotter units. A pen plotter clips them at its
# page; hp2xx does not: it scales the whole drawing down to a dot, and it cuts a dashed line of
# that length into millions of dashes (an SVG of hundreds of megabytes that the steps below take
# hours over). Where a plot has a point outside the page the plots use (0 to 11000 units each
# way) with a margin of 1000 units (2.5 cm), the pen's path is cut at that box into $2, as the
# plotter would cut it, and the status is 0; otherwise nothing is written and the status is 1.
# Labels and circles that start outside the box are left out with the strokes there.
clip_to_page() {
  awk -v RS='\001' -v low=-1000 -v high=12000 '
    function inside(x, y) { return x >= low && x <= high && y >= low && y <= high }
    function nearest(v) { return int(v + (v < 0 ? -0.5 : 0.5)) }
    function out(text) {
      if (open) { printf ";"; open = 0 }
      printf "%s", text
    }
    # The part of the stroke from (ax, ay) to (bx, by) inside the box (Liang and Barsky).
    function stroke(ax, ay, bx, by,   dx, dy, t0, t1, p, q, r, k, sx, sy, ex, ey) {
      dx = bx - ax; dy = by - ay; t0 = 0; t1 = 1
      for (k = 1; k <= 4; ++k) {
        if (k == 1) { p = -dx; q = ax - low } else if (k == 2) { p = dx; q = high - ax }
        else if (k == 3) { p = -dy; q = ay - low } else { p = dy; q = high - ay }
        if (p == 0) { if (q < 0) return; continue }
        r = q / p
        if (p < 0) { if (r > t1) return; if (r > t0) t0 = r }
        else { if (r < t0) return; if (r < t1) t1 = r }
      }
      sx = nearest(ax + t0 * dx); sy = nearest(ay + t0 * dy)
      ex = nearest(ax + t1 * dx); ey = nearest(ay + t1 * dy)
      if (!(placed && sx == atX && sy == atY)) { out("PU" sx "," sy ";") }
      if (open) printf ",%d,%d", ex, ey
      else { printf "PD%d,%d", ex, ey; open = 1 }
      atX = ex; atY = ey; placed = 1
    }
    # The pen is where the label or circle starts.
    function here() {
      if (!inside(x, y)) return 0
      if (!(placed && x == atX && y == atY)) out("PU" x "," y ";")
      atX = x; atY = y; placed = 1
      return 1
    }
    {
      n = split($0, part, ";")
      # First the check: any coordinate of a stroke outside the box?
      outside = 0
      for (k = 1; k <= n && !outside; ++k) {
        if (part[k] !~ /^P[UDA]/) continue
        m = split(substr(part[k], 3), c, ",")
        for (j = 1; j <= m; ++j) if (c[j] != "" && (c[j] + 0 < low || c[j] + 0 > high)) outside = 1
      }
      if (!outside) exit 1
      x = 0; y = 0; down = 0
      for (k = 1; k <= n; ++k) {
        item = part[k]
        if (item == "") continue
        code = substr(item, 1, 2)
        if (code == "LB") {
          while (index(item, "\003") == 0 && k < n) item = item ";" part[++k]
          # A label moves the pen to its end: the next stroke places the pen again.
          if (here()) { out(item ";"); placed = 0 }
          continue
        }
        if (code == "PU" || code == "PD" || code == "PA") {
          if (code == "PU") down = 0
          if (code == "PD") down = 1
          if (code == "PA") out("PA;")
          m = split(substr(item, 3), c, ",")
          first = 1
          for (j = 1; j <= m; ++j) {
            if (c[j] == "") continue
            if (first) { nx = c[j] + 0; first = 0; continue }
            ny = c[j] + 0; first = 1
            if (down) stroke(x, y, nx, ny)
            x = nx; y = ny
          }
          continue
        }
        if (code == "CI") { if (here()) out(item ";"); continue }
        if (code == "IN") { x = 0; y = 0; placed = 0 }
        out(item ";")
      }
      if (open) printf ";"
    }
  ' "$1" >"$2" || { rm -f "$2"; return 1; }
}

# hp2xx writes one <path> per plotter stroke, in a group per pen, with three decimals. The compact
# drawing has one <path> per pen group holding all its strokes: coordinates rounded to tenths of
# the viewBox unit (0.035 mm), written relative to the previous point with one decimal at most, a
# stroke that goes on where the last one stopped joined to it. The colour is an attribute of the
# path, the stroke width one of the enclosing group (and of a path whose pen differs). Any other
# element is refused: the file is then left as hp2xx wrote it.
compact_drawing() {
  awk '
    function tenths(v) { return int(v * 10 + (v < 0 ? -0.5 : 0.5)) }
    function number(n,   sign) {  # n tenths as "12", "1.2", ".2" or "-.2"
      sign = n < 0 ? "-" : ""; if (n < 0) n = -n
      if (n % 10 == 0) return sign n / 10
      return sign (n >= 10 ? int(n / 10) : "") "." n % 10
    }
    function after(text) { return substr(text, 1, 1) == "-" ? text : " " text }
    function pair(x, y) { return number(x) after(number(y)) }
    function point(x, y, starts,   step, command) {
      x = tenths(x); y = tenths(y)
      if (starts && path != "" && x == atX && y == atY) return
      if (starts && path == "") { path = "M" pair(x, y); last = "L" }
      else if (starts) { path = path "\nm" pair(x - atX, y - atY); last = "l" }
      else {
        if (y == atY) { command = "h"; step = number(x - atX) }
        else if (x == atX) { command = "v"; step = number(y - atY) }
        else { command = "l"; step = pair(x - atX, y - atY) }
        path = path (command == last ? after(step) : command step); last = command
      }
      atX = x; atY = y
    }
    function pen_ends() {
      if (path == "") return
      if (width == "") { width = pen_width; print "<g fill=\"none\" stroke-width=\"" width "\">" }
      printf "<path stroke=\"%s\"%s d=\"%s\"/>\n", colour,
             pen_width == width ? "" : " stroke-width=\"" pen_width "\"", path
      path = ""
    }
    /^<svg / {
      match($0, /viewBox="[^"]*"/)
      print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" " \
            substr($0, RSTART, RLENGTH) ">"
      next
    }
    /<g style="stroke:rgb\([0-9]+,[0-9]+,[0-9]+\); fill:none; stroke-width:[0-9.]+mm" >$/ {
      pen_ends()
      match($0, /rgb\([0-9,]+\)/)
      split(substr($0, RSTART + 4, RLENGTH - 5), rgb, ",")
      colour = sprintf("#%02x%02x%02x", rgb[1], rgb[2], rgb[3])
      if (colour ~ /^#(00|ff)(00|ff)(00|ff)$/) colour = "#" substr(colour, 2, 1) substr(colour, 4, 1) substr(colour, 6, 1)
      match($0, /stroke-width:[0-9.]+mm/)
      pen_width = substr($0, RSTART + 13, RLENGTH - 15) + 0 "mm"
      next
    }
    /^(<path d="M|\tL) -?[0-9.]+, -?[0-9.]+ $/ {
      line = $0
      starts = sub(/^<path d="M /, "", line)
      sub(/^\tL /, "", line)
      split(line, field, ", ")
      point(field[1], field[2], starts)
      next
    }
    /^(<\?xml .*|" \/>|<\/g>|<\/svg>)$/ { next }
    { refused = 1; exit 1 }
    END {
      if (refused) exit 1
      pen_ends()
      print (width == "" ? "" : "</g>\n") "</svg>"
    }
  ' "$1" >"$1.tmp" && mv "$1.tmp" "$1"
}

# The size of the thumbnail's drawing within its 212 x 160 pixels, and its place there: the
# whole viewBox, centred, at the largest scale that keeps its proportions.
thumbnail_frame() {
  awk 'match($0, /viewBox="[^"]*"/) {
    split(substr($0, RSTART + 9, RLENGTH - 10), box, " ")
    scale = 212 / box[3] < 160 / box[4] ? 212 / box[3] : 160 / box[4]
    width = int(box[3] * scale + 0.5); height = int(box[4] * scale + 0.5)
    printf "-w %d -h %d --left %d --top %d\n", width, height, (212 - width) / 2, (160 - height) / 2
    exit
  }' "$1"
}

# The three pictures of one plot file.
draw_plot() {
  local plot=$1
  local name=${plot%.hpg}
  local thumbnail=p${name#r}.png
  rm -f "$name.svg" "$name.png" "$thumbnail"
  local drawn=$plot
  clip_to_page "$plot" "$name.clipped" && drawn=$name.clipped
  if ! hp2xx -q -m svg -w 200 -h 150 -f "$name.svg" "$drawn" >/dev/null 2>&1; then
    rm -f "$name.clipped"
    echo "hp2xx refused $plot"
    return
  fi
  rm -f "$name.clipped"
  show_whole_drawing "$name.svg"
  compact_drawing "$name.svg" || { rm -f "$name.svg.tmp"; echo "$name.svg left as hp2xx drew it"; }
  rsvg-convert -b white -a -w 1200 -h 900 -o "$name.png" "$name.svg" || echo "rsvg-convert refused $name.svg"
  # shellcheck disable=SC2046
  rsvg-convert -b white --page-width 212 --page-height 160 $(thumbnail_frame "$name.svg") \
    -s <(echo 'path { stroke-width: 0.4mm }') -o "$thumbnail" "$name.svg" ||
    echo "rsvg-convert refused the thumbnail of $name.svg"
  optipng -quiet -o1 "$name.png" "$thumbnail" 2>/dev/null || true
}

export -f clip_to_page show_whole_drawing compact_drawing thumbnail_frame draw_plot
plots=(r*.hpg)
[ ${#plots[@]} -eq 0 ] && exit 0
# The plots are drawn on every core by GNU parallel. A plot takes a second or so; one that takes
# ten minutes is stopped, so that an unattended batch does not wait on it, and named below with
# every plot left without its picture (the status is then 1).
printf '%s\0' "${plots[@]}" | PARALLEL_SHELL=bash parallel -0 --will-cite --timeout 600 draw_plot || true
status=0
for plot in "${plots[@]}"; do
  [ -s "${plot%.hpg}.png" ] && continue
  echo "$plot: not drawn"
  status=1
done
exit $status
