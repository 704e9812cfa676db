#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ in their own build directory and
# runs each of them, all at once, for SECONDS seconds (default 60), starting
# from the seed corpus in fuzz/corpus/<target>. New inputs gather in
# <build>/corpus/<target>; a crash leaves its input in <build>/artifacts.
# Exits non-zero when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
seconds="${1:-60}"
build="$root/${DURVEK_FUZZ_BUILD:-build-fuzz}"
targets=(text_to_real6 parse_int_field read_text_line convert_file real6_division)

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDURVEK_FUZZ=ON -DDURVEK_TESTS=OFF -DDURVEK_WERROR=ON
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$root/fuzz/corpus/$t" \
    >"$build/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz_$t: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/$t.log" || echo done)"
  else
    status=1
    echo "fuzz_$t: FAULT FOUND (log: $build/$t.log)"
    tail -n 40 "$build/$t.log"
  fi
done
exit "$status"
