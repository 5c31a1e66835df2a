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

# The sanitizer and fuzz trees are built one after another at the lowest priority while the
# suites before them run: the tests spend much of their time waiting for windows, sound and
# timeouts, and get the processor first whenever they want it. Each tree's build output is shown
# when its suite is due. The builds run in a process group of their own, ended if this script is.
build_logs=$(mktemp -d /tmp/brilvane-builds-XXXXXX)
build_quietly() {
  local dir=$1
  shift
  if nice -n 19 scripts/setup.sh "$dir" "$@" >"$build_logs/$dir.log" 2>&1; then
    echo ok >"$build_logs/$dir.status"
  else
    echo failed >"$build_logs/$dir.status"
  fi
}
set -m
(
  build_quietly build-asan -DBRILVANE_SANITIZE=address "${with_tests[@]}"
  build_quietly build-tsan -DBRILVANE_SANITIZE=thread "${with_tests[@]}"
  build_quietly build-fuzz -DBRILVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
) </dev/null &
builds_pid=$!
set +m
# Waits for the build of one tree, shows its output and fails when it failed.
await_build() {
  local dir=$1 started=$SECONDS
  while [[ ! -s "$build_logs/$dir.status" ]] && kill -0 "$builds_pid" 2>/dev/null; do sleep 1; done
  cat "$build_logs/$dir.log" 2>/dev/null || true
  if [[ "$(cat "$build_logs/$dir.status" 2>/dev/null)" != ok ]]; then
    echo "[test] building $dir failed"
    return 1
  fi
  echo "[test] $dir built (waited $((SECONDS - started)) s for it)"
}

source scripts/test_services.sh
finish() {
  kill -- "-$builds_pid" 2>/dev/null || true
  stop_test_services
  rm -rf "$build_logs"
}
trap finish EXIT
start_test_services
# The services are there: a test that finds one missing fails instead of skipping.
export BRILVANE_TEST_SERVICES=required

jobs=$(nproc)
status=0
# A build folder without tests is a failure, never an empty green run.
run_ctest() { ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"; }
echo "[test] normal build"
run_ctest "$root/build" || status=1
if await_build build-asan; then
  echo "[test] address and undefined-behaviour sanitizers"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$root/build-asan" || status=1
else
  status=1
fi
if await_build build-tsan; then
  echo "[test] thread sanitizer"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
    run_ctest "$root/build-tsan" || status=1
else
  status=1
fi
if await_build build-fuzz; then
  echo "[test] fuzz targets"
  scripts/fuzz.sh 20 || status=1
else
  status=1
fi
exit $status
