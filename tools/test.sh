#!/usr/bin/env bash
# Runs every test: the CI build (warnings are errors) with CTest, then the
# ThreadSanitizer build of the foundation and model tests.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh ci
ctest --preset ci -j"$(nproc)"

cmake --preset tsan >/dev/null
cmake --build --preset tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -j"$(nproc)"
