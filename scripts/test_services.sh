# Sourced by the test script: starts Xvfb and a private PulseAudio daemon with a null sink,
# exports DISPLAY, XDG_RUNTIME_DIR and PULSE_SERVER for the tests, and stops both by pid.
# start_test_services fails, saying which, when a service does not come up; check_test_services
# when one is no longer the one started here.

# The runtime folder and the X server's pid that stop_test_services removes and ends are only ever
# what start_test_services made and started in this shell, never what the caller's environment
# gives under these names.
unset TEST_RUNTIME_DIR XVFB_PID

start_test_services() {
  TEST_RUNTIME_DIR=$(mktemp -d /tmp/brilvane-test-XXXXXX)
  chmod 700 "$TEST_RUNTIME_DIR"
  export XDG_RUNTIME_DIR=$TEST_RUNTIME_DIR

  # Xvfb picks a display no other server holds and writes its number once it accepts clients: the
  # tests never reach a display someone else's server answers on.
  local display_file="$TEST_RUNTIME_DIR/xvfb.display"
  # -noreset: a reset when the last client leaves would refuse the next test's connection. The
  # server runs in a process group of its own: Ctrl+C to the caller's group leaves it to the
  # caller, which ends what uses it before it.
  local job_control=${-//[^m]/}
  set -m
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
    3>"$display_file" >"$TEST_RUNTIME_DIR/xvfb.log" 2>&1 </dev/null &
  XVFB_PID=$!
  disown "$XVFB_PID"  # stopped by its pid, never waited for as a job
  if [[ -z "$job_control" ]]; then set +m; fi
  local display_number=""
  for _ in $(seq 100); do
    # read succeeds only on a whole line: the number is complete.
    read -r display_number 2>/dev/null <"$display_file" && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if ! [[ "$display_number" =~ ^[0-9]+$ ]] || ! kill -0 "$XVFB_PID" 2>/dev/null ||
    ! DISPLAY=":$display_number" xset q >/dev/null 2>&1; then
    echo "[test] Xvfb did not start:" >&2
    cat "$TEST_RUNTIME_DIR/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$display_number"

  export BRILVANE_TEST_SINK=brilvane_test_sink
  pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit \
    -L module-native-protocol-unix \
    -L "module-null-sink sink_name=$BRILVANE_TEST_SINK sink_properties=device.description=Brilvane_Test_Sink" \
    >"$TEST_RUNTIME_DIR/pulse.log" 2>&1 || true
  export PULSE_SERVER="unix:$TEST_RUNTIME_DIR/pulse/native"
  local ready=""
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && ready=1 && break
    sleep 0.1
  done
  if [ -z "$ready" ] || ! pactl set-default-sink "$BRILVANE_TEST_SINK" ||
    ! pactl set-default-source "$BRILVANE_TEST_SINK.monitor"; then
    echo "[test] the PulseAudio test server did not start:" >&2
    cat "$TEST_RUNTIME_DIR/pulse.log" >&2
    return 1
  fi
}

# The PulseAudio daemon's pid, from the file it writes in the runtime folder (none before the
# folder is made).
test_pulse_pid() {
  local pid=""
  if [[ -n "${TEST_RUNTIME_DIR:-}" ]]; then read -r pid 2>/dev/null <"$TEST_RUNTIME_DIR/pulse/pid" || true; fi
  echo "$pid"
}

# Whether the process holds a socket bound to the X display's name: no other server can answer
# on that display while it does.
holds_x_display() {
  local pid=$1 number=$2 inode path fd
  while read -r _ _ _ _ _ _ inode path; do
    if [[ "$path" != "@/tmp/.X11-unix/X$number" && "$path" != "/tmp/.X11-unix/X$number" ]]; then continue; fi
    for fd in "/proc/$pid/fd/"*; do
      if [[ "$(readlink "$fd" 2>/dev/null)" == "socket:[$inode]" ]]; then return 0; fi
    done
  done </proc/net/unix
  return 1
}

# Fails, saying which, when the X server or the sound server started above has gone: a suite meets
# only the services of its own run, never a server another program started on the display number
# that was ours.
check_test_services() {
  if ! process_runs "${XVFB_PID:-}" || ! holds_x_display "$XVFB_PID" "${DISPLAY#:}" || ! xset q >/dev/null 2>&1; then
    echo "[test] the test X server (Xvfb, pid ${XVFB_PID:-none}) no longer answers on $DISPLAY" >&2
    return 1
  fi
  local pulse_pid
  pulse_pid=$(test_pulse_pid)
  if ! process_runs "$pulse_pid" || ! pactl info >/dev/null 2>&1; then
    echo "[test] the test sound server (PulseAudio, pid ${pulse_pid:-none}) no longer answers on $PULSE_SERVER" >&2
    return 1
  fi
}

# Stops what start_test_services started and removes its folder, once: a later call ends no process
# that has since been given one of their pids.
stop_test_services() {
  end_processes "${XVFB_PID:-}" "$(test_pulse_pid)"
  if [[ -n "${TEST_RUNTIME_DIR:-}" ]]; then rm -rf "$TEST_RUNTIME_DIR"; fi
  unset TEST_RUNTIME_DIR XVFB_PID
}

# Whether a process runs: a pid, or a process group as -pgid. A zombie has ended (nothing may reap
# an orphan in a container). Each answer is an explicit status: in a trap, a bare return would give
# the status from before the trap.
process_runs() {
  local stat fields
  if [[ "${1:-}" != -* ]]; then
    [[ -n "${1:-}" ]] && read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    read -r -a fields <<<"${stat##*) }"
    if [[ "${fields[0]}" == Z ]]; then return 1; fi
    return 0
  fi
  for stat in /proc/[0-9]*/stat; do
    read -r stat 2>/dev/null <"$stat" || continue
    read -r -a fields <<<"${stat##*) }"  # state, parent, process group, ...
    if [[ "${fields[2]}" == "${1#-}" && "${fields[0]}" != Z ]]; then return 0; fi
  done
  return 1
}

# Ends processes (pids, or process groups as -pgid) and returns once they have: SIGTERM, and
# SIGKILL to what still runs after 10 s.
end_processes() {
  local target signal
  for signal in TERM KILL; do
    for target in "$@"; do
      if [[ -z "$target" ]]; then continue; fi
      kill -s "$signal" -- "$target" 2>/dev/null || true
      # A stopped process (a test's frozen server) acts on SIGTERM only once it runs again.
      if [[ "$signal" == TERM ]]; then kill -s CONT -- "$target" 2>/dev/null || true; fi
    done
    for _ in $(seq 100); do
      local running=""
      for target in "$@"; do
        if process_runs "$target"; then running=1 && break; fi
      done
      if [[ -z "$running" ]]; then return 0; fi
      sleep 0.1
    done
  done
}
