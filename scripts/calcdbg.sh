#!/usr/bin/env bash
# Sets up, builds Calcdbg (with its firmware, key maps and default state
# files; no test programs) and starts it on its built-in firmware.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target calcdbg
exec build/debugger/ui/calcdbg "$@"
