#!/usr/bin/env bash
# scripts/fuzz.sh ends when told, in either pass over its targets (each corpus file once whole,
# then the fuzzing): SIGINT to its process group (Ctrl+C) and SIGTERM to it alone or to its group
# (as the test script ends it) end it with 130 and 143, no fuzz target it started runs on, and its
# scratch folder is gone. Run to its end with a target that fails, it keeps the folder and names
# it. The real script runs in a tree of stand-in targets and their corpora, in a session of its own.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/scripts/test_services.sh"  # process_runs, end_processes
source "$source_dir/tests/scripts/script_session.sh"

scratch=$(mktemp -d /tmp/brilvane-fuzz-ending-XXXXXX)
script=""
folder=""
# Ended itself, this test ends the run it started.
finish() {
  if [[ -n "$script" ]] && process_runs "$script"; then end_processes "$script"; fi
  if [[ -n "$folder" ]]; then rm -rf "$folder"; fi
  rm -rf "$scratch"
}
trap finish EXIT

tree=$scratch/tree
targets=(first second)
mkdir -p "$tree/scripts" "$tree/build-fuzz/fuzz"
ln -s "$source_dir/scripts/fuzz.sh" "$tree/scripts/fuzz.sh"
for target in "${targets[@]}"; do
  mkdir -p "$tree/fuzz/corpus/$target"
  echo seed >"$tree/fuzz/corpus/$target/seed"
  ln -s "$source_dir/tests/scripts/stand_in_fuzz_target.sh" "$tree/build-fuzz/fuzz/fuzz_$target"
done

# Starts the script over the stand-in targets in a session of its own, SIGINT not ignored (as a
# background command of a shell it would be). Arguments: the pass held, the target and pass that
# fail.
start_fuzzing() {
  failures_before=$failures
  progress=$scratch/$case_name.progress
  output=$scratch/$case_name.out
  STAND_IN_PROGRESS=$progress STAND_IN_HOLD=$1 STAND_IN_FAIL=${2:-} env --default-signal=INT \
    setsid bash "$tree/scripts/fuzz.sh" 1 >"$output" 2>&1 &
  script=$!
}

# Every target runs the pass named.
in_pass() {
  local target
  for target in "${targets[@]}"; do
    if ! grep -q "^fuzz_$target $1 " "$progress" 2>/dev/null; then return 1; fi
  done
}

# The scratch folder the script gave its targets for what they write (none unless it is one of
# the script's).
scratch_folder() {
  local prefix
  prefix=$(grep -o -m1 -- '-artifact_prefix=/tmp/brilvane-fuzz-[^/ ]*/' "$progress")
  if [[ -n "$prefix" ]]; then dirname "${prefix#-artifact_prefix=}/x"; fi
}

# name | the pass held | signal | sent to the script alone, or its group | exit code
cases=(
  "ctrl_c_while_the_corpora_run_whole|whole|INT|group|130"
  "term_while_the_corpora_run_whole|whole|TERM|script|143"
  "ctrl_c_while_fuzzing|fuzzing|INT|group|130"
  "term_while_fuzzing|fuzzing|TERM|script|143"
  "term_to_the_group_while_fuzzing|fuzzing|TERM|group|143"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name pass signal to expected_rc <<<"$entry"
  start_fuzzing "$pass"
  if await in_pass "$pass"; then
    folder=$(scratch_folder)
    if [[ ! -d "$folder" ]]; then fail "its targets write into no scratch folder of its own"; fi
  else
    fail "never reached the pass held"
  fi
  if [[ "$to" == group ]]; then kill -s "$signal" -- "-$script"; else kill -s "$signal" "$script"; fi
  check_ended "$expected_rc"
  if [[ -e "$folder" ]]; then
    fail "left its scratch folder $folder"
    rm -rf "$folder"
  fi
  if ((failures > failures_before)); then cat "$output"; fi
done

case_name=a_target_that_fails_its_corpus
start_fuzzing "" "fuzz_first whole"
check_ended 1
folder=$(scratch_folder)
if grep -q "^fuzz_first fuzzing" "$progress"; then fail "fuzzed a target that failed its corpus"; fi
if ! grep -qxF "[fuzz] fuzz_first FAILED:" "$output"; then fail "did not name the target that failed"; fi
if ! grep -qxF "[fuzz] fuzz_second: Done 1 runs in 0 second(s)" "$output"; then
  fail "did not report the other target's fuzzing"
fi
if [[ "$(tail -n 1 "$output")" != "[fuzz] logs and crashing inputs kept in $folder" || ! -d "$folder" ]]; then
  fail "did not keep and name its scratch folder"
fi
if ((failures > failures_before)); then cat "$output"; fi

exit $((failures > 0))
