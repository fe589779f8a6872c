#!/usr/bin/env bash
# Draws every plot file r*.hpg of a catalogue directory as the pictures the catalogue page links:
# r<name>.<ext> at full size (200 x 150 mm) and the thumbnail p<name>.<ext> (40 x 30 mm), with
# Debian's hp2xx (apt-get install hp2xx), once as SVG and once as PNG, so that the page finds its
# pictures whether the catalogue was built with /SVG or with /PNG (the default of palvenor).
# The plots are drawn side by side, one per processor.
#
#   examples/draw_pictures.sh catalogue-directory
set -euo pipefail
cd "$1"
shopt -s nullglob

# hp2xx's SVG places the whole drawing a little above its viewBox: the tops of the highest letters
# fall outside it, and as much room stays empty at the bottom. The viewBox is moved up to the
# highest point drawn, so that the picture shows everything.
show_whole_drawing() {
  awk '
    NR == FNR {
      rest = $0
      while (match(rest, /[ML] -?[0-9.]+, -?[0-9.]+/)) {
        split(substr(rest, RSTART + 2, RLENGTH - 2), point, ", ")
        if (point[2] + 0 < top) top = point[2] + 0
        rest = substr(rest, RSTART + RLENGTH)
      }
      next
    }
    /viewBox="0 0 / && top < 0 { sub(/viewBox="0 0 /, "viewBox=\"0 " top " ") }
    { print }
  ' top=0 "$1" "$1" >"$1.tmp" && mv "$1.tmp" "$1"
}

# The four pictures of one plot file.
draw_plot() {
  local plot=$1
  local name=${plot%.hpg}
  local thumbnail=p${name#r}
  hp2xx -q -m png -w 200 -h 150 -f "$name.png" "$plot" >/dev/null 2>&1 || echo "hp2xx refused $plot"
  hp2xx -q -m png -w 40 -h 30 -d 68 -f "$thumbnail.png" "$plot" >/dev/null 2>&1 || true
  if hp2xx -q -m svg -w 200 -h 150 -f "$name.svg" "$plot" >/dev/null 2>&1; then
    show_whole_drawing "$name.svg"
  else
    echo "hp2xx refused $plot as SVG"
  fi
  if hp2xx -q -m svg -w 40 -h 30 -f "$thumbnail.svg" "$plot" >/dev/null 2>&1; then
    show_whole_drawing "$thumbnail.svg"
  fi
}

export -f show_whole_drawing draw_plot
plots=(r*.hpg)
[ ${#plots[@]} -eq 0 ] && exit 0
printf '%s\0' "${plots[@]}" |
  xargs -0 -n 1 -P "$(nproc 2>/dev/null || echo 2)" bash -c 'draw_plot "$1"' draw_plot
