#!/bin/bash
# The two speed figures of the tool, side by side:
#   - user instructions per record (callgrind, 10 files of 5000 records at
#     8 MHz), which do not move with the machine's load;
#   - the whole-run ratio to the I/O floor (246 files of 5000 records, the
#     median of RUNS interleaved pairs), once on the disk under /tmp and once
#     on tmpfs (/dev/shm), where the floor is smaller.
#
#   scripts/perf-figures.sh [RUNS]     (default 15)
#
# Builds a Release tree in build-bench (DURVEK_SHORTCUTS as configured there,
# ON unless set); the data is written under /tmp and /dev/shm and removed.
set -euo pipefail

runs=${1:-15}
. "$(dirname "$0")/bench-tree.sh"
tool="$build/durvek"
floor="$build/bench/durvek_io_floor"
generate="$build/bench/durvek_generate"

# The instructions of a whole run, as callgrind counts them.
instructions() {
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" 8 2>&1 >/dev/null) |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}

echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if command -v valgrind >/dev/null; then
  big=$(mktemp -d /tmp/durvek-perf.XXXXXX) && scratch+=("$big")
  none=$(mktemp -d /tmp/durvek-perf.XXXXXX) && scratch+=("$none")
  "$generate" "$big" 10 5000
  "$generate" "$none" 10 0
  all=$(instructions "$big")
  base=$(instructions "$none")
  echo "instructions, 10 files x 5000 records: $all in all, $((all / 50000)) per record;" \
    "$(((all - base) / 50000)) per record beyond the same files without records"
else
  echo "instructions: valgrind is not installed"
fi

for where in /tmp /dev/shm; do
  [ -d "$where" ] && [ -w "$where" ] || { echo "whole run on $where: not writable, skipped"; continue; }
  data=$(mktemp -d "$where/durvek-perf.XXXXXX") && scratch+=("$data")
  "$generate" "$data" 246 5000
  echo "== whole run on $where ($(stat -f -c %T "$where"))"
  "$build/bench/durvek_whole_run" "$data" "$runs" "$tool" "$floor" 8 | head -2
  rm -rf "$data"
done
