#!/usr/bin/env bash
# Converts the sample files of examples/ in a scratch copy at each clock whose
# results are checked in, and compares every result file byte for byte;
# makes an LF-only copy of a sample right with the README's sed line; and
# runs the README's ways to cut a long file and to split a full directory.
# Usage: examples_test.sh DURVEK EXAMPLES_DIR
set -euo pipefail

durvek=$(realpath "$1")
examples=$(realpath "$2")
batch=${3:+$(realpath "$3")}  # durvek-batch, where it is built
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

# A source with LF line ends, as an editor of this system writes it, reads
# as one long title line and then empty lines, and stops at the 5001st
# record without a result. The README's line-end fix, run twice, gives it
# back its CR LF line ends, byte for byte, and it converts as the sample.
lf_only() {
  local dir=$scratch/lf-only sample=BENCH01.SI1 rc
  local recipe='s/\r*$/\r/'
  grep -qF "sed -i '$recipe' " "$examples/../README.md" \
    || fail "the README does not give the line-end fix sed -i '$recipe'"
  mkdir "$dir"
  tr -d '\r' <"$examples/$sample" >"$dir/$sample"
  cmp -s "$dir/$sample" "$examples/$sample" && fail "$sample has no CR to take away"
  rc=0
  (cd "$dir" && "$durvek" 8 >"$scratch/console-lf") || rc=$?
  [ "$rc" -eq 201 ] || fail "LF-only source: exit code $rc, expected 201"
  tail -c 33 "$scratch/console-lf" | cmp -s - <(printf 'Runtime error 201 at 0002:00A0.\r\n') \
    || fail "LF-only source: the run does not end with the report at 0002:00A0"
  [ ! -e "$dir/${sample%1}G" ] || fail "LF-only source: a result was left"

  sed -i "$recipe" "$dir/$sample"
  sed -i "$recipe" "$dir/$sample"
  cmp "$dir/$sample" "$examples/$sample" >&2 || fail "the fix run twice does not give back $sample"
  rc=0
  (cd "$dir" && "$durvek" 8 >/dev/null) || rc=$?
  [ "$rc" -eq 0 ] || fail "fixed source: exit code $rc"
  cmp "$dir/${sample%1}G" "$examples/expected/8/${sample%1}G" >&2 \
    || fail "fixed source: the result differs from the one checked in"
}
lf_only

# The README's advice for a 5001st record (0002:00A0), each command run
# literally, with NAME the file's name, on a source of the cause it names:
# durvek then converts it.
end_advice() {
  local dir=$scratch/advice row command rc i=0
  row=$(grep '^| 0002:00A0 |' "$examples/../README.md")
  mkdir "$dir"
  local head='T\r\nHD 1200\r\n     1      2      3    4\r\n'
  while IFS='|' read -r marker command; do
    i=$((i + 1))
    [ -n "$command" ] || { fail "the README's 0002:00A0 advice lacks the command for $marker"; continue; }
    mkdir "$dir/$i"
    case $marker in
      no-end) printf "$head" >"$dir/$i/NAME" ;;
      cut) printf "$head     5      6" >"$dir/$i/NAME" ;;
      ctrl-z) printf "$head     5 \032     6      7    8\r\n 0\r\n" >"$dir/$i/NAME" ;;
    esac
    (cd "$dir/$i" && bash -c "$command") || fail "the README's command $command fails"
    mv "$dir/$i/NAME" "$dir/$i/A.SI1"
    rc=0
    (cd "$dir/$i" && "$durvek" 8 >/dev/null) || rc=$?
    [ "$rc" -eq 0 ] || fail "after the README's $command ($marker): exit code $rc"
  done < <(printf '%s\n' "$row" | grep -o '`[^`]*NAME`' | tr -d '`' | grep -v -e '^durvek' -e "^sed -i 's/.r" |
    paste -d'|' <(printf 'no-end\ncut\nctrl-z\n') -)
  [ "$i" -eq 3 ] || fail "the README's 0002:00A0 advice gives $i commands, expected 3"
}
end_advice

# The README's code block that holds KEY, as a user would copy it (from a
# README with CR LF line ends too, as the Windows zip has it).
readme_recipe() {
  awk -v key="$1" '
    { sub(/\r$/, "") }
    /^ *```sh$/ { inside = 1; text = ""; next }
    inside && /^ *```$/ { inside = 0; if (index(text, key)) printf "%s", text; next }
    inside { sub(/^  /, ""); text = text $0 "\n" }' "$examples/../README.md"
}

# The README's cut of a file of more than 5000 records: the parts hold every
# record once, in order, at most 5000 each, with the title, the header and
# an end marker; the lines after the end marker stay out; the original moves
# away; and the directory then converts without a failure.
split_file() {
  local dir=$scratch/split-file recipe rc
  recipe=$(readme_recipe 'RS = ORS')
  [ -n "$recipe" ] || { fail "the README has no recipe to cut a long file"; return; }
  mkdir "$dir"
  awk 'BEGIN { printf "LONG RUN\r\nHD 12000\r\n"
               for (i = 1; i <= 12001; i++) printf "%6d %6d %6d %4d\r\n", i, -i % 9000, i % 16000, i % 99
               printf " 0\r\n  1000      0      0    0\r\n" }' >"$dir/RUN01.SI1"
  cp "$dir/RUN01.SI1" "$scratch/long.SI1"
  (cd "$dir" && bash -c "$recipe") || fail "the README's cut of a long file fails"
  cmp -s "$dir/RUN01.SI1.whole" "$scratch/long.SI1" || fail "the cut did not rename the original whole"
  [ "$(cd "$dir" && ls)" = "$(printf 'RUN01-1.SI1\nRUN01-2.SI1\nRUN01-3.SI1\nRUN01.SI1.whole')" ] \
    || fail "the cut made $(cd "$dir" && ls | tr '\n' ' '), expected three parts"
  local part records=0 n
  for part in "$dir"/RUN01-*.SI1; do
    head -c 20 "$part" | cmp -s - <(printf 'LONG RUN\r\nHD 12000\r\n') || fail "$part lacks the title or the header"
    tail -c 4 "$part" | cmp -s - <(printf ' 0\r\n') || fail "$part lacks the end marker"
    n=$(($(wc -l <"$part") - 3))
    [ "$n" -le 5000 ] || fail "$part holds $n records"
    records=$((records + n))
  done
  [ "$records" -eq 12001 ] || fail "the parts hold $records records, expected 12001"
  cmp -s <(for part in "$dir"/RUN01-*.SI1; do sed '1,2d;$d' "$part"; done) \
    <(sed '1,2d' "$scratch/long.SI1" | head -n 12001) || fail "the parts do not hold the records in order"
  rc=0
  (cd "$dir" && "$durvek" 8 >/dev/null) || rc=$?
  [ "$rc" -eq 0 ] || fail "the cut parts: exit code $rc"
  for part in "$dir"/RUN01-*.SI1; do [ -f "${part%1}G" ] || fail "no result for $part"; done
  # durvek-batch, which searches every depth, takes the parts and nothing
  # else: the original is found nowhere in the tree.
  if [ -n "$batch" ]; then
    rc=0
    (cd "$dir" && $batch 8 >"$scratch/split-batch.out") || rc=$?
    [ "$rc" -eq 0 ] || fail "durvek-batch after the cut: exit code $rc: $(cat "$scratch/split-batch.out")"
  fi
}
split_file

# The README's split of a directory of more sources than a run takes: run as
# given (the tool under test found on PATH as durvek), every source ends in
# a part and every one of them is converted.
split_directory() {
  local dir=$scratch/split-dir recipe i
  recipe=$(readme_recipe 'part$((n / 246))')
  [ -n "$recipe" ] || { fail "the README has no recipe to split a directory"; return; }
  mkdir "$dir" "$scratch/bin"
  ln -s "$durvek" "$scratch/bin/durvek"
  for i in $(seq 1 250); do cp "$examples/SAMPLE.SI1" "$dir/S$i.SI1"; done
  cp "$examples/SAMPLE.SI1" "$dir/lower.si1"
  (cd "$dir" && PATH="$scratch/bin:$PATH" bash -c "$recipe" >/dev/null) \
    || fail "the README's split of a directory fails"
  [ "$(cd "$dir" && ls)" = "$(printf 'part0\npart1')" ] || fail "the split left $(cd "$dir" && ls | tr '\n' ' ')"
  [ "$(ls "$dir"/part0/*.SI1 | wc -l)" -eq 246 ] || fail "part0 does not hold 246 sources"
  [ "$(ls "$dir"/*/*.SIG "$dir"/*/*.siG 2>/dev/null | wc -l)" -eq 251 ] || fail "not every source was converted"
}
split_directory

exit "$failed"
