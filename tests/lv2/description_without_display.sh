#!/usr/bin/env bash
# The build writes the LV2 bundle's description by running the plug-in in the
# framework's helper program: it must work on a machine without a display, as
# build servers are. Runs the helper on a copy of the built bundle with no
# display and compares the description it writes with the built one.
# Usage: description_without_display.sh HELPER BUNDLE TIDY_SCRIPT
set -euo pipefail
helper="$1" bundle="$2" tidy="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$bundle" "$work/"
copy="$work/$(basename "$bundle")"
rm "$copy"/*.ttl
export HOME="$work"
env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY "$helper" "$copy"/*.so
cmake -D "TTL=$copy/dsp.ttl" -P "$tidy"
for ttl in manifest.ttl dsp.ttl ui.ttl; do
  cmp "$bundle/$ttl" "$copy/$ttl" || { echo "$ttl differs from the one the build wrote" >&2; exit 1; }
done
echo "the description written without a display is the built one"
