#!/usr/bin/env bash
# Sets up, builds Calcdbg (with its firmware, key maps, default state files
# and the example simulation; no test programs) and starts it. With no
# arguments it opens the example: a QW-K5 Plus on our firmware, booted to its
# home screen, ready for Go. Any arguments go to calcdbg instead (a debugger
# file to open, or a registration switch). Calcdbg needs a display (X11 or
# Wayland; under no display, run it inside xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target calcdbg
if [ "$#" -eq 0 ]; then
  exec build/debugger/ui/calcdbg build/debugger/ui/example.k5d
fi
exec build/debugger/ui/calcdbg "$@"
