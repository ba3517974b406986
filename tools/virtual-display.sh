# Sourced by the scripts that run the tests: ensure_display gives the editor
# tests that open windows an X display. Without one it starts a private virtual
# display for the rest of the calling script and exports DISPLAY; the display
# stops when the script exits. It never resets: by default an X server resets
# whenever its last client disconnects and drops a client that connects at that
# moment, which kills a test process with SIGPIPE when ctest starts one test just
# as another ends.

ensure_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
  virtual_display_pid=$!
  trap 'kill "$virtual_display_pid" 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then
    export DISPLAY=":$(head -n 1 "$display_file")"
  else
    echo "no virtual display started; the window tests will be skipped" >&2
  fi
  rm -f "$display_file"
}
