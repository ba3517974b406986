#!/usr/bin/env bash
# Runs session_test.lua in Ardour 7's headless Lua interpreter with the given bundle,
# VST3 or LV2: builds, bounces and saves the session in one process, reopens it in
# another. Everything Ardour writes (configuration, plug-in cache, session) stays in
# a temporary folder, and Ardour sees no other copy of the plug-in.
# Usage: run_session_test.sh path/to/Vovuza.vst3|path/to/Vovuza.lv2
set -euo pipefail
bundle="${1%/}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
case "$bundle" in
  *.vst3) format=vst3 ;;
  *.lv2) format=lv2 ;;
  *) echo "usage: run_session_test.sh path/to/Vovuza.vst3|path/to/Vovuza.lv2" >&2; exit 2 ;;
esac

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
export VST3_PATH="$work/vst3" LV2_PATH="$work/lv2"
unset DISPLAY   # headless: nothing here may need a window
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7/scripts" "$VST3_PATH" "$LV2_PATH"
cp "$here/test_noise.lua" "$here/test_tone.lua" "$here/test_capture.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

if [ "$format" = vst3 ]; then
  cp -R "$bundle" "$VST3_PATH/"
  # Ardour's headless interpreter only loads VST3 plug-ins already in its cache: index
  # the bundle with Ardour's own scanner first. A cache entry counts only if it is
  # newer than the bundle, compared to the second, so the copy is dated a minute back.
  find "$VST3_PATH" -exec touch -d '1 minute ago' {} +
  LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" --force --quiet "$VST3_PATH/$(basename "$bundle")"
else
  # Ardour finds LV2 plug-ins through lilv when it starts, on LV2_PATH alone.
  cp -R "$bundle" "$LV2_PATH/"
fi

for phase in create reopen; do
  timeout 120 "$lua" "$here/session_test.lua" "$work/session" "$phase" "$format" </dev/null
done
