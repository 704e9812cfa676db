#!/bin/bash
# The tool's memory does not grow with its work: the run over the largest
# directory (246 source files of 5000 data records each) may exceed the peak
# resident size of a run over one file of one record by at most 64 KiB, and
# it makes exactly as many heap allocations (as valgrind counts them).
#
#   scripts/check-memory.sh [--allocations-only] [DURVEK]
#
# DURVEK is the built tool (default: build/durvek). Exits 0 when both hold,
# 1 when one does not, 77 (skipped) when valgrind or GNU time is missing.
# With --allocations-only the peak resident sizes are shown but not judged.
#
# The peak resident size is read from the page tables (smaps_rollup) while
# the process is held by gdb at a breakpoint on _exit, the C library's last
# step before the exit_group call: the tool unmaps nothing while it runs, so
# its resident size at the end is its peak. (A catchpoint on the exit_group
# call itself would make gdb stop the tool at each of its half a million
# system calls to look at it: some 90 seconds instead of one.) The kernel's
# own peak counter (what /usr/bin/time shows) is kept per CPU in batches of
# 32 pages and so can be 128 KiB short: one and the same run shows 1184 KiB
# one time and 1312 KiB the next. Without gdb the script falls back to that
# counter, taking the largest of five runs, and says so. Address-space
# randomisation is off in both ways, so that the libraries land alike.
set -euo pipefail

judge_peak=1
if [ "${1:-}" = "--allocations-only" ]; then
  judge_peak=0
  shift
fi
durvek=$(realpath "${1:-build/durvek}")
limit_kib=64

if ! command -v valgrind >/dev/null || [ ! -x /usr/bin/time ]; then
  echo "check-memory: valgrind and /usr/bin/time are needed; skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# FILES source files of RECORDS records each: title, header, data lines of
# four right-aligned fields in columns 1-6, 8-13, 15-20, 22-25, end marker,
# CR LF line ends; a fixed pseudo-random sequence makes the same bytes on
# every run.
generate() {
  local dir=$1 files=$2 records=$3
  mkdir -p "$dir"
  awk -v dir="$dir" -v files="$files" -v records="$records" 'BEGIN {
    seed = 12345
    for (f = 1; f <= files; f++) {
      name = sprintf("%s/RUN%03d.SI1", dir, f)
      printf "Memory check %03d\r\n", f > name
      printf "HD %5d\r\n", 16300 + f % 400 > name
      for (k = 0; k < records; k++) {
        seed = (seed * 1103515245 + 12345) % 2147483648; a = int(seed / 32768) % 65536 - 32768
        seed = (seed * 1103515245 + 12345) % 2147483648; b = int(seed / 32768) % 32768 - 24576
        seed = (seed * 1103515245 + 12345) % 2147483648; c = int(seed / 32768) % 32768 - 16384
        seed = (seed * 1103515245 + 12345) % 2147483648; d = int(seed / 32768) % 10000
        printf "%6d %6d %6d %4d\r\n", a, b, c, d > name
      }
      printf " 0\r\n" > name
      close(name)
    }
  }'
}

# Peak resident size in KiB of a run in the directory.
peak_kib() {
  if [ "$peak_method" = gdb ]; then
    # Where the tool never reached the breakpoint, nothing is printed, and
    # the empty figure fails the check below.
    (cd "$1" && gdb -q -batch -nx -x "$work/rss.gdb" --args "$durvek" 8 </dev/null 2>/dev/null) |
      sed -n 's/^resident KiB //p' || true
    return
  fi
  local most=0 kib
  for _ in 1 2 3 4 5; do
    (cd "$1" && $norandom /usr/bin/time -f '%M' -o "$work/time.out" "$durvek" 8 >/dev/null)
    kib=$(cat "$work/time.out")
    if [ "$kib" -gt "$most" ]; then most=$kib; fi
  done
  echo "$most"
}
norandom=""
if setarch -R true 2>/dev/null; then norandom="setarch -R"; fi
peak_method=counter
if command -v gdb >/dev/null; then
  peak_method=gdb
  cat >"$work/rss.gdb" <<'GDB'
set startup-with-shell off
set disable-randomization on
set breakpoint pending on
break _exit
run
python
pid = gdb.selected_inferior().pid
for line in open("/proc/%d/smaps_rollup" % pid):
    if line.startswith("Rss:"):
        print("resident KiB", line.split()[1])
end
kill
GDB
fi

# The number of heap allocations valgrind counts for one run in the directory.
allocations() {
  (cd "$1" && valgrind "$durvek" 8 >/dev/null 2>"$work/valgrind.out")
  sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$work/valgrind.out" | tr -d ,
}

generate "$work/small" 1 1
generate "$work/large" 246 5000

small_peak=$(peak_kib "$work/small")
large_peak=$(peak_kib "$work/large")
small_allocs=$(allocations "$work/small")
large_allocs=$(allocations "$work/large")
results=$(ls "$work/large"/*.SIG | wc -l)

echo "peak resident size ($peak_method): one file of one record ${small_peak} KiB," \
  "246 files of 5000 records ${large_peak} KiB (${results} results)," \
  "difference $((large_peak - small_peak)) KiB (at most ${limit_kib})"
echo "heap allocations: one file ${small_allocs}, 246 files ${large_allocs}"

status=0
if [ -z "$small_peak" ] || [ -z "$large_peak" ]; then
  echo "FAIL: no peak resident size was read ($peak_method)"
  status=1
fi
if [ "$results" -ne 246 ]; then
  echo "FAIL: the large run wrote $results result files, not 246"
  status=1
fi
if [ "$judge_peak" -eq 1 ] && [ $((large_peak - small_peak)) -gt "$limit_kib" ]; then
  echo "FAIL: the peak resident size grows with the work"
  status=1
fi
if [ -z "$small_allocs" ] || [ "$small_allocs" != "$large_allocs" ]; then
  echo "FAIL: the number of heap allocations differs"
  status=1
fi
exit $status
