#!/usr/bin/env bash
# Host instructions per Z80 instruction, counted by callgrind (repeatable,
# unlike timings on a shared machine). Runs the CPU benchmark and the machine
# benchmark in their --fixed modes; each measured run is one callgrind dump,
# and its total is divided by the Z80 instructions the run reports.
#   scripts/bench_callgrind.sh [build-dir] [model key]
# Use a Release build (-DCMAKE_BUILD_TYPE=Release). Needs valgrind.
set -euo pipefail
build=${1:-build}
model=${2:-QWK5Plus}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run NAME PROGRAM ARGS...: prints one line per dump of the program.
run() {
  local name=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out/$name" "$@" >"$out/$name.txt" 2>"$out/$name.err" || {
    cat "$out/$name.err" >&2
    exit 1
  }
  for dump in "$out/$name".[0-9]*; do
    local label total count
    label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    total=$(sed -n 's/^totals: *//p' "$dump")
    count=$(sed -n "s/^$label: instructions=\([0-9]*\).*/\1/p" "$out/$name.txt")
    [ -n "$count" ] || continue
    awk -v l="$label" -v t="$total" -v n="$count" \
      'BEGIN { printf "%-15s %12d host instructions / %9d Z80 instructions = %6.1f per Z80 instruction\n", l, t, n, t / n }'
  done
}

run cpu "$build/sim/cpu/z80bench" --fixed
run machine "$build/sim/sim_machine_bench" --fixed "$model"
