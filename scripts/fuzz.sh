#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz (see fuzz/CMakeLists.txt) at the same time, each for the
# given number of seconds (default 20, as the test script runs them; longer runs are for people),
# over its corpus in fuzz/corpus: the seeds and the inputs of faults found earlier, with the target's
# dictionary (fuzz/<target>.dict) where there is one. Each corpus file is first run once whole; the
# fuzzing then mutates inputs of up to 4 KB, which keeps a few large regression inputs from slowing
# every run. Every target is reported, one that failed with what its log holds (a fuzzer that is
# missing or dies before libFuzzer writes included). New inputs and crashes go to a scratch folder,
# which is kept and named when the run fails and removed otherwise. SIGINT (Ctrl+C) and SIGTERM end
# the run with 130 and 143 and remove the scratch folder; however the run ends, the fuzz targets it
# started end with it.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

scratch=""
# Each fuzzer runs as a job of this script with no shell around it, in the script's process group
# (which the test script ends as a whole). However the script ends, it ends the jobs that run by
# their ids and waits for them before it removes what they wrote; a run that failed, other than by
# being told to end, keeps it and names it.
finish() {
  local status=$?
  set +e
  trap '' INT TERM  # a second Ctrl+C does not cut the ending short
  kill $(jobs -pr) 2>/dev/null
  wait
  if [[ -n "$scratch" ]]; then
    case $status in
      0 | 130 | 143) rm -rf "$scratch" ;;
      *) echo "[fuzz] logs and crashing inputs kept in $scratch" ;;
    esac
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
scratch=$(mktemp -d /tmp/brilvane-fuzz-XXXXXX)

# Runs a target's fuzzer, in place of the shell it is called in, with the given arguments after the
# options of all its runs.
fuzzer() {
  local target=$1
  shift
  local options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$scratch/$target/")
  # A target's dictionary (fuzz/<target>.dict) names the words its parser treats specially.
  if [[ -f "fuzz/$target.dict" ]]; then options+=(-dict="fuzz/$target.dict"); fi
  exec "build-fuzz/fuzz/fuzz_$target" "${options[@]}" "$@"
}

targets=()
for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
# Every target first runs each file of its corpus once whole, then those that passed fuzz.
declare -A pid=() failed=()
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  fuzzer "$target" "fuzz/corpus/$target/"* >"$scratch/$target.log" 2>&1 &
  pid[$target]=$!
done
for target in "${targets[@]}"; do
  if ! wait "${pid[$target]}"; then failed[$target]=1; fi
done
for target in "${targets[@]}"; do
  if [[ -n "${failed[$target]:-}" ]]; then continue; fi
  fuzzer "$target" -max_len=4096 -max_total_time="$seconds" "$scratch/$target" "fuzz/corpus/$target/" \
    >>"$scratch/$target.log" 2>&1 &
  pid[$target]=$!
done
status=0
for target in "${targets[@]}"; do
  if [[ -z "${failed[$target]:-}" ]] && wait "${pid[$target]}"; then
    echo "[fuzz] fuzz_$target: $(grep -a -o 'Done [0-9]* runs in [0-9]* second(s)' "$scratch/$target.log")"
  else
    echo "[fuzz] fuzz_$target FAILED:"
    grep -a -A3 -m1 'ERROR\|terminate called\|runtime error' "$scratch/$target.log" || tail -n 20 "$scratch/$target.log"
    # Neither line where the fuzzer is missing or died before libFuzzer wrote: the report goes on.
    grep -a 'Test unit written to' "$scratch/$target.log" || grep -a 'Running:' "$scratch/$target.log" | tail -n 1 || true
    status=1
  fi
done
exit $status
