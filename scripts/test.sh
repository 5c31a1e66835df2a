#!/usr/bin/env bash
# Sets up everything and runs every test: the normal build, then the non-UI libraries under
# AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer (the output workers, the
# output loop and the transports share state between threads), then each fuzz target of the
# parsers that read outside bytes for a short fixed time over its corpus (seeds and the inputs of
# faults found earlier). Starts the X server and sound server the tests meet and stops them
# afterwards. Ends with one line naming each suite's result.
#
# SIGINT (Ctrl+C) and SIGTERM end it within seconds, with 130 and 143: every build and suite runs
# in a process group of its own, which the script waits for and ends when it is told to end, with
# all that runs below it (each test and each compile runs in a group of its own), then it stops the
# services. It ends and removes only what it started and made in this run.
# BRILVANE_TEST_STEP_RUNNER, when set, names a program that runs in place of each build and suite
# command, which it is given as its arguments: the test of this script ends a run of stand-in
# steps midway.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/test_services.sh

suites=(normal asan+ubsan tsan fuzz)
declare -A result=([normal]="not run" [asan+ubsan]="not run" [tsan]="not run" [fuzz]="not run")
build_logs=""
interrupted=""

# Runs a build or suite command, or the stand-in for it.
run_command() {
  if [[ -n "${BRILVANE_TEST_STEP_RUNNER:-}" ]]; then "$BRILVANE_TEST_STEP_RUNNER" "$@"; else "$@"; fi
}

# Runs a command in a process group of its own and waits for it. A signal this script traps ends
# the wait at once; the trap ends the group.
run_step() {
  set -m
  run_command "$@" </dev/null &
  set +m
  wait "$!"
}

# The processes below the given ones (their children, the children's children, ...) as they run now.
descendants_of() {
  local -A children=()
  local stat fields
  for stat in /proc/[0-9]*/stat; do
    read -r stat 2>/dev/null <"$stat" || continue
    read -r -a fields <<<"${stat##*) }"  # state, parent, ...
    children[${fields[1]}]+=" ${stat%% *}"
  done
  local queue=("$@") pid child
  while ((${#queue[@]})); do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for child in ${children[$pid]:-}; do
      echo "$child"
      queue+=("$child")
    done
  done
}

finish() {
  local status=$?
  set +e
  trap '' INT TERM  # a second Ctrl+C does not cut the ending short
  local suite
  if [[ -n "$interrupted" ]]; then
    for suite in "${suites[@]}"; do
      if [[ "${result[$suite]}" == "not run" ]]; then result[$suite]=interrupted; fi
    done
  fi
  # Each job of this script is a process group of its own: the step under way, the background
  # builds. CTest runs each test and Ninja each compile in a group of its own, and neither waits for
  # all of theirs once told to end: what runs below the jobs is ended and waited for with them. What
  # uses the services ends before them.
  local leaders groups=() leader
  leaders=$(jobs -p)
  for leader in $leaders; do groups+=("-$leader"); done
  # shellcheck disable=SC2046,SC2086  # lists of pids, one a word
  end_processes "${groups[@]}" $(descendants_of $leaders)
  if [[ -n "${TEST_RUNTIME_DIR:-}" ]]; then stop_test_services; fi
  if [[ -n "$build_logs" ]]; then rm -rf "$build_logs"; fi
  local summary=""
  for suite in "${suites[@]}"; do summary+="${summary:+, }$suite: ${result[$suite]}"; done
  echo "[test] results: $summary"
  exit "$status"
}
trap finish EXIT
trap 'interrupted=INT; echo "[test] SIGINT: ending the run"; exit 130' INT
trap 'interrupted=TERM; echo "[test] SIGTERM: ending the run"; exit 143' TERM

# The tests and benchmarks are switched on here whatever an earlier configure (the run script's,
# which leaves them out) put in the build folder's cache.
with_tests=(-DBRILVANE_BUILD_TESTS=ON -DBRILVANE_BUILD_BENCH=ON)
if ! run_step scripts/setup.sh build "${with_tests[@]}"; then
  result[normal]="not built"
  echo "[test] building build failed"
  exit 1
fi

# The sanitizer and fuzz trees are built one after another at the lowest priority while the
# suites before them run: the tests spend much of their time waiting for windows, sound and
# timeouts, and get the processor first whenever they want it. Each tree's build output is shown
# when its suite is due.
build_logs=$(mktemp -d /tmp/brilvane-builds-XXXXXX)
build_quietly() {
  local dir=$1
  shift
  if run_command nice -n 19 scripts/setup.sh "$dir" "$@" >"$build_logs/$dir.log" 2>&1; then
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

start_test_services
# The services are there: a test that finds one missing fails instead of skipping.
export BRILVANE_TEST_SERVICES=required

jobs=$(nproc)
# Runs one build folder's tests through CTest, only against this script's own services. A build
# folder without tests is a failure, never an empty green run.
run_suite() {
  local suite=$1 dir=$2
  if ! check_test_services; then
    echo "[test] the $suite suite was not run"
    result[$suite]=failed
    return
  fi
  if run_step ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"; then
    result[$suite]=passed
  else
    result[$suite]=failed
  fi
}
echo "[test] normal build"
run_suite normal "$root/build"
if await_build build-asan; then
  echo "[test] address and undefined-behaviour sanitizers"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite asan+ubsan "$root/build-asan"
else
  result[asan+ubsan]="not built"
fi
if await_build build-tsan; then
  echo "[test] thread sanitizer"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
    run_suite tsan "$root/build-tsan"
else
  result[tsan]="not built"
fi
if await_build build-fuzz; then
  echo "[test] fuzz targets"
  if run_step scripts/fuzz.sh 20; then result[fuzz]=passed; else result[fuzz]=failed; fi
else
  result[fuzz]="not built"
fi
for suite in "${suites[@]}"; do
  if [[ "${result[$suite]}" != passed ]]; then exit 1; fi
done
exit 0
