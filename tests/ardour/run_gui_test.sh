#!/usr/bin/env bash
# The plug-in's editor in Ardour 7's GUI, VST3 and LV2 side by side: EXPAND and
# MINIMIZE must change each plug-in window to the view's size. Ardour runs on a
# private X display and a private JACK server with the dummy driver (the GUI offers
# no Dummy backend), with its configuration, caches and session in a temporary
# folder. The windows are opened through the session's saved window state.
# Screenshots land in OUTPUT_DIR. Exits 77 (skipped) when a needed program is missing.
# A check run by hand, not by the test suite (on a loaded machine Ardour sometimes
# fails to make or open the session).
# Usage: run_gui_test.sh path/to/Vovuza.vst3 path/to/Vovuza.lv2 OUTPUT_DIR
set -euo pipefail
vst3="${1%/}" lv2="${2%/}" out="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

for program in ardour ardour7-lua jackd xdotool xwininfo import Xvfb; do
  command -v "$program" >/dev/null || { echo "$program is not installed: skipped" >&2; exit 77; }
done
scanner=""
for dir in /usr/lib/ardour7 /usr/lib/*/ardour7; do
  [ -x "$dir/ardour-vst3-scanner" ] && scanner="$dir/ardour-vst3-scanner" && break
done
[ -n "$scanner" ] || { echo "ardour-vst3-scanner is not installed: skipped" >&2; exit 77; }

work="$(mktemp -d)"
pids=()
# Ardour first, then JACK: a JACK server stopped under a connected client stays
# behind, and JACK runs only a few servers at once.
running() { local state; state="$(ps -o stat= -p "$1" 2>/dev/null)"; [ -n "$state" ] && [ "${state:0:1}" != Z ]; }
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do running "$1" || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
}
cleanup() { for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export VST3_PATH="$work/vst3" LV2_PATH="$work/lv2"
export JACK_DEFAULT_SERVER="vovuza-gui-$$" JACK_NO_AUDIO_RESERVATION=1 ARDOUR_TRY_AUTOSTART_ENGINE=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7" "$VST3_PATH" "$LV2_PATH" "$out"
touch "$XDG_CONFIG_HOME/ardour7/.a7"   # been here before: no first-run wizard
cp -R "$vst3" "$VST3_PATH/"
cp -R "$lv2" "$LV2_PATH/"
find "$VST3_PATH" -exec touch -d '1 minute ago' {} +
LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" --force --quiet "$VST3_PATH/$(basename "$vst3")"

jackd --no-realtime -d dummy -r 48000 -p 1024 >"$work/jack.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || { echo "the JACK server did not start" >&2; tail "$work/jack.log" >&2; exit 1; }

# The session, with both editor windows marked open.
windows="$(DISPLAY= timeout 60 ardour7-lua "$here/gui_session.lua" "$work/session" </dev/null 2>&1 | sed -n 's/^WINDOW //p' || true)"
[ "$(echo "$windows" | wc -l)" = 2 ] || { echo "the session was not made" >&2; exit 1; }
# Side by side, so that no click lands on the other window.
state="$(echo "$windows" | while read -r format name; do
  x=$([ "$format" = VST3 ] && echo 0 || echo 640)
  printf '<Window name="%s" visible="1" x-off="%d" y-off="0" custom-ui="yes"/>' "$name" "$x"
done)"
sed -i "s#^</Session>#<Extra><UI>$state</UI></Extra></Session>#" "$work/session/vovuza.ardour"

unset DISPLAY
source "$root/tools/virtual-display.sh"
ensure_display
# ensure_display's own exit trap stops the display it started; this one stops it too.
[ -z "${virtual_display_pid:-}" ] || pids+=("$virtual_display_pid")
trap cleanup EXIT
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped" >&2; exit 77; }
ardour -n -a "$work/session/vovuza.ardour" >"$work/ardour.log" 2>&1 &
pids+=($!)

window_named() { xwininfo -root -tree | grep -F "\"$1" | head -n 1 | awk '{print $1}'; }
wait_for_window() {
  for _ in $(seq 120); do id="$(window_named "$1")"; [ -n "$id" ] && { echo "$id"; return 0; }; sleep 0.5; done
  return 1
}
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w " " h}'; }

# Ardour asks for the audio system once: choose JACK (second in the list) and connect.
setup="$(wait_for_window "Audio/MIDI Setup")" || { echo "Ardour did not start" >&2; tail "$work/ardour.log" >&2; exit 1; }
xdotool mousemove --window "$setup" 287 50 click 1; sleep 1
xdotool mousemove --window "$setup" 239 72 click 1; sleep 2
xdotool mousemove --window "$setup" 565 351 click 1

# In a window: the plug-in's view under Ardour's toolbar, compact at scale 1 (260 x 764
# logical), expanded 560 x 752. EXPAND sits at (130, 665) of the compact view, MINIMIZE
# at (302, 731) of the expanded one.
failed=0
for format in VST3 LV2; do
  window="$(wait_for_window "$format: Vovuza")" || true
  [ -n "$window" ] || window="$(xwininfo -root -tree | grep -F "Vovuza" | grep -F "[$format]" | head -n 1 | awk '{print $1}')"
  [ -n "$window" ] || { echo "$format: no plug-in window" >&2; failed=1; continue; }
  sleep 2
  read -r w0 h0 <<<"$(size_of "$window")"
  toolbar=$((h0 - 764))
  import -window "$window" "$out/ardour_${format}_compact.png"
  xdotool mousemove --window "$window" 130 $((toolbar + 665)) click 1; sleep 3
  read -r w1 h1 <<<"$(size_of "$window")"
  import -window "$window" "$out/ardour_${format}_expanded.png"
  xdotool mousemove --window "$window" 302 $((toolbar + 731)) click 1; sleep 3
  read -r w2 h2 <<<"$(size_of "$window")"
  import -window "$window" "$out/ardour_${format}_minimized.png"
  echo "$format: compact ${w0}x${h0}, expanded ${w1}x${h1}, minimized ${w2}x${h2} (toolbar $toolbar px)"
  if [ "$w1" -lt 560 ] || [ "$h1" -lt $((toolbar + 752)) ]; then echo "$format: EXPAND left the window smaller than the view" >&2; failed=1; fi
  if [ "$w2" -ne "$w0" ] || [ "$h2" -ne "$h0" ]; then echo "$format: MINIMIZE did not give the compact window back" >&2; failed=1; fi
done
exit $failed
