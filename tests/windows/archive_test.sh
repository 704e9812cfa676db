#!/usr/bin/env bash
# durvek-batch.exe under Wine with the archive options: results in a tree
# of their own (--output, given with '\') with the archive unchanged and
# the results those of a run in place; --update converting nothing the
# second time and exactly the source touched and the result edited after;
# --files0-from from standard input and from a file, with '\' in its
# paths; --exclude without regard to case; two shards whose union is one
# run; and two names differing only in case refused as one result.
# Usage: archive_test.sh DURVEK_BATCH SOURCE_DIR
set -euo pipefail

tool=$(realpath "$1")
src=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

make_tree() {
  mkdir -p "$1/a" "$1/b/deep" "$1/old"
  cp "$src"/examples/*.SI1 "$1/a/"
  cp "$src"/examples/*.SI1 "$1/b/deep/"
  cp "$src"/examples/SAMPLE.SI1 "$1/old/"
}
snapshot() {
  (cd "$1" && find . -printf '%p %s %m %T@\n' | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort)
}
files() {  # the results under DIR with their bytes, the update logs left out
  (cd "$1" && find . -type f ! -name '.durvek-batch*' -exec md5sum {} + | LC_ALL=C sort)
}
run() {  # DIR ARGS...: the tool in DIR, both its streams to $scratch/said; prints the exit code
  local dir=$1 rc=0
  shift
  (cd "$dir" && "$tool" "$@" >"$scratch/stdout" 2>"$scratch/stderr") || rc=$?
  cat "$scratch/stdout" "$scratch/stderr" | tr -d '\r' >"$scratch/said"
  echo "$rc"
}
says() { grep -qF -- "$1" "$scratch/said" || fail "$2: $(cat "$scratch/said")"; }

# --output: the archive as it was, the results those of a run in place.
make_tree "$scratch/arc"
make_tree "$scratch/ref"
rc=$(run "$scratch" 8 ref)
before=$(snapshot "$scratch/arc")
rc=$(run "$scratch" -o 'out\sub' 8 arc)
[ "$rc" -eq 0 ] || fail "--output exits with $rc: $(cat "$scratch/said")"
[ "$(snapshot "$scratch/arc")" = "$before" ] || fail "--output changed the archive"
for r in a/SAMPLE.SIG a/BENCH01.SIG a/HEADONLY.SIG b/deep/SAMPLE.SIG old/SAMPLE.SIG; do
  cmp -s "$scratch/out/sub/$r" "$scratch/ref/$r" || fail "out/sub/$r is not the result in place"
done

# --update: nothing the second time, then what changed alone.
rc=$(run "$scratch" --update -o out2 8 arc)
says "7 converted, 0 up to date" "the first --update run"
rc=$(run "$scratch" --update -o out2 8 arc)
says "0 converted, 7 up to date" "the second --update run"
sleep 0.1
touch "$scratch/arc/old/SAMPLE.SI1"
printf 'edited' >"$scratch/out2/b/deep/BENCH01.SIG"
rc=$(run "$scratch" --update --json -o out2 8 arc)
says "2 converted, 5 up to date" "--update after a touch and an edit"
converted=$(grep '"converted"' "$scratch/stdout" | grep -o '"source":"[^"]*"' | tr '\n' ' ')
[ "$converted" = '"source":"arc\\b\\deep\\BENCH01.SI1" "source":"arc\\old\\SAMPLE.SI1" ' ] \
  || fail "--update converted $converted"
cmp -s "$scratch/out2/b/deep/BENCH01.SIG" "$scratch/ref/b/deep/BENCH01.SIG" \
  || fail "the edited result not converted again"
[ -f "$scratch/out2/.durvek-batch.log" ] || fail "no update log in out2"

# --files0-from: standard input and a file, '\' in a path, beside a path.
printf 'a/SAMPLE.SI1\0b\\deep\\BENCH01.SI1\0' >"$scratch/list"
rc=$(cd "$scratch/arc" && "$tool" --files0-from - --check 8 <"$scratch/list" 2>&1 >/dev/null | tr -d '\r' |
  grep -c '^durvek-batch: 2 checked') || true
[ "$rc" -eq 1 ] || fail "--files0-from - did not check the two listed sources"
rc=$(run "$scratch/arc" --files0-from ../list -o ../out3 8 old)
says "3 converted" "--files0-from FILE beside a path"
[ -f "$scratch/out3/b/deep/BENCH01.SIG" ] || fail "the listed b\\deep\\BENCH01.SI1 not under out3/b/deep"

# --exclude: case does not count on Windows.
rc=$(run "$scratch" --check --exclude DEEP --exclude 'a/*.si1' 8 arc)
says "1 checked" "--exclude DEEP and a/*.si1"

# --shard: two halves make one run.
rc=$(run "$scratch" --shard 1/2 -o halves 8 arc)
rc=$(run "$scratch" --shard 2/2 -o halves 8 arc)
[ "$(files "$scratch/halves")" = "$(files "$scratch/out2")" ] || fail "two shards differ from one run"

# Names differing only in case are one result here.
mkdir -p "$scratch/case/d1" "$scratch/case/d2"
cp "$src/examples/SAMPLE.SI1" "$scratch/case/d1/X.SI1"
cp "$src/examples/BENCH01.SI1" "$scratch/case/d2/x.si1"
rc=$(run "$scratch/case" -o out 8 d1 d2)
[ "$rc" -eq 1 ] || fail "a clash in case exits with $rc, not 1"
says 'd1\X.SI1: error 5: its result out\X.SIG is also the result of d2\x.si1' "the clash"
[ -z "$(ls -A "$scratch/case/out" 2>/dev/null)" ] || fail "a result written for a clash"

exit "$failed"
