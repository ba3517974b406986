#!/usr/bin/env bash
# vovuza-render beside sox on one 10-minute stereo 48 kHz 24-bit file: wall time
# of a render at default settings, of one with --target-lufs -16, of one render
# with Output at the setting that target arrives at (the same work in one pass;
# the target's file is 1 dB lower, its true-peak ceiling's headroom), the same
# two with a chain of the sox chain's kind set on the plug-in (HPF, an EQ band,
# the compressor), and of a sox chain of the same kind of work (filters and a
# compressor), each run in turn in every repetition so that they share the
# machine's load; medians. Not part of the test run (it takes a few minutes).
#
#   bench/render-vs-sox.sh [BUILD_DIR] [REPETITIONS]
#
# The file is made once with sox's synthesiser (pink noise and a 110 Hz tone,
# peaks near -10 dBFS) and kept in the scratch folder (VOVUZA_BENCH_DIR, else
# a folder under TMPDIR) for later runs.
set -euo pipefail

build=${1:-build}
reps=${2:-5}
render="$build/vovuza-render"

if ! command -v sox > /dev/null; then
    echo "render-vs-sox: sox is not installed; skipped"
    exit 0
fi
if [ ! -x "$render" ]; then
    echo "render-vs-sox: no $render (cmake --build $build --target vovuza-render Vovuza_VST3)" >&2
    exit 1
fi

dir=${VOVUZA_BENCH_DIR:-${TMPDIR:-/tmp}/vovuza-render-vs-sox}
mkdir -p "$dir"
input="$dir/ten-minutes.wav"
if [ ! -f "$input" ]; then
    sox -n -r 48000 -b 24 -c 2 "$input" synth 600 pinknoise synth 600 sine mix 110 vol 0.3
fi

# The sox chain: a 30 Hz high-pass, +3 dB at 100 Hz, a compressor.
sox_chain=(highpass 30 equalizer 100 1q 3 compand 0.01,0.1 6:-20,-10 0 -90 0.01)

seconds() {   # wall-clock seconds of a command, started with no writes of an earlier one pending
    local start end
    sync
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The plug-in's chain of the same kind.
chain=(--set hpf=30 --set lf_gain=3 --set comp_on=1 --set comp_thresh=-20)

# The Output setting a target arrives at, from its report ("output 2.68 dB").
arrival() {
    local found
    found=$("$render" --quiet "$@" --target-lufs -16 "$input" "$dir/out-16.wav" | sed -n 's/^Target .*: output \([-+0-9.]*\) dB.*/\1/p')
    if [ -z "$found" ]; then
        echo "render-vs-sox: the target's report gave no Output setting" >&2
        exit 1
    fi
    echo "$found"
}
found=$(arrival)
found_chain=$(arrival "${chain[@]}")

for name in defaults target once chain-target chain-once sox; do : > "$dir/$name.txt"; done
for ((i = 1; i <= reps; i++)); do
    seconds "$render" --quiet "$input" "$dir/out.wav" >> "$dir/defaults.txt"
    seconds "$render" --quiet --target-lufs -16 "$input" "$dir/out-16.wav" >> "$dir/target.txt"
    seconds "$render" --quiet --set "output=$found" "$input" "$dir/out-once.wav" >> "$dir/once.txt"
    seconds "$render" --quiet "${chain[@]}" --target-lufs -16 "$input" "$dir/out-16.wav" >> "$dir/chain-target.txt"
    seconds "$render" --quiet "${chain[@]}" --set "output=$found_chain" "$input" "$dir/out-once.wav" >> "$dir/chain-once.txt"
    seconds sox "$input" "$dir/out-sox.wav" "${sox_chain[@]}" >> "$dir/sox.txt"
done
rm -f "$dir/out.wav" "$dir/out-16.wav" "$dir/out-once.wav" "$dir/out-sox.wav"

audio=600
report() {   # name, file of times
    local m
    m=$(median < "$2")
    printf '%-34s median %6.2f s  %4.0fx real time  (%s)\n' "$1" "$m" "$(ratio "$audio" "$m")" \
        "$(tr '\n' ' ' < "$2" | xargs printf '%.2f ')"
}
echo "10-minute stereo 48 kHz 24-bit WAV, $reps repetitions, wall time (load average $(cut -d' ' -f1-3 /proc/loadavg))"
report "vovuza-render (defaults)" "$dir/defaults.txt"
report "vovuza-render --target-lufs -16" "$dir/target.txt"
report "vovuza-render --set output=$found" "$dir/once.txt"
report "chain --target-lufs -16" "$dir/chain-target.txt"
report "chain --set output=$found_chain" "$dir/chain-once.txt"
report "sox (the chain below)" "$dir/sox.txt"
echo "sox chain: sox IN OUT ${sox_chain[*]}"
echo "the plug-in's chain: ${chain[*]}"
d=$(median < "$dir/defaults.txt"); t=$(median < "$dir/target.txt"); o=$(median < "$dir/once.txt")
ct=$(median < "$dir/chain-target.txt"); co=$(median < "$dir/chain-once.txt"); s=$(median < "$dir/sox.txt")
echo "defaults / sox: $(ratio "$d" "$s")   target / defaults: $(ratio "$t" "$d")   target / one pass at its setting: $(ratio "$t" "$o")"
echo "with the chain, target / one pass at its setting: $(ratio "$ct" "$co")"
