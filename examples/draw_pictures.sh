#!/usr/bin/env bash
# Draws every plot file r*.hpg of a catalogue directory as the pictures the catalogue page links:
# r<name>.<ext> at full size and the thumbnail p<name>.<ext>, with Debian's hp2xx
# (apt-get install hp2xx). hp2xx writes PNG; the extension is the catalogue's (.png by default).
#
#   examples/draw_pictures.sh catalogue-directory
set -euo pipefail
cd "$1"
shopt -s nullglob
for plot in r*.hpg; do
  name=${plot%.hpg}
  hp2xx -q -m png -w 200 -h 150 -f "$name.png" "$plot" >/dev/null 2>&1 || echo "hp2xx refused $plot"
  hp2xx -q -m png -w 40 -h 30 -d 68 -f "p${name#r}.png" "$plot" >/dev/null 2>&1 || true
done
