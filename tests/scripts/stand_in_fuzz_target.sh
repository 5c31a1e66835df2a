#!/usr/bin/env bash
# Stands in for a fuzz target of build-fuzz in the test of scripts/fuzz.sh. Records its name, its
# pass (each corpus file once whole, or the fuzzing) and its libFuzzer options in
# $STAND_IN_PROGRESS; holds the pass named in $STAND_IN_HOLD as one process until it is ended, as a
# fuzzer does, or, with $STAND_IN_RELEASE set, until that file appears; fails the pass of the
# target named in $STAND_IN_FAIL, saying so as libFuzzer does; dies by SIGKILL, writing nothing, in
# the pass of the target named in $STAND_IN_DIE; ends any other pass at once.
target=$(basename "$0")
pass=whole
if [[ " $* " == *" -max_total_time="* ]]; then pass=fuzzing; fi
echo "$target $pass $*" >>"$STAND_IN_PROGRESS"
if [[ "$target $pass" == "${STAND_IN_FAIL:-}" ]]; then
  echo "Running: ${*: -1}"
  echo "==1== ERROR: libFuzzer: deadly signal"
  exit 1
fi
if [[ "$target $pass" == "${STAND_IN_DIE:-}" ]]; then kill -KILL $$; fi
if [[ "$pass" == "${STAND_IN_HOLD:-}" ]]; then
  if [[ -z "${STAND_IN_RELEASE:-}" ]]; then exec sleep 3600; fi
  while [[ ! -e "$STAND_IN_RELEASE" ]]; do sleep 0.1; done
fi
if [[ "$pass" == fuzzing ]]; then echo "Done 1 runs in 0 second(s)"; fi
