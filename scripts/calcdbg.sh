#!/usr/bin/env bash
# Sets up, builds Calcdbg (with its firmware, key maps, default state files,
# the example simulation, and the link and stream modules it sends files
# through; no test programs), registers those modules for this user and
# starts Calcdbg. With no arguments it opens the user's own copy of the
# example (scripts/example_copy.sh makes it when missing): a QW-K5 Plus on
# our firmware, booted to its home screen, ready for Go. Any arguments go to
# calcdbg instead (a debugger file to open, or a registration switch).
# Calcdbg needs a display (X11 or Wayland; with none, run this inside xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target calcdbg qw_emulink k5xfer k3xfer qw-regsvr
# Load RAM File sends through the link module and the simulator stream
# module to the link server, each reached by its ProgID: all are registered
# for this user.
build/debugger/ui/calcdbg -RegServer
build/platform/qw-regsvr build/io/simulator/emulink/qw_emulink.so build/link/k5xfer/k5xfer.so \
  build/link/k3/k3xfer.so
if [ "$#" -eq 0 ]; then
  example=$(bash scripts/example_copy.sh build/debugger/ui)
  echo "calcdbg.sh: Calcdbg is starting on your copy of the example, $example (remove $(dirname "$example") for a fresh one)"
  exec build/debugger/ui/calcdbg "$example"
fi
echo "calcdbg.sh: Calcdbg is starting"
exec build/debugger/ui/calcdbg "$@"
