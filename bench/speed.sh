#!/usr/bin/env bash
# Speed per core and on all cores, measured side by side in one run:
# - per core: events per second of `stormfit-batch --jobs 1` against the
#   straightforward implementation (bench/straightforward, -O2), whole
#   program (read, fit, write), on the same events;
# - parallel efficiency: one job's time / all cores' time / N, on a larger
#   workload (so that the run on all cores lasts seconds), against the
#   machine's own: one CPU-bound single-threaded run (fit_stats, the fits
#   without any file output) / N copies of it started at once, each copy
#   given a 1/N share of that workload (so that they run about as long as
#   the run on all cores).
# Every repeat runs all of them back to back; min, median and max follow.
# The per-core ratio is also given in CPU time (user + system), which a
# busy machine disturbs less than the wall time.
# The result files of the three programs are compared byte for byte.
#
#   bench/speed.sh [--repeat R] [--copies C] [--parallel-copies P] [--jobs N]
#                  [--events DIR] [BUILD_DIR]
#
# DIR (or the environment variable STORMFIT_EVENTS) is a folder of event
# files <code>F_2.TXT, taken C times under new codes (default 4) for the
# per-core figures and P times (default 60) for the parallel ones; without
# it the exactness corpus tests/data/golden/G500F_2.TXT is used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeat=5 copies=4 parallel_copies=60 jobs=$(nproc) events=${STORMFIT_EVENTS:-} build=$root/build
while [ $# -gt 0 ]; do
  case $1 in
    --repeat) repeat=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    --parallel-copies) parallel_copies=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --events) events=$2; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "speed.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
batch=$build/stormfit-batch straight=$build/bench/straightforward_fit cpu=$build/bench/fit_stats
for tool in "$batch" "$straight" "$cpu"; do
  [ -x "$tool" ] || { echo "speed.sh: $tool is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/one" "$work/plain" "$work/many" "$work/many_one" "$work/many_all"
if [ -n "$events" ]; then
  sources=("$events"/*F_2.TXT)
else
  sources=("$root/tests/data/golden/G500F_2.TXT")
fi
[ -e "${sources[0]}" ] || { echo "speed.sh: no event files <code>F_2.TXT in $events" >&2; exit 1; }
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
[ "$copies" -ge 1 ] && [ "$copies" -le 26 ] || { echo "speed.sh: --copies takes 1 to 26" >&2; exit 2; }
for ((c = 0; c < copies; ++c)); do
  for f in "${sources[@]}"; do
    name=$(basename "$f")
    cp "$f" "$work/in/${letters:c:1}${name:1:3}F_2.TXT"
  done
done
inputs=("$work/in"/*F_2.TXT)
# The parallel workload: P copies, as links to the first copy's files.
[ "$parallel_copies" -ge 1 ] || { echo "speed.sh: --parallel-copies takes 1 or more" >&2; exit 2; }
for ((c = 0; c < parallel_copies; ++c)); do
  for f in "$work/in/A"*F_2.TXT; do
    name=$(basename "$f")
    ln "$f" "$work/many/P${c}_${name:1}"
  done
done
# A 1/N share of it (at least one copy) for each copy of the CPU-bound run.
share=$(( parallel_copies / jobs > 0 ? parallel_copies / jobs : 1 ))
shared=()
for ((c = 0; c < share; ++c)); do shared+=("$work/many/P${c}_"*F_2.TXT); done

now() { date +%s.%N; }
# cpu_seconds VAR COMMAND...: runs COMMAND (its output to nowhere, its errors
# shown when it fails) and sets VAR to the CPU seconds it took, user + system.
cpu_seconds() {
  local var=$1 TIMEFORMAT='%U %S' times status=0
  shift
  times=$( { time "$@" >/dev/null 2>"$work/errors"; } 2>&1 ) || status=$?
  if [ "$status" -ne 0 ]; then cat "$work/errors" >&2; exit 1; fi
  printf -v "$var" '%s' "$(echo "$times" | awk '{ printf "%.4f", $1 + $2 }')"
}
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "min %.3f, median %.3f, max %.3f (%d runs)\n", v[1], m, v[NR], NR }'; }

per_core=() per_core_cpu=() efficiency=() machine=() relative=()
for ((r = 1; r <= repeat; ++r)); do
  a=$(now); cpu_seconds c_one "$batch" --jobs 1 -q --overwrite -o "$work/one" "$work/in"; b=$(now)
  t_one=$(elapsed "$a" "$b")
  a=$(now); cpu_seconds c_plain "$straight" -o "$work/plain" "${inputs[@]}"; b=$(now)
  t_plain=$(elapsed "$a" "$b")
  a=$(now); "$batch" --jobs 1 -q --overwrite -o "$work/many_one" "$work/many"; b=$(now)
  t_many_one=$(elapsed "$a" "$b")
  a=$(now); "$batch" --jobs "$jobs" -q --overwrite -o "$work/many_all" "$work/many"; b=$(now)
  t_all=$(elapsed "$a" "$b")
  a=$(now); "$cpu" "${shared[@]}" >/dev/null; b=$(now)
  t_cpu=$(elapsed "$a" "$b")
  a=$(now)
  for ((i = 0; i < jobs; ++i)); do "$cpu" "${shared[@]}" >/dev/null & done
  wait
  b=$(now)
  t_cpus=$(elapsed "$a" "$b")

  if [ "$r" -eq 1 ]; then
    count=0
    for f in "$work/one"/*F_3.TXT; do
      count=$((count + $(sed -n 2p "$f" | tr -d '\r' | awk '{print $2}')))
    done
    differ=0
    for f in "$work/one"/*F_3.TXT; do
      name=$(basename "$f")
      cmp -s "$f" "$work/plain/$name" || differ=$((differ + 1))
    done
    for f in "$work/many_one"/*F_3.TXT; do
      name=$(basename "$f")
      cmp -s "$f" "$work/many_all/$name" || { echo "speed.sh: --jobs $jobs wrote a different $name" >&2; exit 1; }
      cmp -s "$f" "$work/one/A${name#P*_}" || { echo "speed.sh: the parallel workload's $name differs" >&2; exit 1; }
    done
    many=("$work/many"/*F_2.TXT)
    echo "workload per core: $count events in ${#inputs[@]} event files ($copies copies of ${events:-the exactness corpus})"
    echo "workload in parallel: ${#many[@]} event files ($parallel_copies copies), N = $jobs; each CPU-bound copy ${#shared[@]} files ($share copies)"
    echo "result files of the straightforward implementation that differ from stormfit-batch's: $differ of ${#inputs[@]}"
  fi
  p=$(ratio "$t_plain" "$t_one")
  e=$(awk -v a="$t_many_one" -v b="$t_all" -v n="$jobs" 'BEGIN { printf "%.4f", a / b / n }')
  m=$(ratio "$t_cpu" "$t_cpus")
  printf 'run %d: --jobs 1 %.3f s (%.0f events/s), straightforward %.3f s (%.0f events/s): %.2fx;' \
    "$r" "$t_one" "$(ratio "$count" "$t_one")" "$t_plain" "$(ratio "$count" "$t_plain")" "$p"
  printf ' CPU %.3f s and %.3f s: %.2fx;' "$c_one" "$c_plain" "$(ratio "$c_plain" "$c_one")"
  printf ' parallel workload --jobs 1 %.3f s, --jobs %d %.3f s: efficiency %.3f;' "$t_many_one" "$jobs" "$t_all" "$e"
  printf ' fit_stats 1 copy %.3f s, %d copies %.3f s: machine %.3f\n' "$t_cpu" "$jobs" "$t_cpus" "$m"
  per_core_cpu+=("$(ratio "$c_plain" "$c_one")")
  per_core+=("$p") efficiency+=("$e") machine+=("$m") relative+=("$(ratio "$e" "$m")")
done

echo "per core, stormfit-batch --jobs 1 / straightforward (events per second): $(printf '%s\n' "${per_core[@]}" | stats)"
echo "per core in CPU time (user + system): $(printf '%s\n' "${per_core_cpu[@]}" | stats)"
echo "parallel efficiency, --jobs 1 time / --jobs $jobs time / $jobs: $(printf '%s\n' "${efficiency[@]}" | stats)"
echo "machine's own, 1 CPU-bound run / $jobs copies at once: $(printf '%s\n' "${machine[@]}" | stats)"
echo "parallel efficiency / machine's own: $(printf '%s\n' "${relative[@]}" | stats)"
