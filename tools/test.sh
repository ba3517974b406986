#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite, then
# fuzzes the state readers for about a minute (tools/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOVUZA_BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"

# The editor tests that open windows need an X display: without one, run a
# private virtual display for the duration of the tests.
if [ -z "${DISPLAY:-}" ]; then
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$display_file"' EXIT
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then
    export DISPLAY=":$(head -n 1 "$display_file")"
  else
    echo "test: no virtual display started; the window tests will be skipped" >&2
  fi
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
bash "$root/tools/fuzz.sh"
