#!/usr/bin/env bash
# Benchmark of a batch's pictures: tools/alcdef-batch on the same ALCDEF files with an earlier
# commit (built in a temporary git worktree, as bench/compare does) and with this tree, one
# batch after the other, never two at once: first the earlier commit's batch with its pictures,
# then this tree's with its pictures and without (--no-pictures). Prints for each the wall time,
# the processor time of the batch and everything it started, the time until the analyses ended
# and after, and the folder's size an object (disk usage and bytes); then the pictures' share of
# this tree's batch: the difference of its two batches, and the processor time of drawing every
# plot of the batch again with /DESSIN= over its processor time.
#
#   bench/pictures_batch.sh COMMIT FOLDER [OBJECTS [WORKDIR]]
# FOLDER holds the ALCDEF files; the first OBJECTS files of it (default 300) are taken. JOBS
# sets the build's jobs; BATCH_JOBS the batch's -j (default: one run per core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
[ $# -ge 2 ] || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }
commit=$1 folder=$(realpath "$2") objects=${3:-300} work=${4:-$root/build/bench-pictures}
hash=$(git rev-parse --verify --quiet "$commit^{commit}") || { echo "Unknown commit: $commit" >&2; exit 2; }
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
batch_jobs=()
[ -z "${BATCH_JOBS:-}" ] || batch_jobs=(-j "$BATCH_JOBS")

rm -rf "$work"
mkdir -p "$work/in"
find "$folder" -maxdepth 1 -name '*.txt' -print0 | sort -z | head -z -n "$objects" |
  xargs -0 -I{} ln -s {} "$work/in/"
echo "objects: $(ls "$work/in" | wc -l) files of $folder"
base=$work/base
git worktree add --detach "$base" "$hash" >/dev/null 2>&1
trap 'git worktree remove --force "$base" >/dev/null 2>&1 || true' EXIT
echo "building $commit in $base"
cmake -S "$base" -B "$base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build "$base/build" -j"$jobs" --target palvenor >/dev/null
echo "building this tree in build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build build -j"$jobs" --target palvenor >/dev/null

# One batch: NAME TREE [batch options]; its lines stamped with the seconds since its start.
run() {
  local name=$1 tree=$2
  shift 2
  rm -rf "$work/$name"
  local start=$SECONDS
  PALVENOR=$tree/build/palvenor /usr/bin/time -f '%e %U %S' -o "$work/$name.time" \
    bash "$tree/tools/alcdef-batch" "$work/in" -o "$work/$name" "${batch_jobs[@]}" "$@" 2>&1 |
    while IFS= read -r line; do echo "$((SECONDS - start)) $line"; done >"$work/$name.log" || true
  # The analyses ended with the last run of the job log: its start plus its run time.
  local analyses
  analyses=$(awk -F'\t' 'NR == 1 { next } { end = $3 + $4; if (end > last) last = end; if (first == "" || $3 < first) first = $3 }
                        END { printf "%.0f", last - first }' "$work/$name/joblog")
  # time says first when the batch's status is not 0 (objects without result): its last line.
  read -r wall user system < <(tail -1 "$work/$name.time")
  local disk bytes
  disk=$(du -sk "$work/$name" | cut -f1)
  bytes=$(du -sk --apparent-size "$work/$name" | cut -f1)
  printf '%-22s wall %6.1f s, processor %7.1f s, the runs of the analyses %4d s, folder %4d KB (%4d KB of bytes) an object\n' \
    "$name" "$wall" "$(echo "$user + $system" | bc)" "$analyses" $((disk / objects)) $((bytes / objects))
  echo "$wall $(echo "$user + $system" | bc)" >"$work/$name.figures"
}
run before "$base"
run after "$root"
run after-no-pictures "$root" --no-pictures
read -r before_wall _ <"$work/before.figures"
read -r after_wall after_cpu <"$work/after.figures"
read -r nopic_wall nopic_cpu <"$work/after-no-pictures.figures"
# Every plot of the batch drawn again, as the runs drew it (/PNG: picture and thumbnail).
drawn=$work/drawn
rm -rf "$drawn" && mkdir -p "$drawn" && cp "$work/after"/r*.hpg "$drawn"/
draw_cpu=$(cd "$drawn" && ls r*.hpg | sed 's/^/\/DESSIN=/' |
  /usr/bin/time -f '%U %S' xargs "$root/build/palvenor" /PNG 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}')
echo
echo "whole batch, after over before: $(echo "scale=3; $after_wall / $before_wall" | bc)"
echo "pictures' share of the batch, by the two batches of this tree: $(echo "scale=3; ($after_wall - $nopic_wall) / $after_wall" | bc) of the wall time, $(echo "scale=3; ($after_cpu - $nopic_cpu) / $after_cpu" | bc) of the processor time"
echo "pictures' share of the batch, by drawing its $(ls "$drawn"/r*.hpg | wc -l) plots again: $draw_cpu s of processor time, $(echo "scale=3; $draw_cpu / $after_cpu" | bc) of the batch's"
