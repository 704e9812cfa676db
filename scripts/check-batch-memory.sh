#!/bin/bash
# durvek-batch's memory grows little with the number of sources: the peak
# resident size of `durvek-batch --check --jobs 2 8` over 40,000 small
# sources, less that over 2,000 of the same kind, divided by the 38,000
# sources between, must be at most LIMIT bytes a source. Everything else a
# run holds (the jobs' rooms, the tables, the libraries) is the same in both
# runs and falls out of the difference.
#
#   scripts/check-batch-memory.sh [DURVEK_BATCH [LIMIT]]
#
# DURVEK_BATCH is the built program (default: build/durvek-batch), LIMIT the
# bytes a source allowed (default: 100). Exits 0 when the growth is within
# it, 1 when not or when a run fails, 77 (skipped) without GNU time.
#
# The peak is the kernel's counter as GNU time shows it. That counter is kept
# in per-CPU batches and so only ever falls short of the true peak, by up to
# 128 KiB in one run and not the same each time; each figure is therefore the
# largest of three runs, the runs over the two trees taken in turn. What is
# left of the error, 128 KiB over 38,000 sources, is about 3.5 bytes a source.
# The 2,000 sources are the first 10 of the 200 directories of 200 sources,
# held in a tree of their own beside the other 190, and the larger run is
# given both trees: every source has a path of the same length below the
# path that found it, longer than a string holds without a heap block of
# its own, as in a real tree.
set -euo pipefail

batch=$(realpath "${1:-build/durvek-batch}")
limit=${2:-100}
few=2000
many=40000
per_directory=200
runs=3

if ! [[ "$limit" =~ ^[0-9]+$ ]]; then
  echo "check-batch-memory: LIMIT must be a whole number of bytes, not '$limit'" >&2
  exit 1
fi
if [ ! -x /usr/bin/time ]; then
  echo "check-batch-memory: GNU time (/usr/bin/time) is needed; skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# MANY sources of one or two records, PER_DIRECTORY to a directory; the
# first FEW/PER_DIRECTORY directories under tree/few, the rest under
# tree/more. Title, header, data lines, end marker, CR LF line ends.
started=$(date +%s.%N)
awk -v root="$work/tree" -v many="$many" -v few="$few" -v per="$per_directory" 'BEGIN {
  for (i = 0; i < many; i++) {
    if (i % per == 0) {
      dir = sprintf("%s/%s/dir%03d", root, i < few ? "few" : "more", i / per)
      if (system("mkdir -p \"" dir "\"") != 0) exit 1
    }
    name = sprintf("%s/RUN%05d.SI1", dir, i % per + 1)
    printf "Memory growth %05d\r\nHD %5d\r\n", i, 16300 + i % 400 > name
    printf "%6d %6d %6d %4d\r\n", i % 65536 - 32768, i % 30000 - 20000, i % 20000 - 10000, i % 10000 > name
    if (i % 2) printf "%6d %6d %6d %4d\r\n", 123, -456, 789, 12 > name
    printf " 0\r\n" > name
    close(name)
  }
}'

# The peak resident size in KiB of one run over the PATHs, which must check
# their COUNT sources and find every one sound.
peak_kib() {
  local count=$1 rc=0
  shift
  /usr/bin/time -v -o "$work/time.out" "$batch" --check --jobs 2 8 "$@" \
    >"$work/out" 2>"$work/err" || rc=$?
  if [ "$rc" -ne 0 ] || ! grep -q " $count checked, 0 failed," "$work/err"; then
    echo "FAIL: durvek-batch --check --jobs 2 8 over $count sources ended with $rc:" >&2
    tail -5 "$work/err" >&2
    return 1
  fi
  local kib
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time.out")
  if ! [[ "$kib" =~ ^[0-9]+$ ]]; then
    echo "FAIL: GNU time gave no peak resident size" >&2
    return 1
  fi
  echo "$kib"
}

few_kib=0
many_kib=0
for _ in $(seq "$runs"); do
  kib=$(peak_kib "$few" "$work/tree/few")
  if [ "$kib" -gt "$few_kib" ]; then few_kib=$kib; fi
  kib=$(peak_kib "$many" "$work/tree/few" "$work/tree/more")
  if [ "$kib" -gt "$many_kib" ]; then many_kib=$kib; fi
done
ended=$(date +%s.%N)

per_source=$(((many_kib - few_kib) * 1024 / (many - few)))
echo "peak resident size of --check --jobs 2, largest of $runs runs: $few sources ${few_kib} KiB," \
  "$many sources ${many_kib} KiB; $per_source bytes a source (at most $limit)" \
  "($(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", b - a }') s)"
if [ "$per_source" -gt "$limit" ]; then
  echo "FAIL: durvek-batch holds more than $limit bytes for each source of a run"
  exit 1
fi
