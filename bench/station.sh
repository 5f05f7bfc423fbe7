#!/usr/bin/env bash
# A whole 3650-event station through the interactive program: wall time,
# events per second and peak memory (GNU time). The station is the
# exactness corpus repeated up to 3650 storm days.
#   bench/station.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in 1 2 3 4 5 6 7; do cat "$root/tests/data/golden/G500F_2.TXT"; done > "$work/corpus"
head -n 3650 "$work/corpus" > "$work/B365F_2.TXT"
cd "$work"
printf 'B365\n' | /usr/bin/time -f '%e %M' -o time.txt "$build/stormfit" > /dev/null
read -r seconds kib < time.txt
events=$(sed -n 2p B365F_3.TXT | tr -d '\r' | awk '{print $2}')
echo "events $events, wall ${seconds} s, $(echo "$events / $seconds" | bc) events/s, peak memory ${kib} KiB"
