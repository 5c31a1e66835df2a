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

# The tests and benchmarks are switched on here whatever an earlier configure (the run script's,
# which leaves them out) put in the build folder's cache.
with_tests=(-DBRILVANE_BUILD_TESTS=ON -DBRILVANE_BUILD_BENCH=ON)
scripts/setup.sh build "${with_tests[@]}"
scripts/setup.sh build-asan -DBRILVANE_SANITIZE=address "${with_tests[@]}"
scripts/setup.sh build-tsan -DBRILVANE_SANITIZE=thread "${with_tests[@]}"
scripts/setup.sh build-fuzz -DBRILVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++

source scripts/test_services.sh
trap stop_test_services EXIT
start_test_services
# The services are there: a test that finds one missing fails instead of skipping.
export BRILVANE_TEST_SERVICES=required

jobs=$(nproc)
status=0
# A build folder without tests is a failure, never an empty green run.
run_ctest() { ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"; }
echo "[test] normal build"
run_ctest "$root/build" || status=1
echo "[test] address and undefined-behaviour sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$root/build-asan" || status=1
echo "[test] thread sanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
  run_ctest "$root/build-tsan" || status=1
echo "[test] fuzz targets"
scripts/fuzz.sh 20 || status=1
exit $status
