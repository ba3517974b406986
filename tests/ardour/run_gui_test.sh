#!/usr/bin/env bash
# The plug-in's editor in Ardour 7's GUI, VST3 and LV2 side by side: EXPAND and
# MINIMIZE must change each plug-in window to the view's size. Ardour runs on a
# private X display with the Dummy audio backend, which a prepared configuration
# shows and starts without the Audio/MIDI Setup dialog; its configuration, caches
# and session live in a temporary folder. The windows are opened through the
# session's saved window state. Screenshots land in OUTPUT_DIR.
# Every step waits for what it needs (a window, a size that settles, a click's
# effect) instead of a fixed pause, so that a loaded machine only makes it slower.
# Making the session and running Ardour are each tried once more when they do not
# get as far as a measurement; each retry is reported. A size that is measured and
# wrong fails at once. Exits 77 (skipped) when a needed program is missing.
# Usage: run_gui_test.sh path/to/Vovuza.vst3 path/to/Vovuza.lv2 OUTPUT_DIR
set -euo pipefail
vst3="${1%/}" lv2="${2%/}" out="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

for program in ardour ardour7-lua xdotool xwininfo import Xvfb; do
  command -v "$program" >/dev/null || { echo "$program is not installed: skipped" >&2; exit 77; }
done
scanner=""
for dir in /usr/lib/ardour7 /usr/lib/*/ardour7; do
  [ -x "$dir/ardour-vst3-scanner" ] && scanner="$dir/ardour-vst3-scanner" && break
done
[ -n "$scanner" ] || { echo "ardour-vst3-scanner is not installed: skipped" >&2; exit 77; }

work="$(mktemp -d)"
pids=()
running() { local state; state="$(ps -o stat= -p "$1" 2>/dev/null)"; [ -n "$state" ] && [ "${state:0:1}" != Z ]; }
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do running "$1" || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
}
cleanup() { for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done; rm -rf "$work"; }
trap cleanup EXIT
# until_true SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds or time is up.
until_true() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.2; done
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export VST3_PATH="$work/vst3" LV2_PATH="$work/lv2"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7" "$VST3_PATH" "$LV2_PATH" "$out"
# Been here before (no first-run wizard, no memory warning); the Dummy backend shown
# (Debian's build hides it) and remembered as the running engine, so that Ardour
# starts it for an existing session without asking.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
echo '<instant><no-memory-warning/></instant>' >"$XDG_CONFIG_HOME/ardour7/instant.xml"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="Silence"
               output-device="Silence" sample-rate="48000" buffer-size="1024" n-periods="0"
               input-latency="0" output-latency="0" active="1" use-buffered-io="0" midi-option="No MIDI I/O"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
cp -R "$vst3" "$VST3_PATH/"
cp -R "$lv2" "$LV2_PATH/"
find "$VST3_PATH" -exec touch -d '1 minute ago' {} +
LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" --force --quiet "$VST3_PATH/$(basename "$vst3")"

# The session, with both editor windows marked open, side by side so that no click
# lands on the other window.
make_session() {
  rm -rf "$work/session"
  DISPLAY= timeout 45 ardour7-lua "$here/gui_session.lua" "$work/session" </dev/null >"$work/lua.log" 2>&1 || true
  windows="$(sed -n 's/^WINDOW //p' "$work/lua.log")"
  [ "$(echo "$windows" | wc -l)" = 2 ] && [ -f "$work/session/vovuza.ardour" ]
}
if ! make_session; then
  echo "retry: ardour7-lua did not make the session:" >&2; tail -n 5 "$work/lua.log" >&2
  make_session || { echo "ardour7-lua did not make the session twice" >&2; tail -n 20 "$work/lua.log" >&2; exit 1; }
fi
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

window_of() {
  local id
  id="$(xwininfo -root -tree | grep -F "\"$1: Vovuza" | head -n 1 | awk '{print $1}')"
  [ -n "$id" ] || id="$(xwininfo -root -tree | grep -F "Vovuza" | grep -F "[$1]" | head -n 1 | awk '{print $1}')"
  [ -n "$id" ] && xwininfo -id "$id" | grep -q "IsViewable" && echo "$id"
}
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
# A window's size once it has stayed the same for a second.
settled_size() {
  local last="" now same=0
  for _ in $(seq 100); do
    now="$(size_of "$1")"
    if [ "$now" = "$last" ]; then same=$((same + 1)); [ $same -ge 5 ] && { echo "$now"; return 0; }; else same=0; fi
    last="$now"; sleep 0.2
  done
  echo "$now"
}
size_differs() { [ "$(size_of "$1")" != "$2" ]; }
# click_until_resized WINDOW X Y: clicks (again, up to three times, when a click
# shows no effect within five seconds) until the window leaves its size; prints
# the new size once it settles.
click_until_resized() {
  local before; before="$(size_of "$1")"
  for _ in 1 2 3; do
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.3 click 1
    if until_true 5 size_differs "$1" "$before"; then settled_size "$1"; return 0; fi
    echo "retry: a click at ($2, $3) did not resize the window from $before" >&2
  done
  echo "$before"
}

# In a window: the plug-in's view under Ardour's toolbar, compact at scale 1 (260 x 764
# logical), expanded 560 x 752. EXPAND sits at (130, 665) of the compact view, MINIMIZE
# at (302, 731) of the expanded one. Ardour's toolbar sets the compact width.
# The VST3 window keeps the compact height when the view expands: Ardour 7 resizes the
# top-level window of a resizable VST3 view on the view's request but keeps the widget's
# size request at the view's first size (gtk2_ardour/vst3_x11_plugin_ui.cc,
# VST3X11PluginUI::view_realized and resize_callback), so GTK does not let the window
# get shorter than the compact view; the view gets the 12 px more as a host-imposed size.
# Returns 0 when both windows follow, 1 when a measured size is wrong, 2 when Ardour
# did not get as far as showing both windows.
check_windows() {
  local format window toolbar w0 h0 w1 h1 size0 size1 size2 verdict=0
  for format in VST3 LV2; do
    window="$(until_true 60 window_of "$format" >/dev/null && window_of "$format")" || true
    if [ -z "$window" ]; then
      echo "$format: no plug-in window" >&2
      running "$ardour" || echo "Ardour has stopped" >&2
      tail -n 5 "$work/ardour.log" >&2
      return 2
    fi
    size0="$(settled_size "$window")"; w0="${size0%x*}" h0="${size0#*x}"
    toolbar=$((h0 - 764))
    import -window "$window" "$out/ardour_${format}_compact.png"
    size1="$(click_until_resized "$window" 130 $((toolbar + 665)))"; w1="${size1%x*}" h1="${size1#*x}"
    import -window "$window" "$out/ardour_${format}_expanded.png"
    size2="$(click_until_resized "$window" 302 $((toolbar + 731)))"
    import -window "$window" "$out/ardour_${format}_minimized.png"
    echo "$format: compact $size0, expanded $size1, minimized $size2 (toolbar $toolbar px)"
    if [ "$w1" -ne 560 ] || { [ "$h1" -ne $((toolbar + 752)) ] && { [ "$format" = LV2 ] || [ "$h1" -ne "$h0" ]; }; }; then
      echo "$format: EXPAND did not give the window the expanded view's size" >&2; verdict=1
    fi
    if [ "$size2" != "$size0" ]; then echo "$format: MINIMIZE did not give the compact window back" >&2; verdict=1; fi
  done
  return $verdict
}

for attempt in 1 2; do
  ardour -n -a "$work/session/vovuza.ardour" >"$work/ardour.log" 2>&1 &
  ardour=$!
  pids+=("$ardour")
  verdict=0; check_windows || verdict=$?
  stop "$ardour"
  [ $verdict = 2 ] && [ $attempt = 1 ] && { echo "retry: Ardour again" >&2; continue; }
  exit $verdict
done
