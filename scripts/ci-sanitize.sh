#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# under clang++, warnings as errors. The tests run the built durvek as a child,
# so the tool itself runs sanitized too.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${DURVEK_SANITIZE_BUILD:-build-sanitize}"

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDURVEK_SANITIZE=ON -DDURVEK_WERROR=ON
cmake --build "$build" -j"$(nproc)"
# Stop at the first report, and let child processes report too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
