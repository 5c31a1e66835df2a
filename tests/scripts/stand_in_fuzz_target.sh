#!/usr/bin/env bash
# Stands in for a fuzz target of build-fuzz in the test of scripts/fuzz.sh. Records its name, its
# pass (each corpus file once whole, or the fuzzing) and its libFuzzer options in
# $STAND_IN_PROGRESS; holds the pass named in $STAND_IN_HOLD as one process until it is ended, as a
# fuzzer does; fails the pass of the target named in $STAND_IN_FAIL, saying so as libFuzzer does;
# ends any other pass at once.
target=$(basename "$0")
pass=whole
if [[ " $* " == *" -max_total_time="* ]]; then pass=fuzzing; fi
echo "$target $pass $*" >>"$STAND_IN_PROGRESS"
if [[ "$target $pass" == "${STAND_IN_FAIL:-}" ]]; then
  echo "Running: ${*: -1}"
  echo "==1== ERROR: libFuzzer: deadly signal"
  exit 1
fi
if [[ "$pass" == "${STAND_IN_HOLD:-}" ]]; then exec sleep 3600; fi
if [[ "$pass" == fuzzing ]]; then echo "Done 1 runs in 0 second(s)"; fi
