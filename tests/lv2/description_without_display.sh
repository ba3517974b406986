#!/usr/bin/env bash
# The build writes the LV2 bundle's description with vovuza_lv2_description, which
# loads the factory presets in the plug-in's processor: it must work on a machine
# without a display, as build servers are. Runs it with no display into an empty
# folder and compares what it writes with the built bundle's description.
# Usage: description_without_display.sh GENERATOR BUNDLE MINOR MICRO
set -euo pipefail
generator="$1" bundle="$2" minor="$3" micro="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work"
env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY "$generator" "$work/Vovuza.lv2" "$minor" "$micro"
for ttl in manifest.ttl dsp.ttl ui.ttl presets.ttl; do
  cmp "$bundle/$ttl" "$work/Vovuza.lv2/$ttl" || { echo "$ttl differs from the one the build wrote" >&2; exit 1; }
done
echo "the description written without a display is the built one"
