#!/usr/bin/env bash
# Runs session_test.lua in Ardour 7's headless Lua interpreter with the given bundle:
# builds, bounces and saves the session in one process, reopens it in another.
# Everything Ardour writes (configuration, plug-in cache, session) stays in a
# temporary folder. Usage: run_session_test.sh path/to/Vovuza.vst3
set -euo pipefail
bundle="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

lua="$(command -v ardour7-lua || true)"
scanner=""
for dir in /usr/lib/ardour7 /usr/lib/*/ardour7; do
  [ -x "$dir/ardour-vst3-scanner" ] && scanner="$dir/ardour-vst3-scanner" && break
done
if [ -z "$lua" ] || [ -z "$scanner" ]; then
  echo "Ardour 7 (ardour7-lua, ardour-vst3-scanner) is not installed: run tools/setup.sh" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export VST3_PATH="$work/vst3"
unset DISPLAY   # headless: nothing here may need a window
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7/scripts" "$VST3_PATH"
cp -R "$bundle" "$VST3_PATH/"
cp "$here/test_noise.lua" "$here/test_tone.lua" "$here/test_capture.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# Ardour's headless interpreter only loads plug-ins already in its cache: index the
# bundle with Ardour's own scanner first. A cache entry counts only if it is newer
# than the bundle, compared to the second, so the copy is dated a minute back.
find "$VST3_PATH" -exec touch -d '1 minute ago' {} +
LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" --force --quiet "$VST3_PATH/$(basename "$bundle")"

for phase in create reopen; do
  timeout 120 "$lua" "$here/session_test.lua" "$work/session" "$phase" </dev/null
done
