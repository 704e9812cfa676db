#!/bin/bash
# Builds the tool and its benchmarks (Release, in build-bench) and prints the
# figures: the micro-benchmarks of the six-byte real operations against the
# machine's doubles with their ratios, then the whole run over 246 source
# files of 5000 records each against the I/O floor, both medians and their
# ratio.
#
#   scripts/bench.sh [RUNS]        (RUNS timed runs of each, default 21)
#
# The data (about 33 MB) is written under /tmp and removed at the end.
set -euo pipefail

runs=${1:-21}
. "$(dirname "$0")/bench-tree.sh"

echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== micro-benchmarks"
"$build/bench/durvek_micro" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_color=false 2>/dev/null | grep -E '_median|Ratios|^  '

echo "== whole run"
data=$(mktemp -d /tmp/durvek-bench.XXXXXX) && scratch+=("$data")
"$build/bench/durvek_generate" "$data" 246 5000
"$build/bench/durvek_whole_run" "$data" "$runs" "$build/durvek" "$build/bench/durvek_io_floor" 8

# The floor is only a floor if it asks the system for what the tool asks:
# the counts of each system call of both, where strace is present.
if command -v strace >/dev/null; then
  count() {
    (cd "$data" && strace -f -c -o "$data/.strace" "$1" "${@:2}" >/dev/null)
    awk '$NF ~ /^(read|write|openat|close|newfstatat|ftruncate|getdents64)$/ {print $NF, $(NF-1)}' \
      "$data/.strace" | sort
  }
  # One after the other: the floor reads the sizes of the tool's results.
  tool_calls=$(count "$build/durvek" 8)
  floor_calls=$(count "$build/bench/durvek_io_floor")
  if [ "$tool_calls" = "$floor_calls" ]; then
    echo "system calls of the tool and of the floor: the same counts:" $tool_calls
  else
    echo "system calls of the tool and of the floor differ (tool <, floor >):"
    diff <(echo "$tool_calls") <(echo "$floor_calls") || true
  fi
fi
