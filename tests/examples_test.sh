#!/usr/bin/env bash
# Converts the sample files of examples/ in a scratch copy at each clock whose
# results are checked in, and compares every result file byte for byte.
# Usage: examples_test.sh DURVEK EXAMPLES_DIR
set -euo pipefail

durvek=$(realpath "$1")
examples=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

fail() { echo "FAIL: $*" >&2; failed=1; }

# run CLOCK EXPECTED_CLOCK WARNING: converts a fresh copy at CLOCK and compares
# with the results checked in for EXPECTED_CLOCK; WARNING is 1 when the clock
# line must come first.
run() {
  local clock=$1 expected_dir=$examples/expected/$2 warning=$3
  local dir=$scratch/run-$clock
  mkdir "$dir"
  cp "$examples"/*.SI1 "$dir"/
  local rc=0
  (cd "$dir" && "$durvek" "$clock" >"$scratch/console-$clock") || rc=$?
  [ "$rc" -eq 0 ] || fail "clock $clock: exit code $rc"

  # The console: the optional warning, then one line per file with its title,
  # in directory order, each ended by CR LF.
  local console=$scratch/console-$clock want=$scratch/want-$clock
  : >"$want"
  if [ "$warning" = 1 ]; then
    printf 'WARNING : Clock speed too high, limiting to 35.8 ...\r\n' >"$want"
    cmp -s <(head -c "$(stat -c %s "$want")" "$console") "$want" \
      || fail "clock $clock: the warning line does not come first"
  fi
  for source in "$examples"/*.SI1; do
    # The title: the bytes up to the first CR or Ctrl-Z, at most 255.
    printf 'Processing %s\r\n' "$(tr '\r\032' '\n\n' <"$source" | head -n 1 | head -c 255)"
  done | LC_ALL=C sort >>"$want"
  if ! cmp -s <(LC_ALL=C sort "$console") <(LC_ALL=C sort "$want"); then
    fail "clock $clock: console output differs"
    od -c "$console" >&2
  fi

  # Exactly one result per source, each byte for byte as checked in.
  for source in "$examples"/*.SI1; do
    local name
    name=$(basename "$source" .SI1).SIG
    if [ ! -f "$dir/$name" ]; then
      fail "clock $clock: $name not written"
    elif ! cmp "$dir/$name" "$expected_dir/$name" >&2; then
      fail "clock $clock: $name differs from $expected_dir/$name"
    fi
  done
  local made wanted
  made=$(cd "$dir" && ls | LC_ALL=C sort | tr '\n' ' ')
  wanted=$(cd "$examples" && for f in *.SI1; do echo "$f"; echo "${f%1}G"; done | LC_ALL=C sort | tr '\n' ' ')
  [ "$made" = "$wanted" ] || fail "clock $clock: directory holds '$made', expected '$wanted'"
}

[ -d "$examples/expected" ] || { echo "no $examples/expected" >&2; exit 1; }
for clock in 4.77 8 35.8; do
  [ -d "$examples/expected/$clock" ] || fail "no expected results for clock $clock"
  run "$clock" "$clock" 0
done
# Every clock above the limit is cut to it: same results, with the warning.
run 36 35.8 1

exit "$failed"
