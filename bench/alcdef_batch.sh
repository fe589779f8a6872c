#!/usr/bin/env bash
# Benchmark of a whole batch of ALCDEF files: the same objects analysed one run after the other,
# as examples/catalogue.sh does, and by tools/alcdef-batch on every core; prints the objects per
# hour of both. The batch is the corpus's ALCDEF files (those of examples/alcdef/ where the
# shared corpus is missing), and synthetic objects up to OBJECTS (default 200): three to five
# nights of 3 to 6 hours within two weeks, a point every 4 minutes, periods of 2.5 to 20 hours,
# amplitudes of 0.1 to 0.6 mag, noise of 0.01 to 0.03 mag (deterministic). It says how many of
# each it took. The pictures are left out of both.
#
#   bench/alcdef_batch.sh [OBJECTS [WORKDIR]]   (default: 200, build/bench-alcdef-batch)
#   PALVENOR=path/to/palvenor overrides the program (default: build/palvenor)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
palvenor=$(realpath "${PALVENOR:-$here/build/palvenor}")
objects=${1:-200}
work=${2:-$here/build/bench-alcdef-batch}
corpus=${PALVENOR_CORPUS:-$here/../shared/corpus}/alcdef

rm -rf "$work"
mkdir -p "$work/in"
cd "$work"
# The real files: the corpus's, or the three of examples/alcdef where the corpus is missing.
real=$here/examples/alcdef
[ -d "$corpus" ] && real=$corpus
cp "$real"/ALCDEF_*.txt in/
have=$(ls in | wc -l)
[ "$have" -le "$objects" ] || { echo "alcdef_batch.sh: $have real files, more than $objects objects" >&2; exit 2; }
echo "objects: $have real files from $real and $((objects - have)) synthetic"
python3 - "$((objects - have))" <<'PYTHON'
import math, random, sys
count = int(sys.argv[1])
rng = random.Random(20261225)
for n in range(1, count + 1):
    number = 800000 + n
    period = rng.uniform(2.5, 20) / 24          # days
    amplitude = rng.uniform(0.1, 0.6)            # full amplitude, mag
    noise = rng.uniform(0.01, 0.03)
    phase2 = rng.uniform(0, 2 * math.pi)
    start = 2460000.5 + rng.uniform(0, 300)
    nights = sorted(rng.sample(range(14), rng.randint(3, 5)))
    lines = []
    for night in nights:
        t0 = start + night + rng.uniform(0.05, 0.15)
        hours = rng.uniform(3, 6)
        lines.append('STARTMETADATA')
        lines += ['OBJECTNUMBER=%d' % number, 'OBJECTNAME=Synth%d' % n, 'OBSERVERS=Banc',
                  'MPCCODE=500', 'FILTER=R', 'MAGBAND=R', 'DIFFERMAGS=FALSE', 'LTCAPP=NONE',
                  'DELIMITER=PIPE', 'ENDMETADATA']
        zero = 14 + rng.uniform(-0.05, 0.05)
        for k in range(int(hours * 15)):
            t = t0 + k * 4 / 1440
            x = 2 * math.pi * (t - start) / period
            m = zero + amplitude / 2 * (0.8 * math.cos(2 * x) + 0.2 * math.cos(x + phase2))
            lines.append('DATA=%.6f|%.3f|%.3f' % (t, m + rng.gauss(0, noise), noise))
        lines.append('ENDDATA')
    with open('in/synth_%03d.txt' % n, 'w') as f:
        f.write('\n'.join(lines) + '\n')
PYTHON

# One run after the other, the conversions first.
mkdir -p sequential/alcdef sequential/reports
start=$(date +%s.%N)
(
  cd sequential
  "$palvenor" /INIT /HTML /CONV /FICH=/dev/null </dev/null >reports/init.log 2>&1 || true
  for file in ../in/*; do
    name=$(basename "$file" .txt)
    cp "$file" "alcdef/$name.txt"
    (cd alcdef && "$palvenor" "/ALCDEF=$name.txt,$name.obs" </dev/null >"../reports/$name.conversion.log" 2>&1) || true
    count=$(grep -c '^NOM' "alcdef/$name.obs" || true)
    for k in $(seq 1 "$count"); do
      "$palvenor" "/FICH=alcdef/$name.obs" "$k" /AUTO /HTML /CONV /CSV </dev/null >"reports/$name-$k.log" 2>&1 || true
    done
  done
  "$palvenor" /FINI /HTML /CONV </dev/null >reports/fini.log 2>&1 || true
)
end=$(date +%s.%N)
sequential_seconds=$(awk "BEGIN { print $end - $start }")
sequential_objects=$(($(wc -l <sequential/palvenor.csv) - 1))

start=$(date +%s.%N)
PALVENOR=$palvenor "$here/tools/alcdef-batch" in -o batch --no-pictures >batch.log 2>&1 || true
end=$(date +%s.%N)
batch_seconds=$(awk "BEGIN { print $end - $start }")
batch_objects=$(($(wc -l <batch/palvenor.csv) - 1))

cores=$(nproc)
model=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
echo "machine: $model, $cores cores"
printf '%-28s %8s %10s %14s\n' "" objects seconds objects/hour
printf '%-28s %8d %10.1f %14.0f\n' "one run after the other" "$sequential_objects" "$sequential_seconds" \
  "$(awk "BEGIN { print $sequential_objects * 3600 / $sequential_seconds }")"
printf '%-28s %8d %10.1f %14.0f\n' "tools/alcdef-batch, $cores jobs" "$batch_objects" "$batch_seconds" \
  "$(awk "BEGIN { print $batch_objects * 3600 / $batch_seconds }")"
