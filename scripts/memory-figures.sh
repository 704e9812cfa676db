#!/bin/bash
# durvek-batch's peak memory against the number of sources: a table of the
# peak resident size (GNU time -v, "Maximum resident set size") and the wall
# time of runs at 8 MHz
#   - over one source of 5000 records, converted;
#   - over 100,000 sources (500 directories of 200 sources of 20 records),
#     converted and with --check;
#   - with --check --jobs 1 over 10,000 of them (50 directories);
# each with the default jobs and with --jobs 1 (the last with --jobs 1
# alone), and the bytes a source that the last two rows imply:
# (peak over 100,000 - peak over 10,000) / 90,000.
#
#   scripts/memory-figures.sh [BUILD_DIR]
#
# BUILD_DIR is a configured build tree whose durvek-batch is brought up to
# date and measured; without it the Release tree in build-bench is
# configured and built (scripts/bench-tree.sh). The data (some 70 MB of
# sources and as much of results) is written under /tmp and removed at the
# end.
#
# The kernel's peak counter is kept in per-CPU batches and falls short of
# the true peak by up to 128 KiB, by a different amount each run; each
# figure is the largest of three runs, the time beside it their median. The
# 100,000 sources are converted once before the runs are measured, so that
# every converted run replaces results that are there, as every run after
# the first does, and the sources are in the page cache.
set -euo pipefail

if [ ! -x /usr/bin/time ]; then
  echo "memory-figures: GNU time (/usr/bin/time) is needed: apt-get install time" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  build=$(realpath "$1")
  cmake --build "$build" --target durvek-batch >/dev/null
  scratch=()
  cleanup() { rm -rf "${scratch[@]}"; }
  trap cleanup EXIT
else
  . "$(dirname "$0")/bench-tree.sh"
fi
batch="$build/durvek-batch"
runs=3

data=$(mktemp -d /tmp/durvek-memory.XXXXXX) && scratch+=("$data")

# The sources: title, header, data lines of four right-aligned fields in
# columns 1-6, 8-13, 15-20 and 22-25 within the ranges the instruments give,
# the end marker, CR LF line ends; the values follow from the file's and the
# record's numbers, so every run writes the same bytes. The first 50
# directories go under tree/first, the other 450 under tree/rest.
began=$(date +%s.%N)
awk -v root="$data" 'function source(name, title, records,   k, n) {
    printf "%s\r\nHD %5d\r\n", title, 16300 + records % 400 > name
    for (k = 0; k < records; k++) {
      n = sources * 20 + k
      printf "%6d %6d %6d %4d\r\n", (n * 7919) % 65536 - 32768, (n * 104729) % 32768 - 24576,
        (n * 1299709) % 32768 - 16384, (n * 15485863) % 10000 > name
    }
    printf " 0\r\n" > name
    close(name)
    sources++
  }
  BEGIN {
    if (system("mkdir -p \"" root "/one\"") != 0) exit 1
    source(root "/one/RUN001.SI1", "Memory figures, 5000 records", 5000)
    for (d = 1; d <= 500; d++) {
      dir = sprintf("%s/tree/%s/dir%03d", root, d <= 50 ? "first" : "rest", d)
      if (system("mkdir -p \"" dir "\"") != 0) exit 1
      for (f = 1; f <= 200; f++)
        source(sprintf("%s/RUN%03d.SI1", dir, f), sprintf("Memory figures %03d/%03d", d, f), 20)
    }
  }'
generated=$(date +%s.%N)

# seconds FROM TO: the time between two readings of date +%s.%N.
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# One run of durvek-batch with ARGS over sources of which COUNT must be
# converted or checked and none fail; sets kib (its peak) and wall.
run_once() {
  local count=$1 rc=0 start
  shift
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$data/time.out" "$batch" "$@" >/dev/null 2>"$data/err" || rc=$?
  wall=$(seconds "$start" "$(date +%s.%N)")
  if [ "$rc" -ne 0 ] || ! grep -Eq " $count (converted|checked), 0 failed," "$data/err"; then
    echo "durvek-batch $* ended with $rc, not with $count sources sound:" >&2
    tail -5 "$data/err" >&2
    exit 1
  fi
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$data/time.out")
}

# measure COUNT ARGS...: the largest peak in KiB of RUNS runs and their
# median wall time, as "KIB WALL".
measure() {
  local most=0 walls=()
  for _ in $(seq "$runs"); do
    run_once "$@"
    if [ "$kib" -gt "$most" ]; then most=$kib; fi
    walls+=("$wall")
  done
  echo "$most $(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")"
}

# cell "KIB WALL": a cell of the table.
cell() {
  local kib wall
  read -r kib wall <<<"$1"
  awk -v k="$kib" -v w="$wall" 'BEGIN { printf "%.1f MiB (%d KiB), %s s", k / 1024, k, w }'
}

one="$data/one"
all=("$data/tree/first" "$data/tree/rest")
first=("$data/tree/first")
run_once 100000 8 "${all[@]}"
converted_first=$wall
echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== durvek-batch: $batch"
echo "== data: one source of 5000 records; 100,000 sources (500 directories of 200 of 20 records," \
  "$(du -sm "$data/tree" | cut -f1) MB on disk with the results), generated in $(seconds "$began" "$generated") s," \
  "first converted in $converted_first s"
one_default=$(measure 1 8 "$one")
one_single=$(measure 1 --jobs 1 8 "$one")
converted_default=$(measure 100000 8 "${all[@]}")
converted_single=$(measure 100000 --jobs 1 8 "${all[@]}")
check_default=$(measure 100000 --check 8 "${all[@]}")
check_single=$(measure 100000 --check --jobs 1 8 "${all[@]}")
check_10k_single=$(measure 10000 --check --jobs 1 8 "${first[@]}")

echo "Peak resident size (largest of $runs runs) and wall time (median), at 8 MHz:"
echo
echo "| Run | default jobs ($(nproc)) | --jobs 1 |"
echo "|---|---|---|"
echo "| 1 source of 5000 records | $(cell "$one_default") | $(cell "$one_single") |"
echo "| 100,000 sources, converted | $(cell "$converted_default") | $(cell "$converted_single") |"
echo "| 100,000 sources, --check | $(cell "$check_default") | $(cell "$check_single") |"
echo "| 10,000 sources, --check | | $(cell "$check_10k_single") |"
echo
read -r peak_100k _ <<<"$check_single"
read -r peak_10k _ <<<"$check_10k_single"
echo "bytes a source, --check --jobs 1: (${peak_100k} KiB - ${peak_10k} KiB) / 90,000 =" \
  "$(((peak_100k - peak_10k) * 1024 / 90000))"
echo "== load average after: $(cut -d' ' -f1-3 /proc/loadavg); $SECONDS s in all"
