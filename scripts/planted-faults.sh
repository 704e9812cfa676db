#!/usr/bin/env bash
# Plants each fault of scripts/planted-faults/ in a copy of the tree, one at
# a time, builds the fuzz targets of that copy with clang++ and runs the
# targets the fault's patch names, side by side, each from an EMPTY corpus
# for at most SECONDS seconds (DURVEK_FAULT_SECONDS, default 120). A fault is
# caught when a target stops with a finding (an abort of its oracle, a
# sanitizer report, a crash or a hang); the other targets of that fault are
# then stopped, unless --every-target is given, which lets each run to its
# own finding or its time.
#
#   scripts/planted-faults.sh [--every-target] [FAULT...]
#
# FAULT is a patch's name or the start of it (04, 04-end-marker-fast-path);
# without one, every patch of the list is taken. Prints one line per target
# (caught or missed, executions, seconds) and exits non-zero when a fault is
# missed, a patch does not apply or a build fails.
#
# Each patch is a unified diff with a line that says what the fault is and a
# line "Targets: NAME..." before it. The copies and their builds go in a
# temporary directory (DURVEK_FAULT_WORK to choose it; it is kept then). The
# targets run with libFuzzer's seed DURVEK_FAULT_SEED (default 1), so that a
# rerun starts from the same mutations; its figures still vary a little, as
# the targets' coverage does with the files they make.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
seconds="${DURVEK_FAULT_SECONDS:-120}"
seed="${DURVEK_FAULT_SEED:-1}"
every=0
wanted=()
for arg in "$@"; do
  case "$arg" in
    --every-target) every=1 ;;
    -*) echo "usage: $0 [--every-target] [FAULT...]" >&2; exit 2 ;;
    *) wanted+=("$arg") ;;
  esac
done

patches="$root/scripts/planted-faults"
prefix=durvek-planted
. "$root/scripts/planted-common.sh"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# What a target's log says: the kind of finding, or nothing.
finding() {
  local log="$1"
  if grep -aq "ERROR: libFuzzer: deadly signal" "$log"; then echo "abort"
  elif grep -aq "ERROR: AddressSanitizer" "$log"; then echo "address"
  elif grep -aq "runtime error:" "$log"; then echo "undefined"
  elif grep -aq "ERROR: libFuzzer: timeout" "$log"; then echo "hang"
  elif grep -aq "ERROR: libFuzzer: out-of-memory" "$log"; then echo "memory"
  elif grep -aq "ERROR: libFuzzer" "$log"; then echo "other"
  fi
}

# The executions of a target: libFuzzer's final count, or where it has none
# the number of its last status line.
executions() {
  local n
  n=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$1" | grep -o '[0-9]*$' | tail -n1)
  [ -n "$n" ] || n=$(grep -ao '^#[0-9]*' "$1" | tr -d '#' | tail -n1)
  echo "$n"
}

# A script without job control starts its background jobs deaf to Ctrl-C:
# an interrupted run stops the targets of the fault in hand itself.
declare -A pid_of=()
stop_targets() {
  for p in "${pid_of[@]}"; do kill "$p" 2>/dev/null || true; done
  exit 130
}
trap stop_targets INT TERM

printf '%-38s %-16s %-8s %12s %8s  %s\n' "fault" "target" "outcome" "executions" "seconds" "finding"
status=0
caught_count=0
for fault in "${faults[@]}"; do
  patch="$root/scripts/planted-faults/$fault.patch"
  targets=$(sed -n 's/^Targets: //p' "$patch" | head -n1)
  tree="$work/$fault"
  copy_tree "$tree"
  if ! (cd "$tree" && git apply "$patch") 2>"$work/$fault-apply.log"; then
    printf '%-38s %-16s %-8s\n' "$fault" "-" "NO-APPLY"
    sed 's/^/    /' "$work/$fault-apply.log"
    status=1
    continue
  fi
  build="$tree/build-fuzz"
  binaries=()
  for t in $targets; do binaries+=("fuzz_$t"); done
  # Warnings are not errors here: a planted fault may leave a value unused.
  if ! { cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
           -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURVEK_FUZZ=ON -DDURVEK_TESTS=OFF \
           -DDURVEK_WERROR=OFF &&
         cmake --build "$build" -j"${DURVEK_FAULT_JOBS:-4}" --target "${binaries[@]}"
       } >"$work/$fault-build.log" 2>&1; then
    printf '%-38s %-16s %-8s\n' "$fault" "-" "NO-BUILD"
    tail -n 20 "$work/$fault-build.log" | sed 's/^/    /'
    status=1
    continue
  fi

  pid_of=()
  declare -A target_of=() started=()
  for t in $targets; do
    mkdir -p "$tree/corpus-$t"
    started[$t]=$(now)
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -seed="$seed" -artifact_prefix="$tree/found-$t-" "$tree/corpus-$t" \
      >"$tree/$t.log" 2>&1 &
    pid_of[$t]=$!
    target_of[$!]=$t
  done
  caught=0
  running=${#pid_of[@]}
  while [ "$running" -gt 0 ]; do
    done_pid=""
    wait -n -p done_pid "${pid_of[@]}" || true
    [ -n "$done_pid" ] || break
    running=$((running - 1))
    t=${target_of[$done_pid]}
    unset "pid_of[$t]"
    secs=$(elapsed "${started[$t]}" "$(now)")
    kind=$(finding "$tree/$t.log")
    runs=$(executions "$tree/$t.log")
    if [ -n "$kind" ]; then
      printf '%-38s %-16s %-8s %12s %8s  %s\n' "$fault" "$t" "caught" "${runs:-?}" "$secs" "$kind"
      caught=1
      if [ "$every" = 0 ]; then
        for other in "${!pid_of[@]}"; do
          kill "${pid_of[$other]}" 2>/dev/null || true
          wait "${pid_of[$other]}" 2>/dev/null || true
          printf '%-38s %-16s %-8s\n' "$fault" "$other" "stopped"
        done
        running=0
      fi
    else
      printf '%-38s %-16s %-8s %12s %8s\n' "$fault" "$t" "missed" "${runs:-?}" "$secs"
    fi
  done
  unset target_of started
  if [ "$caught" = 1 ]; then
    caught_count=$((caught_count + 1))
  else
    status=1
  fi
  # The build is not needed again; the logs and the inputs found stay in
  # DURVEK_FAULT_WORK when that was given.
  rm -rf "$build"
done
echo "caught $caught_count of ${#faults[@]} planted faults (at most $seconds s a target, empty corpus, seed $seed)"
exit "$status"
