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
  if ! hp2xx -q -m svg -w 200 -h 150 -f "$name.svg" "$plot" >/dev/null 2>&1; then
    echo "hp2xx refused $plot"
    return
  fi
  show_whole_drawing "$name.svg"
  compact_drawing "$name.svg" || { rm -f "$name.svg.tmp"; echo "$name.svg left as hp2xx drew it"; }
  rsvg-convert -b white -a -w 1200 -h 900 -o "$name.png" "$name.svg" || echo "rsvg-convert refused $name.svg"
  # shellcheck disable=SC2046
  rsvg-convert -b white --page-width 212 --page-height 160 $(thumbnail_frame "$name.svg") \
    -s <(echo 'path { stroke-width: 0.4mm }') -o "$thumbnail" "$name.svg" ||
    echo "rsvg-convert refused the thumbnail of $name.svg"
  optipng -quiet -o1 "$name.png" "$thumbnail" 2>/dev/null || true
}

export -f show_whole_drawing compact_drawing thumbnail_frame draw_plot
plots=(r*.hpg)
[ ${#plots[@]} -eq 0 ] && exit 0
# The plots are drawn on every core by GNU parallel.
printf '%s\0' "${plots[@]}" | PARALLEL_SHELL=bash parallel -0 --will-cite draw_plot
