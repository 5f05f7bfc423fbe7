#!/usr/bin/env bash
# Instructions per objective evaluation, fast against reference model curve,
# counted by valgrind's callgrind (stable on a busy machine).
#   bench/instructions.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tool="$build/bench/objective_count"
count=10000
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ {print $4}'
}
base=$(instructions "$tool" fast typical 0)
printf '%-11s %12s %12s %8s\n' pulse reference fast ratio
for pulse in typical short long end_of_day; do
  ref=$(( ($(instructions "$tool" reference "$pulse" $count) - base) / count ))
  fast=$(( ($(instructions "$tool" fast "$pulse" $count) - base) / count ))
  printf '%-11s %12d %12d %7.1fx\n' "$pulse" "$ref" "$fast" "$(echo "$ref / $fast" | bc -l)"
done
