#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ in their own build directory and
# runs each of them, all at once, for SECONDS seconds (default 60), starting
# from the seed corpus in fuzz/corpus/<target>. New inputs gather in
# <build>/corpus/<target>; a crash leaves its input in <build>/artifacts.
# With --empty, each target starts instead from an empty corpus of its own
# (made afresh in <build>/empty/<target>), with no seed: what the targets
# reach by their inputs' shape alone. Exits non-zero when any target found a
# fault.
#
#   scripts/run-fuzzers.sh [--empty] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
empty=0
if [ "${1:-}" = "--empty" ]; then
  empty=1
  shift
fi
seconds="${1:-60}"
build="$root/${DURVEK_FUZZ_BUILD:-build-fuzz}"
targets=(text_to_real6 parse_int_field read_text_line convert_file real6_division)

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDURVEK_FUZZ=ON -DDURVEK_TESTS=OFF -DDURVEK_WERROR=ON
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts"
pids=()
logs=()
for t in "${targets[@]}"; do
  if [ "$empty" = 1 ]; then
    rm -rf "$build/empty/$t"
    mkdir -p "$build/empty/$t"
    corpora=("$build/empty/$t")
    prefix="$build/artifacts/empty-$t-"
    log="$build/empty-$t.log"
  else
    mkdir -p "$build/corpus/$t"
    corpora=("$build/corpus/$t" "$root/fuzz/corpus/$t")
    prefix="$build/artifacts/$t-"
    log="$build/$t.log"
  fi
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$prefix" "${corpora[@]}" >"$log" 2>&1 &
  pids+=($!)
  logs+=("$log")
done

status=0
from="from the seeds"
if [ "$empty" = 1 ]; then from="from an empty corpus"; fi
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  log="${logs[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz_$t $from: $(grep -a -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" || echo done)"
  else
    status=1
    echo "fuzz_$t $from: FAULT FOUND (log: $log)"
    tail -n 40 "$log"
  fi
done
exit "$status"
