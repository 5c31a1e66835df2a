#!/usr/bin/env bash
# Stands in for each build and suite command of scripts/test.sh in the test of that script. Records
# the command in $STAND_IN_PROGRESS; holds a command that matches one of the ;-separated patterns
# of $STAND_IN_HOLD as a real step would, with a tree of processes (a child with one of its own),
# until the file $STAND_IN_RELEASE appears; fails one that matches $STAND_IN_FAIL. With
# $STAND_IN_SLOW_END set, a step held that is told to end records so and takes until that file
# appears to end, as a suite may take a while to end its tests. With $STAND_IN_OWN_GROUP set too,
# that child runs in a process group of its own, which the step, told to end, tells to end and does
# not wait for, as CTest does with its tests. With $STAND_IN_STOPPED set, a step held also has a
# stopped child (as a test's frozen server is), which records whether SIGTERM ended it.
command="$*"
IFS=';' read -r -a holds <<<"${STAND_IN_HOLD:-}"
for pattern in "${holds[@]}"; do
  if [[ "$command" != *$pattern* ]]; then continue; fi
  if [[ -n "${STAND_IN_OWN_GROUP:-}" ]]; then set -m; fi
  (
    end() {
      if [[ -n "${STAND_IN_SLOW_END:-}" ]]; then
        echo "ending $pattern" >>"$STAND_IN_PROGRESS"
        while [[ ! -e "$STAND_IN_RELEASE" ]]; do sleep 0.1; done
      fi
      kill "$grandchild" 2>/dev/null  # the group's SIGTERM may have ended it first
    }
    trap end TERM
    sleep 3600 &
    grandchild=$!
    wait
  ) &
  child=$!
  if [[ -n "${STAND_IN_STOPPED:-}" ]]; then
    # In a session of its own, as the programs a test starts are: the end of the step leaves no
    # orphaned process group whose SIGHUP and SIGCONT would wake it.
    # shellcheck disable=SC2016  # expanded by the child's shell
    setsid bash -c 'trap "echo \"stopped child ended by SIGTERM\" >>\"\$STAND_IN_PROGRESS\"; exit 143" TERM; kill -STOP $$' &
    stopped=$!
    state=""
    while [[ "$state" != T ]]; do
      read -r state 2>/dev/null <"/proc/$stopped/stat" || break
      state=${state##*) }
      state=${state%% *}
    done
  fi
  if [[ -n "${STAND_IN_OWN_GROUP:-}" ]]; then
    set +m
    trap 'kill -TERM -- "-$child"; exit 143' TERM
  fi
  if [[ -n "${PULSE_SERVER:-}" ]]; then
    echo "pulse $(cat "$XDG_RUNTIME_DIR/pulse/pid")" >>"$STAND_IN_PROGRESS"
    echo "display $DISPLAY" >>"$STAND_IN_PROGRESS"
  fi
  echo "holding $pattern" >>"$STAND_IN_PROGRESS"
  while [[ ! -e "$STAND_IN_RELEASE" ]]; do sleep 0.1; done
  kill "$child"
  wait "$child"
done
echo "ran $command" >>"$STAND_IN_PROGRESS"
if [[ -n "${STAND_IN_FAIL:-}" && "$command" == *$STAND_IN_FAIL* ]]; then
  echo "[stand-in] $command failed"
  exit 1
fi
