#!/bin/bash
# The time of a durvek-batch --update run over a tree where nothing changed
# against a full conversion of the same tree: 3,000 sources (15 directories
# of 200) of RECORDS records each, converted at 8 MHz into an output tree
# (-o), the median of RUNS rounds, each round a full conversion into a fresh
# output tree, one --update run that writes the log, and one that finds
# everything up to date (a stat of each source and result, and the log).
# The files are in the page cache for every run.
#
#   scripts/update-figures.sh [RUNS] [RECORDS]     (defaults 5, 5000)
#
# Builds a Release tree in build-bench; the data is removed at the end.
set -euo pipefail

runs=${1:-5}
records=${2:-5000}
. "$(dirname "$0")/bench-tree.sh"

data=$(mktemp -d /tmp/durvek-update-figures.XXXXXX) && scratch+=("$data")
for d in $(seq -w 1 15); do mkdir -p "$data/arc/d$d" && "$build/bench/durvek_generate" "$data/arc/d$d" 200 "$records" >/dev/null; done
echo "== $(find "$data/arc" -type f | wc -l) sources of $records records," \
  "$(du -sh "$data/arc" | cut -f1); $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
seconds() {  # ARGS...: the run's wall time and its processor time (user and system), in seconds
  local TIMEFORMAT='%R %U %S' took
  took=$({ time (cd "$data" && "$build/durvek-batch" "$@" >/dev/null 2>"$data/err"); } 2>&1)
  echo "$took" | awk '{printf "%s %.3f\n", $1, $2 + $3}'
}
median() {  # COLUMN: the median of that column of the lines read
  sort -g -k"$1" | awk -v c="$1" '{v[NR] = $c} END {print v[int((NR + 1) / 2)]}'
}
: >"$data/full"
: >"$data/nochange"
for _ in $(seq 1 "$runs"); do
  rm -rf "$data/out"
  seconds -o out 8 arc >>"$data/full"
  seconds --update -o out 8 arc >/dev/null
  seconds --update -o out 8 arc >>"$data/nochange"
  grep -q ' 0 converted, 3000 up to date' "$data/err" || { cat "$data/err"; exit 1; }
done
full=$(median 1 <"$data/full")
nochange=$(median 1 <"$data/nochange")
echo "full conversion (-o):            $full s, processor $(median 2 <"$data/full") s (medians of $runs)"
echo "--update, nothing changed (-o):  $nochange s, processor $(median 2 <"$data/nochange") s (medians of $runs)"
echo "ratio of the wall times: $(echo "scale=1; $full / $nochange" | bc) x"
