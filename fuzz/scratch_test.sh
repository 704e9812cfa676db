#!/usr/bin/env bash
# The whole-file fuzz target's scratch directory (/dev/shm/durvek-fuzz-*,
# else under /tmp) goes with the process however it ends: on a finding
# (a memory limit of 1 MB, which libFuzzer's watch of the resident size
# finds within a second: it keeps the input and ends the process with
# _Exit, past every atexit handler, as it does on a crash or a timeout), on
# a kill (SIGKILL), and at the end of its time. (A signal sent from outside
# would be no sure finding: the sanitizer's report of it can deadlock where
# it comes in the middle of libFuzzer's own symbolizing.)
# Usage: scratch_test.sh FUZZ_CONVERT_FILE
set -euo pipefail
target=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

for how in finding kill end; do
  mkdir -p "$work/$how/corpus"
  limits=(-max_total_time=60)
  [ "$how" = finding ] && limits=(-max_total_time=60 -rss_limit_mb=1)
  [ "$how" = end ] && limits=(-max_total_time=2)
  "$target" "${limits[@]}" -artifact_prefix="$work/$how/" "$work/$how/corpus" \
    >"$work/$how.log" 2>&1 &
  pid=$!
  # The target works in its scratch directory once it has set it up.
  scratch=
  for _ in $(seq 1000); do
    scratch=$(readlink "/proc/$pid/cwd" 2>/dev/null || true)
    case $scratch in */durvek-fuzz-*) break ;; esac
    scratch=
    sleep 0.01
  done
  if [ -z "$scratch" ]; then
    fail "$how: the target never entered a scratch directory"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" || true
    cat "$work/$how.log" >&2
    continue
  fi
  [ "$how" = kill ] && kill -KILL "$pid"
  rc=0
  wait "$pid" || rc=$?
  if [ "$how" = end ] && [ "$rc" -ne 0 ]; then
    fail "end: the target ended with $rc"
    tail -n 20 "$work/$how.log" >&2
  fi
  if [ "$how" = finding ] && ! ls "$work/$how"/oom-* >/dev/null 2>&1; then
    fail "finding: libFuzzer kept no input of the memory limit, so it found nothing (exit $rc)"
    tail -n 20 "$work/$how.log" >&2
  fi
  for _ in $(seq 100); do
    [ -e "$scratch" ] || break
    sleep 0.05
  done
  [ ! -e "$scratch" ] || fail "$how: $scratch is left behind (exit $rc)"
  rm -rf "$scratch"
done
exit "$failed"
