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
seconds() {  # ARGS...: the run's wall time in seconds
  local start end
  start=$(date +%s.%N)
  (cd "$data" && "$build/durvek-batch" "$@" >/dev/null 2>"$data/err")
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
: >"$data/full"
: >"$data/nochange"
for _ in $(seq 1 "$runs"); do
  rm -rf "$data/out"
  seconds -o out 8 arc >>"$data/full"
  seconds --update -o out 8 arc >/dev/null
  seconds --update -o out 8 arc >>"$data/nochange"
  grep -q ' 0 converted, 3000 up to date' "$data/err" || { cat "$data/err"; exit 1; }
done
full=$(median <"$data/full")
nochange=$(median <"$data/nochange")
echo "full conversion (-o):                 $full s (median of $runs)"
echo "--update, nothing changed (-o):       $nochange s (median of $runs)"
echo "ratio: $(echo "scale=1; $full / $nochange" | bc) x"
