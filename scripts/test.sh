#!/usr/bin/env bash
# Sets up, checks that includes go down the layers, builds, checks that no
# server library of a build holds thread-local storage, and runs every test:
# the normal build (all programs and tests, the GUI ones headless), the
# address/undefined-behaviour sanitizer build of all non-GUI tests and of
# Calcdbg's lifecycle stress and wait-site tests, and the thread sanitizer
# build of every test that starts threads, Calcdbg's included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Every include goes down the layers, between libraries and inside each one.
python3 scripts/check_layers.py .

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# No server library holds thread-local storage: the class store unloads them.
python3 scripts/check_module_tls.py build
ctest --test-dir build -j "$jobs" --timeout 600

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQW_SANITIZE=address -DQW_BUILD_GUI=ON
cmake --build build-asan -j "$jobs"
python3 scripts/check_module_tls.py build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --timeout 900 -LE "gui|bench"
# Calcdbg's own session: File New, Open and Close round the models while the
# machine runs, every place that waits for a job (WaitSites) with the job
# over before the wait and the window closed while its posts are queued, and
# the cable bridge with its run-thread polls and posted failures. Qt
# keeps memory to the end of the process on purpose, so leaks are not counted
# here.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --timeout 900 -R "LifecycleStress|WaitSites|CableBridge"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQW_SANITIZE=thread -DQW_BUILD_GUI=ON
cmake --build build-tsan -j "$jobs"
python3 scripts/check_module_tls.py build-tsan
# Qt is not built with the sanitizer: debugger/ui/tests/tsan_qt.supp leaves
# out only what the sanitizer intercepts inside Qt's own libraries. A test
# that starts a program forks with threads running.
TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$PWD/debugger/ui/tests/tsan_qt.supp" \
  ctest --test-dir build-tsan -j "$jobs" --timeout 900 -L threads
