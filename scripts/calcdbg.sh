#!/usr/bin/env bash
# Sets up, builds everything and starts Calcdbg on its built-in firmware.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
exec build/debugger/ui/calcdbg "$@"
