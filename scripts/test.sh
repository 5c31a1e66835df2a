#!/usr/bin/env bash
# Sets up everything and runs every test: the normal build, then the non-UI libraries under
# AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer (the output workers, the
# output loop and the transports share state between threads), then each fuzz target of the
# parsers that read outside bytes for a short fixed time over its corpus (seeds and the inputs of
# faults found earlier). Starts the X server and sound server the tests meet and stops them
# afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh build
scripts/setup.sh build-asan -DBRILVANE_SANITIZE=address
scripts/setup.sh build-tsan -DBRILVANE_SANITIZE=thread
scripts/setup.sh build-fuzz -DBRILVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++

source scripts/test_services.sh
trap stop_test_services EXIT
start_test_services

jobs=$(nproc)
status=0
echo "[test] normal build"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" || status=1
echo "[test] address and undefined-behaviour sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" || status=1
echo "[test] thread sanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" || status=1
echo "[test] fuzz targets"
scripts/fuzz.sh 20 || status=1
exit $status
