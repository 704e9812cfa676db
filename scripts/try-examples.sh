#!/usr/bin/env bash
# First look at durvek: builds the tool alone (no tests, so no GoogleTest
# and a few seconds) in build-examples/, converts the sample files of
# examples/ for an 8 MHz clock in a copy under build-examples/run/, and
# shows what the run wrote to the console and one of the result files.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-examples
cmake -S . -B "$build" -DDURVEK_TESTS=OFF
cmake --build "$build" -j"$(nproc)"

run=$build/run
rm -rf "$run"
mkdir -p "$run"
cp examples/*.SI1 "$run"/

echo
echo "== durvek 8 in $run"
rc=0
(cd "$run" && ../durvek 8) || rc=$?
echo "== exit code $rc"
echo
echo "== $run/SAMPLE.SIG (from examples/SAMPLE.SI1; lines end with CR LF)"
cat "$run/SAMPLE.SIG"
echo
echo "== the other results: $(cd "$run" && ls ./*.SIG | sed 's|^\./||' | tr '\n' ' ')"
exit "$rc"
