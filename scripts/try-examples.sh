#!/usr/bin/env bash
# First look at durvek: builds the tools alone (no tests, so no GoogleTest
# and a few seconds) in build-examples/, converts the sample files of
# examples/ for an 8 MHz clock in a copy under build-examples/run/, and
# shows what the run wrote to the console and one of the result files;
# then durvek-batch over a tree of two copies of the samples, one with a
# value out of range, and what it reports.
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
[ "$rc" -eq 0 ] || exit "$rc"

tree=$build/tree
rm -rf "$tree"
mkdir -p "$tree/a" "$tree/b"
cp examples/*.SI1 "$tree/a"/
cp examples/*.SI1 "$tree/b"/
# One value out of range: the third field of the first record of b/BENCH01.
awk 'NR == 3 { $0 = substr($0, 1, 14) "-40000" substr($0, 21) } { print }' \
  examples/BENCH01.SI1 >"$tree/b/BENCH01.SI1"
echo
echo "== durvek-batch 8 $tree"
brc=0
"$build/durvek-batch" 8 "$tree" || brc=$?
echo "== exit code $brc (1: a source failed; the others are converted)"
echo "   (the warnings on SAMPLE.SI1 are meant: its line 11 stands after the end marker on"
echo "   purpose, to show that nothing past it is read, and its line 7 is empty on purpose,"
echo "   a record of four zeros; see the README's quick start)"
[ "$brc" -eq 1 ]
