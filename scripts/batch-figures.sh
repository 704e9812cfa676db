#!/bin/bash
# The speed of durvek-batch against the floor of its I/O, in one run:
#   - the user instructions a record of durvek-batch --jobs 1 (callgrind,
#     start-up included, 246 sources x 5000 records at 8 MHz), which do not
#     move with the machine's load;
#   - on the disk under /tmp and on tmpfs (/dev/shm), a tree of 8
#     directories x 246 sources x 5000 records: RUNS paired rounds of the
#     batch against bench/batch_floor.cpp (every source read whole, a file of
#     its size written beside it under a temporary name and renamed over the
#     result), at one job and at the default jobs (the processors), with the
#     medians of the ratios of the pairs. The machine may be shared: its
#     cores and load are printed before and after.
#
#   scripts/batch-figures.sh [RUNS]     (default 15)
#
# Builds a Release tree in build-bench; the data is removed at the end.
set -euo pipefail

runs=${1:-15}
. "$(dirname "$0")/bench-tree.sh"
jobs=$(nproc)
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "== machine: $jobs cores, load average $(load)"
if command -v valgrind >/dev/null; then
  data=$(mktemp -d /tmp/durvek-batch-perf.XXXXXX) && scratch+=("$data")
  "$build/bench/durvek_generate" "$data" 246 5000
  all=$( (cd "$data" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$build/durvek-batch" --jobs 1 8 2>&1 >/dev/null) | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
  echo "instructions, durvek-batch --jobs 1, 246 sources x 5000 records: $all in all," \
    "$((all / (246 * 5000))) per record"
  rm -rf "$data"
else
  echo "instructions: valgrind is not installed"
fi
for where in /tmp /dev/shm; do
  [ -d "$where" ] && [ -w "$where" ] || { echo "on $where: not writable, skipped"; continue; }
  data=$(mktemp -d "$where/durvek-batch-perf.XXXXXX") && scratch+=("$data")
  mkdir "$data/d1" && "$build/bench/durvek_generate" "$data/d1" 246 5000
  for d in 2 3 4 5 6 7 8; do cp -r "$data/d1" "$data/d$d"; done
  echo "== on $where ($(stat -f -c %T "$where")), 8 x 246 sources x 5000 records," \
    "load average $(load)"
  "$build/bench/durvek_batch_floor_run" "$data" "$runs" "$jobs" \
    "$build/bench/durvek_batch_floor" "$build/durvek-batch" 8
  rm -rf "$data"
done
echo "== load average at the end $(load)"
