#!/usr/bin/env bash
# Fuzzes every parser of outside bytes for a while: builds the libFuzzer
# programs (clang, ASan + UBSan, build-fuzz/) and runs each for SECONDS
# (default 60) from its kept corpus in fuzz/corpus/<target>. New inputs go to
# build-fuzz/fuzz-findings/<target>/ and crashing ones to
# build-fuzz/fuzz-artifacts/<target>/; the kept corpus is only read. Copy an
# input worth keeping into fuzz/corpus/<target>/ by hand (name a regression
# "regress-<what broke>").
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (targets: see fuzz/CMakeLists.txt)
# Exit status: 0 when no target found a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
all=(var_file link_file_info flash_app os_image state_file packets listing text local_server padhex appseal tool_files
     code_image debugger_file key_maps cable_settings app_header class_store hex_records)
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all[@]}"); fi
jobs=${QW_FUZZ_BUILD_JOBS:-3}

command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed (apt-get install clang)"; exit 2; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQW_FUZZ=ON -DQW_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

failed=()
for t in "${targets[@]}"; do
  findings=build-fuzz/fuzz-findings/$t
  artifacts=build-fuzz/fuzz-artifacts/$t
  mkdir -p "$findings" "$artifacts"
  echo "== $t: ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$findings" "fuzz/corpus/$t" \
      >"build-fuzz/fuzz-$t.log" 2>&1; then
    failed+=("$t")
    echo "   FAILED: see build-fuzz/fuzz-$t.log and $artifacts/"
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added" "build-fuzz/fuzz-$t.log" | sed 's/^/   /' || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]}"
  exit 1
fi
echo "fuzz: nothing found in ${targets[*]}"
