#!/usr/bin/env bash
# Builds the fuzz targets of the readers of saved files (host blob, preset file,
# settings file) and of the renderer's texts (--set values, --automate files)
# with clang, AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer in their
# own build tree, and runs each for VOVUZA_FUZZ_SECONDS (60), all at once, or
# VOVUZA_FUZZ_JOBS of them at a time (a long campaign gives each a core), or
# only the ones VOVUZA_FUZZ_TARGETS names. Any finding (crash, sanitizer report,
# broken property, time-out, runaway allocation) fails the run; the input that caused it is kept in
# <build>/fuzz/<target>/, and each target's figures are printed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOVUZA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${VOVUZA_FUZZ_SECONDS:-60}"
all_targets=(FuzzStateBlob FuzzPresetFile FuzzSettingsFile FuzzSetAssignment FuzzAutomationCsv)
# VOVUZA_FUZZ_TARGETS="FuzzStateBlob FuzzPresetFile" runs those alone.
read -r -a targets <<<"${VOVUZA_FUZZ_TARGETS:-${all_targets[*]}}"
for t in "${targets[@]}"; do
  if [[ " ${all_targets[*]} " != *" $t "* ]]; then
    echo "fuzz: no target $t (the targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

source "$root/tools/clang-tree.sh"
configure_clang_tree "$build" -DVOVUZA_FUZZ=ON -DVOVUZA_TESTS=OFF -DVOVUZA_BENCH=OFF
start=$SECONDS
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
echo "fuzz: build took $((SECONDS - start)) s"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

jobs="${VOVUZA_FUZZ_JOBS:-${#targets[@]}}"

run_target() {
  local t="$1" out="$build/fuzz/$1" seeds="$root/tests/fuzz/corpus/$1"
  rm -rf "$out"
  mkdir -p "$out/corpus"
  # New inputs go to the build tree's corpus; the repository's seeds are only read.
  "$build/tests/fuzz/$t" "$out/corpus" "$seeds" \
    -max_total_time="$seconds" -max_len=16384 -timeout=10 -malloc_limit_mb=512 \
    -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$out/" -print_final_stats=1 \
    >"$out/log" 2>&1
}

status=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  wave=("${targets[@]:first:jobs}")
  pids=()
  for t in "${wave[@]}"; do
    run_target "$t" &
    pids+=($!)
  done
  for i in "${!wave[@]}"; do
    t="${wave[$i]}"
    log="$build/fuzz/$t/log"
    if wait "${pids[$i]}"; then
      runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
      cov="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)"
      corpus="$(find "$build/fuzz/$t/corpus" -type f | wc -l)"
      echo "fuzz: $t ran $runs inputs in ${seconds} s (coverage $cov edges, corpus $corpus files), no finding"
    else
      echo "fuzz: $t FOUND A PROBLEM; log and input in $build/fuzz/$t/" >&2
      tail -n 60 "$log" >&2
      status=1
    fi
  done
done
exit $status
