#!/usr/bin/env bash
# Draws every plot file r*.hpg of a directory as the pictures a catalogue page links, for plot
# files of older runs (a run with /SVG, /PNG or /PDF draws its pictures itself): palvenor's
# /DESSIN= draws each plot as
#   r<name>.svg  the compact vector picture;
#   r<name>.png  the picture fitted into 1200 x 900 pixels;
#   p<name>.png  the thumbnail, 212 x 160 pixels, twice the 106 x 80 of the page;
#   r<name>.pdf  with --pdf, a PDF of the plot.
# The plots are drawn side by side, one per processor (GNU parallel, when it is there); the
# script says how many plots it draws and names every plot left without its picture (the status
# is then 1).
#
#   examples/draw_pictures.sh [--pdf] catalogue-directory
#   PALVENOR=path/to/palvenor overrides the program (default: build/palvenor of the project)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
palvenor=$(realpath -m "${PALVENOR:-$here/build/palvenor}")
kinds=(/SVG /PNG)
if [ "${1:-}" = --pdf ]; then
  kinds+=(/PDF)
  shift
fi
[ $# -eq 1 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ -x "$palvenor" ] || { echo "draw_pictures.sh: no program at $palvenor (build it, or set PALVENOR)" >&2; exit 2; }
cd "$1"
shopt -s nullglob
plots=(r*.hpg)
if [ ${#plots[@]} -eq 0 ]; then
  echo "No plot file r*.hpg in $1" >&2
  exit 0
fi
echo "Drawing the pictures of ${#plots[@]} plots in $1 (${kinds[*]})" >&2
# Each palvenor run draws a share of the plots; a plot not drawn within ten minutes is stopped.
export DRAWING_PROGRAM=$palvenor DRAWING_KINDS="${kinds[*]}"
draw() {
  local arguments=()
  read -r -a arguments <<<"$DRAWING_KINDS"
  for plot in "$@"; do arguments+=("/DESSIN=$plot"); done
  timeout 600 "$DRAWING_PROGRAM" "${arguments[@]}" </dev/null | grep -v '^$' || true
}
export -f draw
if command -v parallel >/dev/null; then
  printf '%s\0' "${plots[@]}" | PARALLEL_SHELL=bash parallel -0 --will-cite -X -m draw || true
else
  draw "${plots[@]}"
fi
status=0
for plot in "${plots[@]}"; do
  [ -s "${plot%.hpg}.png" ] && [ -s "${plot%.hpg}.svg" ] && continue
  echo "$plot: not drawn"
  status=1
done
echo "Pictures drawn: r*.svg, r*.png and the thumbnails p*.png" >&2
exit $status
