#!/bin/bash
# The speed of durvek-batch against durvek on the 246 files x 5000 records
# set at 8 MHz: the user instructions a record of durvek-batch --jobs 1
# (callgrind, start-up included), which do not move with the machine's load,
# then the median of RUNS interleaved rounds (durvek, durvek-batch --jobs 1,
# durvek-batch with its default jobs), on the disk under /tmp and on tmpfs
# (/dev/shm).
#
#   scripts/batch-figures.sh [RUNS]     (default 15)
#
# Builds a Release tree in build-bench; the data is removed at the end.
set -euo pipefail

runs=${1:-15}
. "$(dirname "$0")/bench-tree.sh"

echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if command -v valgrind >/dev/null; then
  data=$(mktemp -d /tmp/durvek-batch-perf.XXXXXX) && scratch+=("$data")
  "$build/bench/durvek_generate" "$data" 246 5000
  all=$( (cd "$data" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$build/durvek-batch" --jobs 1 8 2>&1 >/dev/null) | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
  echo "instructions, durvek-batch --jobs 1, 246 files x 5000 records: $all in all," \
    "$((all / (246 * 5000))) per record"
  rm -rf "$data"
else
  echo "instructions: valgrind is not installed"
fi
for where in /tmp /dev/shm; do
  [ -d "$where" ] && [ -w "$where" ] || { echo "on $where: not writable, skipped"; continue; }
  data=$(mktemp -d "$where/durvek-batch-perf.XXXXXX") && scratch+=("$data")
  "$build/bench/durvek_generate" "$data" 246 5000
  echo "== on $where ($(stat -f -c %T "$where"))"
  "$build/bench/durvek_batch_run" "$data" "$runs" "$build/durvek" "$build/durvek-batch" 8
  rm -rf "$data"
done
