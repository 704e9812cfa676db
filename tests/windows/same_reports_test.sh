#!/usr/bin/env bash
# The Windows build (under Wine) and the POSIX build give the same console
# bytes, exit code and directory afterwards, scenario by scenario.
# Usage: same_reports_test.sh POSIX_DURVEK WINDOWS_DURVEK WINDOWS_LIST
# (WINDOWS_DURVEK runs durvek.exe under Wine; WINDOWS_LIST lists the current
# directory as Windows yields it.)
set -euo pipefail

posix=$(realpath "$1")
windows=$(realpath "$2")
list=$(realpath "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

crlf() { printf '%s\r\n' "$@"; }

# Each scenario makes its files in the current directory and names the clock
# and the exit code both builds must give.
scenario_source_gone() {  # a listed source whose file went away: 2
  # Two sources of the same bytes; the one listed second is removed while
  # the tool, past its search, waits for its first console line to be taken
  # (standard output is a pipe kept full). Which name comes first is the
  # host's business, so this scenario's directory is compared without names.
  crlf "same" "HD 100" "$(printf '%6d %6d %6d %4d' 10 20 30 40)" " 0" >A.SI1
  cp A.SI1 B.SI1
  echo "8 2 gone"
}
scenario_directory_named_like_a_source() {  # 5
  mkdir OLD.SI1
  echo "8 5 -"
}
scenario_record_out_of_range() {  # 201, the partial result removed
  {
    crlf "bad" "HD 16384"
    for i in $(seq 1 40); do printf '%6d %6d %6d %4d\r\n' -32768 -24576 -16384 "$i"; done
    printf '%6d %6d %6d %4d\r\n' -32768 -32768 -32768 0
    crlf " 0"
  } >BAD.SI1
  echo "4 201 -"
}

# The state of the directory: every name, its kind and its bytes; with
# "nameless", the kinds and bytes only, in order of the bytes.
state() {
  (cd "$1" && for f in $(ls -A | LC_ALL=C sort); do
    if [ "$2" = nameless ]; then n=; else n="$f "; fi
    if [ -L "$f" ]; then echo "${n}link"; elif [ -d "$f" ]; then echo "${n}dir";
    else echo "$n$(od -An -tx1 "$f" | tr -d ' \n')"; fi
  done | LC_ALL=C sort)
}

# The names in the order the host of a build yields them to the tool.
listed() {
  if [ "$1" = posix ]; then (cd "$2" && ls -f | grep -v '^\.\.\?$'); else (cd "$2" && "$list"); fi
}

# Runs the build in dir at clock with standard output a pipe that is full
# until the listed source after the first is removed.
run_with_source_gone() {
  local build=$1 dir=$2 clock=$3 out=$4
  local second
  second=$(listed "$build" "$dir" | grep -i '\.si1$' | sed -n 2p)
  local fifo=$scratch/fifo-$build
  mkfifo "$fifo"
  exec 7<>"$fifo" 8>"$fifo" 9<"$fifo"
  exec 7<&-
  head -c 65536 /dev/zero >&8  # the pipe's whole capacity
  (cd "$dir" && exec "${!build}" "$clock") >&8 &
  local pid=$!
  exec 8>&-
  sleep 2
  rm "$dir/$second"
  cat <&9 | tail -c +65537 >"$out"
  exec 9<&-
  local rc=0
  wait "$pid" || rc=$?
  return "$rc"
}

for s in source_gone directory_named_like_a_source record_out_of_range; do
  for build in posix windows; do
    dir=$scratch/$s-$build
    mkdir "$dir"
    read -r clock want how < <(cd "$dir" && "scenario_$s")
    rc=0
    if [ "$how" = gone ]; then
      run_with_source_gone "$build" "$dir" "$clock" "$scratch/$s-$build.out" || rc=$?
    else
      (cd "$dir" && "${!build}" "$clock" >"$scratch/$s-$build.out") || rc=$?
    fi
    echo "$rc" >"$scratch/$s-$build.rc"
    [ "$rc" = "$want" ] || { echo "FAIL: $s: $build exit code $rc, want $want" >&2; failed=1; }
  done
  for part in out rc; do
    cmp -s "$scratch/$s-posix.$part" "$scratch/$s-windows.$part" \
      || { echo "FAIL: $s: $part differs" >&2; od -c "$scratch/$s-posix.$part" "$scratch/$s-windows.$part" >&2; failed=1; }
  done
  kind=named
  [ "$how" = gone ] && kind=nameless
  diff <(state "$scratch/$s-posix" $kind) <(state "$scratch/$s-windows" $kind) >&2 \
    || { echo "FAIL: $s: directories differ" >&2; failed=1; }
  echo "$s: exit $(cat "$scratch/$s-windows.rc") on both, console:"
  tr -d '\r' <"$scratch/$s-windows.out" | sed 's/^/  /'
  echo "  directory afterwards: $(cd "$scratch/$s-windows" && ls -A | tr '\n' ' ')"
done
exit "$failed"
