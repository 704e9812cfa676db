#!/usr/bin/env bash
# Ctrl-C (SIGINT, which Wine hands to the console control handler) ends a
# run of durvek.exe with 255: in the middle of a long run with standard
# output a file, the text held is written out exactly once; with standard
# output a pipe nobody reads, the interrupt does not hang on the stalled
# write.
# Usage: interrupt_test.sh WINDOWS_DURVEK
set -euo pipefail

durvek=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Sources of 5000 records each, titled by their names.
make_sources() {
  local dir=$1 count=$2
  mkdir "$dir"
  printf '%6d %6d %6d %4d\r\n' $(for i in $(seq 1 5000); do echo 100 200 300 $((i % 1000)); done) >"$scratch/records"
  for i in $(seq 1 "$count"); do
    { printf 'T%03d\r\nHD 100\r\n' "$i"; cat "$scratch/records"; printf ' 0\r\n'; } >"$dir/S$(printf %03d "$i").SI1"
  done
}

# Waits up to 20 s for pid; rc is its exit code, or 124 when it did not end.
wait_for() {
  local pid=$1
  for _ in $(seq 1 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rc=0
      wait "$pid" || rc=$?
      return
    fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rc=124
}

# 1. A long run, standard output a file: stopped after its first lines.
make_sources "$scratch/long" 246
(cd "$scratch/long" && exec "$durvek" 8 >"$scratch/long.out") &
pid=$!
for _ in $(seq 1 100); do [ -s "$scratch/long/S001.SIG" ] && break; sleep 0.05; done
sleep 0.1
kill -INT "$pid"
wait_for "$pid"
[ "$rc" = 255 ] || fail "a long run: exit code $rc, want 255"
# Whole lines, each file's once and in order: the text held came out once.
lines=$(tr -d '\r' <"$scratch/long.out" | wc -l)
[ "$lines" -ge 1 ] && [ "$lines" -lt 246 ] || fail "a long run: $lines console lines"
[ -z "$(tail -c 2 "$scratch/long.out" | tr -d '\r\n')" ] || fail "a long run: the console text ends inside a line"
want=$(cd "$scratch/long" && ls | grep SI1 | LC_ALL=C sort | head -n "$lines" | sed 's/^S\(...\).SI1$/Processing T\1/')
# Windows yields these names in order of their letters.
[ "$(tr -d '\r' <"$scratch/long.out")" = "$want" ] || fail "a long run: the console text is not each line once"
echo "a long run: exit $rc after $lines of 246 lines"

# 2. Standard output a pipe nobody reads (kept full): the interrupt ends
# the run all the same.
make_sources "$scratch/stalled" 1
fifo=$scratch/fifo
mkfifo "$fifo"
exec 7<>"$fifo" 8>"$fifo"
head -c 65536 /dev/zero >&8
(cd "$scratch/stalled" && exec "$durvek" 8) >&8 &
pid=$!
exec 8>&-
sleep 2
kill -INT "$pid"
wait_for "$pid"
exec 7<&-
[ "$rc" = 255 ] || fail "a stalled pipe: exit code $rc, want 255"
echo "a stalled pipe: exit $rc"
exit "$failed"
