#!/usr/bin/env bash
# Sets up, builds Calcdbg (with its firmware, key maps and default state
# files, and the stream module it sends files through; no test programs),
# registers them for this user and starts Calcdbg on its built-in firmware.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target calcdbg qw_emulink qw-regsvr
# Load RAM File reaches the link server by its ProgID through the simulator
# stream module: both are registered for this user.
build/debugger/ui/calcdbg -RegServer
build/platform/qw-regsvr build/io/simulator/emulink/qw_emulink.so
exec build/debugger/ui/calcdbg "$@"
