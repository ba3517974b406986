#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite, then
# fuzzes the state readers for about a minute (tools/fuzz.sh) and runs the suite
# under the sanitizers (tools/sanitize.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOVUZA_BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"

# The editor tests that open windows need an X display.
source "$root/tools/virtual-display.sh"
ensure_display
# A test that hangs fails after 10 minutes (15 under the sanitizers) instead
# of holding the run up.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)"
bash "$root/tools/fuzz.sh"
bash "$root/tools/sanitize.sh"
