#!/usr/bin/env bash
# Sets up, builds Calcdbg (with its firmware, key maps and default state
# files, and the link and stream modules it sends files through; no test programs),
# registers them for this user and starts Calcdbg on its built-in firmware.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target calcdbg qw_emulink k5xfer qw-regsvr
# Load RAM File sends through the link module and the simulator stream
# module to the link server, each reached by its ProgID: all are registered
# for this user.
build/debugger/ui/calcdbg -RegServer
build/platform/qw-regsvr build/io/simulator/emulink/qw_emulink.so build/link/k5xfer/k5xfer.so
exec build/debugger/ui/calcdbg "$@"
