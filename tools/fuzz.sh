#!/usr/bin/env bash
# Builds the fuzz targets of the two state readers (host blob, preset file) with
# clang, AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer in their own
# build tree, and runs each for a bounded time, both at once. Any finding (crash,
# sanitizer report, broken property, time-out, runaway allocation) fails the run;
# the input that caused it is kept in <build>/fuzz/<target>/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOVUZA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${VOVUZA_FUZZ_SECONDS:-60}"
targets=(FuzzStateBlob FuzzPresetFile FuzzSettingsFile)

source "$root/tools/clang-tree.sh"
configure_clang_tree "$build" -DVOVUZA_FUZZ=ON -DVOVUZA_TESTS=OFF -DVOVUZA_BENCH=OFF
start=$SECONDS
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
echo "fuzz: build took $((SECONDS - start)) s"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

pids=()
for t in "${targets[@]}"; do
  out="$build/fuzz/$t"
  seeds="$root/tests/fuzz/corpus/$t"
  rm -rf "$out"
  mkdir -p "$out/corpus"
  # New inputs go to the build tree's corpus; the repository's seeds are only read.
  "$build/tests/fuzz/$t" "$out/corpus" "$seeds" \
    -max_total_time="$seconds" -max_len=16384 -timeout=10 -malloc_limit_mb=512 \
    -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$out/" -print_final_stats=1 \
    >"$out/log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$t/log")"
    echo "fuzz: $t ran $runs inputs in ${seconds} s, no finding"
  else
    echo "fuzz: $t FOUND A PROBLEM; log and input in $build/fuzz/$t/" >&2
    tail -n 60 "$build/fuzz/$t/log" >&2
    status=1
  fi
done
exit $status
