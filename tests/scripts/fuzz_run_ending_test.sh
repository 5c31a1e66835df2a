#!/usr/bin/env bash
# scripts/fuzz.sh ends when told, in either pass over its targets (each corpus file once whole,
# then the fuzzing): SIGINT to its process group (Ctrl+C) and SIGTERM to it alone or to its group
# (as the test script ends it) end it with 130 and 143, no fuzz target it started runs on, and its
# scratch folder is gone. Run to its end with a target that fails (as libFuzzer tells, or before it
# writes a line: its fuzzer missing or killed at once) while the other fuzzes, it reports both,
# keeps the folder and names it. The real script runs in a tree of stand-in targets and their
# corpora, in a session of its own.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/scripts/test_services.sh"  # process_runs, end_processes
source "$source_dir/tests/scripts/script_session.sh"

scratch=$(mktemp -d /tmp/brilvane-fuzz-ending-XXXXXX)
script=""
folder=""
# Ended itself, this test ends the run it started.
finish() {
  # Ended with CTest, the test is told more than once (by CTest, and by whoever ends CTest's tests
  # too) and writes into a pipe nobody reads (bash's notice of the run it ends): neither cuts the
  # ending short.
  trap '' INT TERM PIPE
  if [[ -n "$script" ]] && process_runs "$script"; then end_processes "$script"; fi
  if [[ -n "$folder" ]]; then rm -rf "$folder"; fi
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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
# fail, the target and pass that die before they write, and the file that releases the pass held
# (without one it is held until ended).
start_fuzzing() {
  failures_before=$failures
  progress=$scratch/$case_name.progress
  output=$scratch/$case_name.out
  STAND_IN_PROGRESS=$progress STAND_IN_HOLD=$1 STAND_IN_FAIL=${2:-} STAND_IN_DIE=${3:-} \
    STAND_IN_RELEASE=${4:-} env --default-signal=INT setsid bash "$tree/scripts/fuzz.sh" 1 >"$output" 2>&1 &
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

# The first target fails its corpus while the other is held fuzzing: the script reports the first
# and waits for the other, then reports it, keeps its folder and names it.
reported_first() { grep -qxF "[fuzz] fuzz_first FAILED:" "$output"; }
# name | how the first target fails | what its report shows of its log (none for an empty log)
cases=(
  "a_target_that_fails_its_corpus|fails|==1== ERROR: libFuzzer: deadly signal"
  "a_target_whose_fuzzer_is_missing|missing|/fuzz_first: No such file or directory"
  "a_target_killed_before_it_writes|dies|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name how log_line <<<"$entry"
  release=$scratch/$case_name.release
  case $how in
    fails) start_fuzzing fuzzing "fuzz_first whole" "" "$release" ;;
    missing)
      rm "$tree/build-fuzz/fuzz/fuzz_first"
      start_fuzzing fuzzing "" "" "$release"
      ;;
    dies) start_fuzzing fuzzing "" "fuzz_first whole" "$release" ;;
  esac
  if ! await reported_first; then
    fail "did not name the target that failed"
  elif ended; then
    fail "ended at the target that failed while the other still fuzzed"
  fi
  touch "$release"
  check_ended 1
  ln -sf "$source_dir/tests/scripts/stand_in_fuzz_target.sh" "$tree/build-fuzz/fuzz/fuzz_first"
  folder=$(scratch_folder)
  if grep -q "^fuzz_first fuzzing" "$progress"; then fail "fuzzed a target that failed its corpus"; fi
  if [[ -n "$log_line" ]] &&
    ! sed -n '/^\[fuzz\] fuzz_first FAILED:$/,/^\[fuzz\] fuzz_second/p' "$output" | grep -qF -- "$log_line"; then
    fail "did not show what the failed target's log holds"
  fi
  if ! grep -qxF "[fuzz] fuzz_second: Done 1 runs in 0 second(s)" "$output"; then
    fail "did not report the other target's fuzzing"
  fi
  if [[ "$(tail -n 1 "$output")" != "[fuzz] logs and crashing inputs kept in $folder" || ! -d "$folder" ]]; then
    fail "did not keep and name its scratch folder"
  fi
  if ((failures > failures_before)); then cat "$output"; fi
  if [[ -n "$folder" ]]; then rm -rf "$folder"; fi
done

exit $((failures > 0))
