#!/usr/bin/env bash
# Sets up, builds Sealdesk and its signing server, registers the server for
# this user and starts Sealdesk.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target sealdesk sealdesk_server qw-regsvr
build/platform/qw-regsvr build/tools/sealdesk/Sealdesk.so
exec build/tools/sealdesk/ui/sealdesk "$@"
