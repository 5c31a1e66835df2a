#!/usr/bin/env bash
# scripts/test.sh ends when told, at each of its steps: SIGINT to its process group (Ctrl+C) and
# SIGTERM to it alone or to its group end it with 130 and 143, and nothing it started runs on: the
# step (stand-ins here, each a tree of processes), its background builds, its Xvfb and its
# PulseAudio. A second Ctrl+C while it ends does not cut its ending short. Its last line names each
# suite's result, and no suite runs once its X server is not the script's own. What its environment
# names as a runtime folder and an X server's pid (the names the script keeps its own services
# under) are a caller's: the script ends and removes none of them. The script runs in a session of
# its own: what it leaves is found by session id.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/scripts/test_services.sh"  # process_runs, end_processes, holds_x_display
source "$source_dir/tests/scripts/script_session.sh"

for tool in Xvfb pulseaudio pactl xset; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed"
    if [[ "${BRILVANE_TEST_SERVICES:-}" == required ]]; then exit 1; fi
    exit 77
  fi
done

scratch=$(mktemp -d /tmp/brilvane-test-run-XXXXXX)
script=""
impostor=""
callers_x_server=""
callers_pulse=""
# Ended itself (by the very script it tests, say), this test ends the run it started as that run
# is ended, which ends all the run started; its steps held are released first, so that the run
# ends at once, well within the grace of whoever ends this test.
finish() {
  # Ended with CTest, the test is told more than once (by CTest, and by whoever ends CTest's tests
  # too) and writes into a pipe nobody reads (bash's notice of the run it ends): neither cuts the
  # ending short.
  trap '' INT TERM PIPE
  if [[ -n "${release:-}" ]]; then touch "$release"; fi
  if [[ -n "$script" ]] && process_runs "$script"; then end_processes "$script"; fi
  end_processes "$impostor" "$callers_x_server" "$callers_pulse"
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The caller's runtime folder, with a sound server's pid file in it, and the processes it and
# XVFB_PID name: each run of the script inherits them, and none may be ended or removed.
callers_runtime=$scratch/callers-runtime
mkdir -p "$callers_runtime/pulse"
sleep 3600 &
callers_x_server=$!
sleep 3600 &
callers_pulse=$!
echo "$callers_pulse" >"$callers_runtime/pulse/pid"

# Every step named (;-separated) is held by its stand-in.
held() {
  local pattern patterns
  IFS=';' read -r -a patterns <<<"$1"
  for pattern in "${patterns[@]}"; do
    if ! grep -qxF "holding $pattern" "$progress" 2>/dev/null; then return 1; fi
  done
}
# The script waits for a build: the normal suite has run, and its only command of its own, not a
# step's, is its poll's sleep (the services' start sleeps too, before any suite).
awaits_build() {
  local pid
  grep -q "^ran ctest --test-dir .*/build " "$progress" 2>/dev/null || return 1
  for pid in $(processes_of "-$script"); do
    if [[ "$pid" != "$script" && "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" == "sleep 1 " ]]; then return 0; fi
  done
  return 1
}

# The stand-in of the step named has been told to end.
ending() { grep -qxF "ending $1" "$progress" 2>/dev/null; }

# The script has been given (or has discarded) the signal sent to it: none is pending.
given() {
  local name mask
  while read -r name mask; do
    if [[ "$name" == SigPnd: || "$name" == ShdPnd: ]] && ((16#$mask & 1 << ($(kill -l "$1") - 1))); then
      return 1
    fi
  done <"/proc/$script/status"
}

# Starts the script with stand-in steps in a session of its own, SIGINT not ignored (as a
# background command of a shell it would be), without the services of whoever runs this test.
# Arguments: the steps held, the step that fails, whether a step held is slow to end, whether
# what is slow to end runs in a process group of its own, and whether a step held has a stopped child.
start_script() {
  failures_before=$failures
  progress=$scratch/$case_name.progress
  release=$scratch/$case_name.release
  output=$scratch/$case_name.out
  STAND_IN_PROGRESS=$progress STAND_IN_RELEASE=$release STAND_IN_HOLD=$1 STAND_IN_FAIL=${2:-} \
    STAND_IN_SLOW_END=${3:-} STAND_IN_OWN_GROUP=${4:-} STAND_IN_STOPPED=${5:-} \
    BRILVANE_TEST_STEP_RUNNER=$source_dir/tests/scripts/stand_in_step.sh \
    TEST_RUNTIME_DIR=$callers_runtime XVFB_PID=$callers_x_server \
    env -u DISPLAY -u PULSE_SERVER -u XDG_RUNTIME_DIR -u BRILVANE_TEST_SERVICES --default-signal=INT \
    setsid bash "$source_dir/scripts/test.sh" >"$output" 2>&1 &
  script=$!
}

# Checks the end of the script (see check_ended), that its PulseAudio does not run on (and ends
# it), that the caller's folder and processes are untouched, and its last line.
check_end() {
  local expected_results=$2
  check_ended "$1"
  if [[ "$(cat "$callers_runtime/pulse/pid" 2>/dev/null)" != "$callers_pulse" ]]; then
    fail "removed the runtime folder its environment named"
    mkdir -p "$callers_runtime/pulse"
    echo "$callers_pulse" >"$callers_runtime/pulse/pid"
  fi
  if ! process_runs "$callers_x_server"; then
    fail "ended the process XVFB_PID named"
    sleep 3600 &
    callers_x_server=$!
  fi
  if ! process_runs "$callers_pulse"; then
    fail "ended the process named in the pid file of the runtime folder its environment named"
    sleep 3600 &
    callers_pulse=$!
    echo "$callers_pulse" >"$callers_runtime/pulse/pid"
  fi
  local pulse_pid
  pulse_pid=$(sed -n 's/^pulse //p' "$progress" | head -n 1)
  if process_runs "$pulse_pid"; then
    fail "left its PulseAudio (pid $pulse_pid) running"
    end_processes "$pulse_pid"
  fi
  local last
  last=$(tail -n 1 "$output")
  if [[ "$last" != "[test] results: $expected_results" ]]; then
    fail "its last line is '$last', not the results '$expected_results'"
  fi
  if ((failures > failures_before)); then cat "$output"; fi
}

first_build="setup.sh build -D"
normal_suite="ctest --test-dir */build "
interrupted="normal: interrupted, asan+ubsan: interrupted, tsan: interrupted, fuzz: interrupted"
# name | steps held (;-separated) | the state the signal comes in | signal, and a second one sent
# once the script ends the step held (which then takes until the second has come to end) | sent to
# the script alone, or its group | exit code | results
cases=(
  "ctrl_c_in_the_first_build|$first_build|held|INT|group|130|$interrupted"
  "term_in_the_first_build|$first_build|held|TERM|script|143|$interrupted"
  "ctrl_c_in_the_normal_suite_beside_a_build|$normal_suite;build-asan|held|INT|group|130|$interrupted"
  "term_in_the_normal_suite_beside_a_build|$normal_suite;build-asan|held|TERM|script|143|$interrupted"
  "term_awaiting_a_build|build-asan|awaits_build|TERM|script|143|normal: passed, asan+ubsan: interrupted, tsan: interrupted, fuzz: interrupted"
  "term_to_the_group_in_a_sanitizer_suite|ctest --test-dir */build-tsan;build-fuzz|held|TERM|group|143|normal: passed, asan+ubsan: passed, tsan: interrupted, fuzz: interrupted"
  "ctrl_c_in_the_fuzz_step|fuzz.sh|held|INT|group|130|normal: passed, asan+ubsan: passed, tsan: passed, fuzz: interrupted"
  "a_second_ctrl_c_while_it_ends|$normal_suite|held|INT INT|group|130|$interrupted"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name holds state signals to expected_rc expected_results <<<"$entry"
  read -r -a signals <<<"$signals"
  start_script "$holds" "" "${signals[1]:+slow}"
  if [[ "$state" == held ]]; then await held "$holds"; else await "$state"; fi || fail "never reached the step held"
  target=$script
  if [[ "$to" == group ]]; then target=-$script; fi
  kill -s "${signals[0]}" -- "$target"
  if ((${#signals[@]} > 1)); then
    if await ending "$holds"; then
      kill -s "${signals[1]}" -- "$target"
      await given "${signals[1]}"
    else
      fail "never began to end the step held"
    fi
    touch "$release"
  fi
  check_end "$expected_rc" "$expected_results"
done

# The suite runs a test in a process group of its own that does not end when told, and ends at
# once itself, as CTest does: the script ends that test too, after its grace, before it returns.
case_name=term_in_a_suite_whose_test_does_not_end
start_script "$normal_suite" "" slow own-group
await held "$normal_suite" || fail "never reached the step held"
kill -s TERM "$script"
await ending "$normal_suite" || fail "never began to end the step held"
check_end 143 "$interrupted"

# A test of the suite is stopped (its hung server frozen): SIGTERM reaches it as soon as the script
# ends the suite, not only the SIGKILL after the grace.
case_name=term_in_a_suite_with_a_stopped_process
start_script "$normal_suite" "" "" "" stopped
await held "$normal_suite" || fail "never reached the step held"
kill -s TERM "$script"
check_end 143 "$interrupted"
grep -qxF "stopped child ended by SIGTERM" "$progress" || fail "the stopped process was not ended by SIGTERM"

# A sanitizer build fails, and while the normal suite runs the script's X server goes and another
# program's takes its display number (or none does): the suites after it are not run there, and
# the results come last, after the fuzz step's lines.
case_name=a_failed_build_and_an_x_server_not_the_scripts
start_script "$normal_suite" build-asan
if await held "$normal_suite"; then
  display=$(sed -n 's/^display //p' "$progress")
  for pid in $(processes_of "$script"); do
    if holds_x_display "$pid" "${display#:}"; then end_processes "$pid"; fi
  done
  Xvfb "$display" -nolisten tcp >/dev/null 2>&1 </dev/null &
  impostor=$!
  # Another server may have taken the number first: this one then ends at once.
  other_server_up() { ! process_runs "$impostor" || DISPLAY=$display xset q >/dev/null 2>&1; }
  await other_server_up
  if ! process_runs "$impostor"; then impostor=""; fi
  touch "$release"
else
  fail "never reached the normal suite"
fi
check_end 1 "normal: passed, asan+ubsan: not built, tsan: failed, fuzz: passed"
if grep -q "^ran ctest --test-dir .*/build-tsan" "$progress"; then fail "ran the tsan suite without its X server"; fi
if ! grep -q "^\[test\] the test X server .* no longer answers on $display" "$output"; then
  fail "did not say that its X server had gone"
fi
if [[ -n "$impostor" ]] && ! process_runs "$impostor"; then fail "ended the other program's X server"; fi

exit $((failures > 0))
