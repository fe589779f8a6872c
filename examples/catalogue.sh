#!/usr/bin/env bash
# Builds the example catalogue as a coordinator would: palvenor once per object of palvenor.obs
# with /AUTO /HTML /CONV /CSV (the first run also with /INIT), then a last run with /FINI /HTML
# /CONV. Everything happens in a scratch directory; each run's report is kept in a log file, and
# the results of every object are the rows of palvenor.csv.
#
#   examples/catalogue.sh [scratch-directory]      (default: build/example-catalogue)
#   PALVENOR=path/to/palvenor overrides the program (default: build/palvenor)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
palvenor=$(realpath "${PALVENOR:-$here/../build/palvenor}")
out=${1:-$here/../build/example-catalogue}

rm -rf "$out"
mkdir -p "$out"
cp "$here/palvenor.obs" "$out/"
cd "$out"

objects=$(grep -c '^NOM' palvenor.obs)
for number in $(seq 1 "$objects"); do
  switches="/AUTO /HTML /CONV /CSV"
  [ "$number" -eq 1 ] && switches="/INIT $switches"
  # shellcheck disable=SC2086
  "$palvenor" "$number" $switches </dev/null >"report$number.log"
done
"$palvenor" /FINI /HTML /CONV </dev/null >report-fini.log
