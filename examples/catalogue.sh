#!/usr/bin/env bash
# Builds the example catalogue as a coordinator would: palvenor once per object of palvenor.obs
# with /AUTO /HTML /CONV /CSV /SVG (the first run also with /INIT), then a last run with /FINI
# /HTML /CONV /SVG. The catalogue names SVG pictures (draw_pictures.sh draws them); switches given
# after the directory go to every run after /SVG, so that /PNG gives a catalogue of PNG pictures.
# Everything happens in a scratch directory; each run's report is kept in a log file, and the
# results of every object are the rows of palvenor.csv.
#
#   examples/catalogue.sh [scratch-directory [switch...]]   (default: build/example-catalogue)
#   PALVENOR=path/to/palvenor overrides the program (default: build/palvenor)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
palvenor=$(realpath "${PALVENOR:-$here/../build/palvenor}")
out=${1:-$here/../build/example-catalogue}
shift || true
pictures=(/SVG "$@")

rm -rf "$out"
mkdir -p "$out"
cp "$here/palvenor.obs" "$out/"
cd "$out"

objects=$(grep -c '^NOM' palvenor.obs)
for number in $(seq 1 "$objects"); do
  switches="/AUTO /HTML /CONV /CSV"
  [ "$number" -eq 1 ] && switches="/INIT $switches"
  # shellcheck disable=SC2086
  "$palvenor" "$number" $switches "${pictures[@]}" </dev/null >"report$number.log"
done
"$palvenor" /FINI /HTML /CONV "${pictures[@]}" </dev/null >report-fini.log
