#!/usr/bin/env bash
# Runs every test: the CI build (warnings are errors) with CTest; the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer; the foundation and model tests under
# ThreadSanitizer; and each libFuzzer target for a minute (MIRELDA_FUZZ_SECONDS) from its seeds.
# MIRELDA_JOBS caps the build and test parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${MIRELDA_JOBS:-$(nproc)}"
fuzz_seconds="${MIRELDA_FUZZ_SECONDS:-60}"
started=$SECONDS
step() { echo "== $1 ($((SECONDS - started)) s so far)"; }

step "CI build and tests"
tools/setup.sh ci >/dev/null
cmake --build --preset ci -j"$jobs"
# The tests that drive real windows under Xvfb, or a screen reader over the accessibility bus, run
# apart. On a loaded machine such a test can miss its moment, so a failing one is run again, up to
# twice (its failure is still printed; three in a row fail the run). Every other test passes the
# first time or fails the run.
window_tests='^(XvfbTest|ReminderWindowTest|MireldaSecondInstance|ControlsScreenTest|MireldaEndToEnd|AccessibilityTest|DesktopScales/ToolkitDemoWindow|Endings/MireldaWindow|Paths/ToolkitDemoDrag|Scales/ResizedToolkitDemo)\.'
ctest --preset ci -j"$jobs" -E "$window_tests"
ctest --preset ci -j"$jobs" -R "$window_tests" --repeat until-pass:3

step "AddressSanitizer + UndefinedBehaviorSanitizer"
# The real-window tests stay out (they ran above, unsanitised): at exit LeakSanitizer reports the
# GL driver's allocations from modules already unloaded (no library name to suppress them by), and
# a sanitised app is several times slower than the waits and CPU bounds of a user's session that
# those tests check. The app's processes without a window still run here.
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  ctest --preset asan -j"$jobs" -E "$window_tests"

step "ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -j"$jobs"

step "libFuzzer, ${fuzz_seconds} s per target"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
for target in fuzz/*.cpp; do
  name="$(basename "$target" .cpp)"
  seeds="fuzz/corpus/${name%Fuzz}"
  work="build-fuzz/corpus-$name"
  rm -rf "$work" && mkdir -p "$work"
  dict=()
  [ -f "fuzz/${name%Fuzz}.dict" ] && dict=(-dict="fuzz/${name%Fuzz}.dict")
  # The seeds are read, never written: new inputs go to the work folder.
  "build-fuzz/$name" "${dict[@]}" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/$name-" "$work" "$seeds" 2>&1 | tail -n 20
done
step "done"
