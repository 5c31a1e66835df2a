# Sourced by the test script: starts Xvfb and a private PulseAudio daemon with a null sink,
# exports DISPLAY, XDG_RUNTIME_DIR and PULSE_SERVER for the tests, and stops both by pid.
# start_test_services fails, saying which, when a service does not come up.

start_test_services() {
  TEST_RUNTIME_DIR=$(mktemp -d /tmp/brilvane-test-XXXXXX)
  chmod 700 "$TEST_RUNTIME_DIR"
  export XDG_RUNTIME_DIR=$TEST_RUNTIME_DIR

  # Xvfb picks a display no other server holds and writes its number once it accepts clients: the
  # tests never reach a display someone else's server answers on.
  local display_file="$TEST_RUNTIME_DIR/xvfb.display"
  # -noreset: a reset when the last client leaves would refuse the next test's connection.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
    3>"$display_file" >"$TEST_RUNTIME_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local display_number=""
  for _ in $(seq 100); do
    # read succeeds only on a whole line: the number is complete.
    read -r display_number <"$display_file" 2>/dev/null && break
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

stop_test_services() {
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  local pulse_pid
  pulse_pid=$(cat "$TEST_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$TEST_RUNTIME_DIR"
}
