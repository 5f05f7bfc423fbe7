#!/usr/bin/env bash
# stormfit-import on a breakpoint record of two rows ten thousand years
# apart: wall time and peak memory (GNU time). The cost follows the rain,
# not the length of the calendar the record spans.
#   bench/import_span.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'time,rain\n0001-01-01 00:00:00,0\n9999-12-31 00:00:00,1\n' > span.csv
/usr/bin/time -f '%e %M' -o time.txt "$build/stormfit-import" --station 0001 --breakpoints span.csv \
  > /dev/null 2>&1 || true
read -r seconds kib < <(tail -n 1 time.txt)
echo "two breakpoints 10 000 years apart: wall ${seconds} s, peak memory ${kib} KiB"
