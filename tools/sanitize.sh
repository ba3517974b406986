#!/usr/bin/env bash
# The test suite under the sanitizers, each in a clang build tree of its own:
#  - AddressSanitizer (with its leak check) and UndefinedBehaviorSanitizer: every
#    test of the suite but the Ardour session and lv2apply's render, whose hosts
#    (not instrumented) cannot load an instrumented bundle; the CLAP tests without
#    the leak check, whose thread-stopping tracer crashes at exit while the
#    plug-in's message thread (the framework's, as in a DAW) is still running;
#  - ThreadSanitizer: the concurrency tests and the renderer's threads, built alone.
# A report of any of them fails the run (the first one stops the test it occurs in).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
asan_build="${VOVUZA_ASAN_BUILD_DIR:-$root/build-asan}"
tsan_build="${VOVUZA_TSAN_BUILD_DIR:-$root/build-tsan}"
suppressions="$root/tools/sanitizers"
jobs="$(nproc)"

source "$root/tools/clang-tree.sh"
source "$root/tools/virtual-display.sh"
ensure_display

start=$SECONDS
configure_clang_tree "$asan_build" -DVOVUZA_SANITIZE=address,undefined -DVOVUZA_BENCH=OFF
cmake --build "$asan_build" -j "$jobs"
echo "sanitize: address and undefined-behaviour build took $((SECONDS - start)) s"

start=$SECONDS
ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1" \
LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir "$asan_build" --output-on-failure --timeout 900 -j "$jobs" -E '^(Ardour|Lv2Apply|Clap[A-Za-z]*)\.'
ASAN_OPTIONS="detect_leaks=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir "$asan_build" --output-on-failure --timeout 900 -j "$jobs" -R '^Clap[A-Za-z]*\.'
echo "sanitize: address and undefined-behaviour suite took $((SECONDS - start)) s"

start=$SECONDS
configure_clang_tree "$tsan_build" -DVOVUZA_SANITIZE=thread -DVOVUZA_BENCH=OFF
cmake --build "$tsan_build" --target concurrency_tests render_thread_tests -j "$jobs"
echo "sanitize: thread build took $((SECONDS - start)) s"

start=$SECONDS
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp" \
  "$tsan_build/tests/concurrency_tests"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp" \
  "$tsan_build/tests/render_thread_tests"
echo "sanitize: thread run took $((SECONDS - start)) s"
