#!/usr/bin/env bash
# durvek-batch.exe under Wine on its main paths, in a tree of two
# directories: the samples converted byte for byte as checked in, a value
# out of range reported with its file, line and column and the converter's
# own report, a read-only old result and a directory in a result's place
# refused and kept, an old result replaced whole, no temporary file left;
# --check changing nothing; the same report for --jobs 1 and the default;
# every path of the report with '\'; --help naming the README;
# a refused clock a usage error that touches nothing; Ctrl-C (SIGINT, which
# Wine hands to the console control handler) in the middle of a long run:
# exit code 130, every result there whole, no temporary file.
# Usage: batch_test.sh DURVEK_BATCH SOURCE_DIR
set -euo pipefail

tool=$(realpath "$1")
src=$(realpath "$2")
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

make_tree() {
  mkdir -p "$1/a" "$1/b/deep"
  cp "$src"/examples/*.SI1 "$1/a/"
  cp "$src"/examples/*.SI1 "$1/b/deep/"
  printf 'T\r\nHD 1\r\n     1      2      3    4\r\n 40000      1      2    3\r\n 0\r\n' >"$1/b/BIG.SI1"
  printf 'old read-only' >"$1/a/HEADONLY.SIG"
  chmod 0444 "$1/a/HEADONLY.SIG"
  printf 'old' >"$1/b/deep/SAMPLE.SIG"
  mkdir "$1/b/deep/BENCH01.SIG"
}
# Every entry: name, size, mode, modification time and bytes. (Access times
# are held by the POSIX build's tests; reading the tree here would move them.)
snapshot() {
  (cd "$1" && find . -printf '%p %s %m %T@\n' | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort)
}
run() {  # DIR OUT ARGS...: the tool in DIR, standard output to OUT; prints the exit code
  local dir=$1 out=$2 rc=0
  shift 2
  (cd "$dir" && "$tool" "$@" >"$out" 2>"$out.err") || rc=$?
  echo "$rc"
}

# --check: nothing changes, and the failures are those of the conversion.
make_tree "$scratch/checked"
before=$(snapshot "$scratch/checked")
rc=$(run "$scratch/checked" "$scratch/check.txt" --check 8 a b)
[ "$rc" -eq 1 ] || fail "--check exits with $rc, not 1"
[ "$(snapshot "$scratch/checked")" = "$before" ] || fail "--check changed the tree"

# The conversion, with one job and with the default.
make_tree "$scratch/one"
make_tree "$scratch/many"
rc=$(run "$scratch/one" "$scratch/one.txt" --jobs 1 8 a b)
[ "$rc" -eq 1 ] || fail "the conversion exits with $rc, not 1"
rc=$(run "$scratch/many" "$scratch/many.txt" 8 a b)
cmp -s "$scratch/one.txt" "$scratch/many.txt" || fail "the report differs between --jobs 1 and the default"
cmp -s "$scratch/one.txt" "$scratch/check.txt" || fail "--check reports otherwise than the conversion"
tr -d '\r' <"$scratch/one.txt" >"$scratch/report"
# Every path with Windows' separator.
for line in 'b\BIG.SI1:4:1: error 201: the colA value 40000' "    Runtime error 201 at 0002:0070." \
  'a\HEADONLY.SI1: error 5: the result a\HEADONLY.SIG cannot be replaced: it is read-only' \
  "    Runtime error 005 at 0004:0010." 'b\deep\BENCH01.SI1: error 5: the result b\deep\BENCH01.SIG cannot be written: a directory of that name stands in its place'; do
  grep -qF -- "$line" "$scratch/report" || fail "the report lacks \"$line\": $(cat "$scratch/report")"
done

t=$scratch/one
cmp -s "$t/a/BENCH01.SIG" "$src/examples/expected/8/BENCH01.SIG" || fail "a/BENCH01.SIG differs"
cmp -s "$t/a/SAMPLE.SIG" "$src/examples/expected/8/SAMPLE.SIG" || fail "a/SAMPLE.SIG differs"
cmp -s "$t/b/deep/SAMPLE.SIG" "$src/examples/expected/8/SAMPLE.SIG" || fail "the old b/deep/SAMPLE.SIG not replaced whole"
cmp -s "$t/b/deep/HEADONLY.SIG" "$src/examples/expected/8/HEADONLY.SIG" || fail "b/deep/HEADONLY.SIG differs"
[ "$(cat "$t/a/HEADONLY.SIG")" = "old read-only" ] || fail "the read-only old result changed"
[ -d "$t/b/deep/BENCH01.SIG" ] || fail "the directory in a result's place is gone"
[ ! -e "$t/b/BIG.SIG" ] || fail "a result for the failed source"
left=$(find "$scratch/one" "$scratch/many" "$scratch/checked" -name '*.tmp')
[ -z "$left" ] || fail "temporary files left: $left"

# JSON Lines: one object a source, then the summary.
rc=$(run "$scratch/many" "$scratch/json.txt" --json --check 8 a b)
[ "$(grep -c '"source"' "$scratch/json.txt")" -eq 7 ] || fail "not seven JSON objects of sources"
tail -n 1 "$scratch/json.txt" | tr -d '\r' | grep -qx '{"summary":{"checked":4,"failed":3,"warned":2},"version":2}' \
  || fail "the JSON summary is $(tail -n 1 "$scratch/json.txt")"

# --help names the README of the zip, as durvek.exe's does.
"$tool" --help 2>&1 | tr -d '\r' |
  grep -qxF 'Manual: README.md (durvek-batch), in the zip that durvek-batch.exe came in.' ||
  fail "--help does not name the README"

# A refused clock: exit 2, nothing looked at.
make_tree "$scratch/refused"
before=$(snapshot "$scratch/refused")
rc=$(run "$scratch/refused" "$scratch/refused.txt" abc a b)
[ "$rc" -eq 2 ] || fail "a refused clock exits with $rc, not 2"
[ "$(snapshot "$scratch/refused")" = "$before" ] || fail "a refused clock changed the tree"

# Ctrl-C in the middle of a long run.
long=$scratch/long
mkdir -p "$long/ref"
printf '%6d %6d %6d %4d\r\n' $(for i in $(seq 1 5000); do echo 100 200 300 $((i % 1000)); done) >"$scratch/records"
{ printf 'T\r\nHD 100\r\n'; cat "$scratch/records"; printf ' 0\r\n'; } >"$long/ref/R.SI1"
(cd "$long/ref" && "$tool" 8 >/dev/null 2>&1) || fail "the reference run failed"
mkdir "$long/run"
for i in $(seq 100 299); do cp "$long/ref/R.SI1" "$long/run/S$i.SI1"; done
(cd "$long/run" && exec "$tool" --jobs 2 8 >/dev/null 2>"$scratch/long.err") &
pid=$!
for _ in $(seq 1 200); do [ -e "$long/run/S103.SIG" ] && break; sleep 0.05; done
kill -INT "$pid"
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 130 ] || fail "a long run stopped: exit code $rc, want 130"
done_count=0
for r in "$long"/run/*.SIG; do
  [ -e "$r" ] || continue
  done_count=$((done_count + 1))
  cmp -s "$r" "$long/ref/R.SIG" || fail "$(basename "$r") is not whole after the stop"
done
[ "$done_count" -gt 0 ] && [ "$done_count" -lt 200 ] || fail "a long run stopped: $done_count of 200 results"
[ -z "$(find "$long" -name '*.tmp')" ] || fail "temporary files left after the stop"
grep -q "stopped after" "$scratch/long.err" || fail "no line says how far the run got: $(cat "$scratch/long.err")"
echo "a long run stopped: exit $rc after $done_count of 200 results"

# What the format reads silently, and a source without an end marker,
# named at the same places as on Linux, the advice in PowerShell's form.
truth=$scratch/truth
mkdir -p "$truth"
printf 'T\r\nHD 1\r\n     1      2      3    4\r\n     1 \t    2      3    4\r\n 0\r\n' >"$truth/TAB.SI1"
printf 'T\r\nHD 1\r\n     1      2      3    4\r\n' >"$truth/NOEND.SI1"
rc=0
(cd "$truth" && "$tool" --check 8 >"$scratch/truth.out" 2>/dev/null) || rc=$?
[ "$rc" -eq 1 ] || fail "the truth tree exits with $rc, want 1"
grep -q "TAB.SI1:4:8: warning: the colB field" "$scratch/truth.out" \
  || fail "a tab in a field is not named at 4:8: $(cat "$scratch/truth.out")"
grep -qF "NOEND.SI1:3: error 201: no end marker after line 3" "$scratch/truth.out" \
  || fail "no end marker is not placed at line 3: $(cat "$scratch/truth.out")"
grep -qF "[IO.File]::AppendAllText((Convert-Path -LiteralPath 'NOEND.SI1'), \" 0\`r\`n\")" \
  "$scratch/truth.out" || fail "the advice is not PowerShell's: $(cat "$scratch/truth.out")"
echo "the truth tree: places as on Linux, advice in PowerShell"

exit "$failed"
