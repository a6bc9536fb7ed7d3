#!/usr/bin/env bash
# Sets up, builds everything and starts Calcdbg on its built-in firmware.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/debugger/calcdbg ]; then
  exec build/debugger/calcdbg "$@"
fi
echo "Built: $(find build -maxdepth 3 -type f -executable \( -name 'padhex' -o -name 'appseal' -o -name 'z80vectors' -o -name '*.so' \) | sort | tr '\n' ' ')"
echo "Calcdbg itself is not built yet; the libraries and console tools above are."
