# Sourced by the tests of the scripts, which run the script under test (pid $script) in a session of
# its own: what it leaves is found by session id. Needs process_runs and end_processes
# (scripts/test_services.sh).

failures=0
# Names and counts a failure of the case under way ($case_name).
fail() {
  echo "FAILED $case_name: $*"
  failures=$((failures + 1))
}

# The processes that still run (a zombie has ended) in a session, or with -pgid in a process group.
processes_of() {
  local stat fields field=3
  if [[ "$1" == -* ]]; then field=2; fi
  for stat in /proc/[0-9]*/stat; do
    read -r stat 2>/dev/null <"$stat" || continue
    read -r -a fields <<<"${stat##*) }"  # state, parent, process group, session, ...
    if [[ "${fields[$field]}" == "${1#-}" && "${fields[0]}" != Z ]]; then echo "${stat%% *}"; fi
  done
}

# Waits, while the script runs, until the state named holds. Once the script has ended, the state
# is asked once more: it may have come as the script ended.
await() {
  for _ in $(seq 1200); do
    if "$@"; then return 0; fi
    if ! process_runs "$script"; then
      "$@"
      return
    fi
    sleep 0.1
  done
  return 1
}

ended() { ! process_runs "$script"; }

# Waits for the script to end (a run that does not end fails at the limit), then checks its exit
# code and that nothing of its session still runs (and ends what does).
check_ended() {
  local expected_rc=$1 rc pid left
  if ! await ended; then
    fail "still runs long after it was told to end"
    for pid in $(processes_of "$script"); do kill -KILL "$pid"; done
  fi
  wait "$script"
  rc=$?
  if [[ "$rc" != "$expected_rc" ]]; then fail "ended with $rc, not $expected_rc"; fi
  left=$(processes_of "$script")
  if [[ -n "$left" ]]; then
    fail "left running: $(for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline"; echo; done)"
    end_processes $left
  fi
}
