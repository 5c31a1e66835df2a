#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz (see fuzz/CMakeLists.txt) at the same time, each for the
# given number of seconds (default 20, as the test script runs them; longer runs are for people),
# over its corpus in fuzz/corpus: the seeds and the inputs of faults found earlier, with the target's
# dictionary (fuzz/<target>.dict) where there is one. Each corpus file is first run once whole; the
# fuzzing then mutates inputs of up to 4 KB, which keeps a few large regression inputs from slowing
# every run. New inputs and crashes go to a scratch folder, which is
# kept and named when a target fails.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scratch=$(mktemp -d /tmp/brilvane-fuzz-XXXXXX)
pids=()
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  mkdir -p "$scratch/$target"
  fuzzer="build-fuzz/fuzz/fuzz_$target"
  options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$scratch/$target/")
  # A target's dictionary (fuzz/<target>.dict) names the words its parser treats specially.
  if [[ -f "fuzz/$target.dict" ]]; then options+=(-dict="fuzz/$target.dict"); fi
  { "$fuzzer" "${options[@]}" "$corpus"* &&
      "$fuzzer" "${options[@]}" -max_len=4096 -max_total_time="$seconds" "$scratch/$target" "$corpus"; } \
    >"$scratch/$target.log" 2>&1 &
  pids+=("$!:$target")
done
status=0
for entry in "${pids[@]}"; do
  target=${entry#*:}
  if wait "${entry%%:*}"; then
    echo "[fuzz] fuzz_$target: $(grep -a -o 'Done [0-9]* runs in [0-9]* second(s)' "$scratch/$target.log")"
  else
    echo "[fuzz] fuzz_$target FAILED:"
    grep -a -A3 -m1 'ERROR\|terminate called\|runtime error' "$scratch/$target.log" || tail -n 20 "$scratch/$target.log"
    grep -a 'Test unit written to' "$scratch/$target.log" || grep -a 'Running:' "$scratch/$target.log" | tail -n 1
    status=1
  fi
done
if ((status)); then echo "[fuzz] logs and crashing inputs kept in $scratch"; else rm -rf "$scratch"; fi
exit $status
