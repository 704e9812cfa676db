#!/usr/bin/env bash
# The manual pages render without a single groff warning and with a NAME line
# that the manual's index can read, carry the project's version, and state
# what the tool really does: every console line of the run, the help text
# and the version line, every exit status, and exactly the report locations
# the tool has.
# durvek-batch(1) is held against its code and its --help the same way.
# Usage: man_test.sh MAN_DIR SOURCE_DIR VERSION [DURVEK_BATCH]
set -euo pipefail

man=$1
src=$2
version=$3
batch=${4:-}
page=$man/durvek.1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# 1. Rendering, for print and for the terminals man writes to (a glyph
# that a plain ASCII terminal lacks would vanish there): any warning (on
# stderr) or a non-zero exit fails; the NAME section is one that lexgrog
# (man-db's index) understands; the header line carries the version.
for p in "$man/durvek.1" "$man/durvek.5" "$man/durvek-batch.1"; do
  for device in ps ascii utf8; do
    rc=0
    groff -man -ww -z -T"$device" "$p" 2>"$scratch/warnings" || rc=$?
    if [ "$rc" -ne 0 ] || [ -s "$scratch/warnings" ]; then
      fail "groff -man -ww -z -T$device $p exits with $rc"
      cat "$scratch/warnings" >&2
    fi
  done
  if command -v lexgrog >/dev/null; then
    lexgrog "$p" >"$scratch/lexgrog" 2>&1 || fail "lexgrog cannot read the NAME of $p: $(cat "$scratch/lexgrog")"
  else
    echo "lexgrog not installed (man-db): NAME section of $p not checked"
  fi
  grep -qE "^\.TH DURVEK(-BATCH)? [15] [0-9]{4}-[0-9]{2}-[0-9]{2} \"durvek $version\"" "$p" \
    || fail "$p does not carry a date and the version $version in its .TH line"
done

# The page as a reader sees it, unhyphenated, on one line, blanks squeezed.
render() { groff -man -Tascii -P-cbou -rHY=0 -rLL=200n "$1" 2>/dev/null; }
render "$page" | tr -s ' \n' '  ' >"$scratch/text"
states() { grep -qF -- "$1" "$scratch/text"; }

# The line-end fix for LF-only sources is the one that can be run twice
# (the README's, which the examples test runs), in both pages.
for p in "$man/durvek.1" "$man/durvek.5"; do
  render "$p" | grep -qF "sed -i 's/\r*\$/\r/' " || fail "$p lacks the line-end fix sed -i 's/\r*\$/\r/'"
done

# 2. The console lines, as the run writes them.
# The usage and no-files lines are durvek's own; the warning line, which
# durvek-batch writes too, stands in the shared part of the run.
lines=$(sed -n 's/^constexpr std::string_view k[A-Za-z]*Line = "\(.*\)";$/\1/p' \
  "$src/src/durvek/conversion_run.cpp"
  sed -n '/std::string_view kClockLimitedLine =$/{n;s/^ *"\(.*\)";$/\1/p;}' \
  "$src/src/conversion/clock_argument.h")
[ "$(printf '%s\n' "$lines" | grep -c .)" -eq 3 ] \
  || fail "expected the usage, warning and no-files lines in conversion_run.cpp and clock_argument.h, found: $lines"
while IFS= read -r line; do
  [ -n "$line" ] || continue
  states "$line" || fail "the page lacks the console line \"$line\""
done <<<"$lines"
states "Processing title" || fail "the page lacks the Processing line"
states "Runtime error NNN at SSSS:OOOO." || fail "the page lacks the failure report"

# The two options, as the tool knows them, and their place in the page.
options=$(sed -n 's/^constexpr std::string_view k[A-Za-z]*Option = "\(.*\)";$/\1/p' \
  "$src/src/durvek/options.cpp")
[ "$(printf '%s\n' "$options" | grep -c .)" -eq 2 ] \
  || fail "expected --help and --version in options.cpp, found: $options"
render "$page" | sed -n '/^OPTIONS/,/^EXIT STATUS/p' >"$scratch/options"
while IFS= read -r option; do
  grep -qE "^ +$option( |$)" "$scratch/options" || fail "OPTIONS lacks $option"
done <<<"$options"

# 3. Every exit status, as an entry of EXIT STATUS.
render "$page" | sed -n '/^EXIT STATUS/,/^DIAGNOSTICS/p' >"$scratch/exit"
for code in 0 2 3 4 5 101 106 150 152 160 161 162 200 201 205 207 255; do
  grep -qE "^ +$code +[A-Z]" "$scratch/exit" || fail "EXIT STATUS lacks $code"
done

# 4. The report locations: the page lists exactly those of the tool.
cat "$src/src/conversion/sites.h" "$src/src/format/sites.h" | sed 's/}, *{/}\n{/g' \
  | sed -n 's/.*{0x\([0-9A-Fa-f]\{4\}\), 0x\([0-9A-Fa-f]\{4\}\)}.*/\1:\2/p' \
  | sort -u >"$scratch/sites"
[ -s "$scratch/sites" ] || fail "no report locations found in sites.h"
render "$page" | sed -n '/^ *Report locations/,/^[A-Z]/p' | tr -s ' \n' '  ' \
  | grep -oE '\b[0-9A-F]{4}:[0-9A-F]{4}\b' | sort -u >"$scratch/listed"
if ! diff -u "$scratch/sites" "$scratch/listed" >&2; then
  fail "report locations differ between sites.h (-) and the page's table (+)"
fi

# The README's table of what to do after a failure lists the same
# locations, each with its causes and the way out filled in.
readme=$src/README.md
sed -n '/^## After a failure/,/^## /p' "$readme" | grep -E '^\| *[0-9A-F]{4}:' >"$scratch/rows" || true
grep -oE '\b[0-9A-F]{4}:[0-9A-F]{4}\b' <(cut -d'|' -f2 "$scratch/rows") | sort -u >"$scratch/readme-sites"
if ! diff -u "$scratch/sites" "$scratch/readme-sites" >&2; then
  fail "report locations differ between sites.h (-) and the README's After a failure table (+)"
fi
awk -F'|' 'NF < 5 || $3 ~ /^ *$/ || $4 ~ /^ *$/ { print }' "$scratch/rows" >"$scratch/empty"
[ ! -s "$scratch/empty" ] || fail "README rows without what failed or what to do: $(cat "$scratch/empty")"

# The README's ways out of a failure (cutting a long file, splitting a full
# directory), which the examples test runs, stand in the page as they are.
render "$page" | sed 's/^ *\$ //; s/^ *//' >"$scratch/page-lines"
for key in 'RS = ORS' 'part$((n / 246))'; do
  block=$(awk -v key="$key" '
    /^ *```sh$/ { inside = 1; text = ""; next }
    inside && /^ *```$/ { inside = 0; if (index(text, key)) printf "%s", text; next }
    inside { sub(/^ */, ""); text = text $0 "\n" }' "$readme")
  [ -n "$block" ] || { fail "the README has no recipe with $key"; continue; }
  while IFS= read -r line; do
    grep -qxF -- "$line" "$scratch/page-lines" || fail "the page lacks the README's recipe line: $line"
  done <<<"$block"
done

# 5. The sections in the order of the manual's own conventions.
render "$page" | grep -E '^[A-Z][A-Z ]+$' | tr '\n' ',' >"$scratch/sections"
want="NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,DIAGNOSTICS,FILES,NOTES,CAVEATS,EXAMPLES,REPORTING BUGS,COPYRIGHT,SEE ALSO,"
[ "$(cat "$scratch/sections")" = "$want" ] \
  || fail "sections of durvek(1) are $(cat "$scratch/sections"), expected $want"

# 6. durvek-batch(1): every option of the code (src/batch/main.cpp) in
# OPTIONS and in --help, and no option in OPTIONS that the code lacks;
# every exit status of the code in EXIT STATUS; the sections in order.
bpage=$man/durvek-batch.1
render "$bpage" | sed -n '/^OPTIONS/,/^EXIT STATUS/p' >"$scratch/boptions"
{
  grep -oE 'add_(flag|option)\("(-[a-z],)?--[a-z0-9-]+"' "$src/src/batch/main.cpp" |
    grep -oE -- '--[a-z0-9-]+'
  grep -oE 'set_version_flag\("--[a-z]+"' "$src/src/batch/main.cpp" | grep -oE -- '--[a-z]+'
  echo --help
} | sort -u >"$scratch/bcode"
[ "$(grep -c . "$scratch/bcode")" -ge 7 ] || fail "expected the options of durvek-batch in main.cpp, found: $(cat "$scratch/bcode")"
grep -oE '^ +(-[a-z], )?--[a-z0-9-]+' "$scratch/boptions" | grep -oE -- '--[a-z0-9-]+' |
  sort -u >"$scratch/bpage"
diff -u "$scratch/bcode" "$scratch/bpage" >&2 || fail "options differ between main.cpp (-) and durvek-batch(1) (+)"
if [ -n "$batch" ]; then
  "$batch" --help >"$scratch/bhelp" || fail "durvek-batch --help exits with $?"
  while IFS= read -r option; do
    grep -qE -- "(^|[ ,])$option( |,|$)" "$scratch/bhelp" || fail "durvek-batch --help lacks $option"
  done <"$scratch/bcode"
  "$batch" --version | grep -qx "durvek-batch $version" || fail "durvek-batch --version is not durvek-batch $version"
else
  echo "durvek-batch not given: its --help not checked"
fi
render "$bpage" | sed -n '/^EXIT STATUS/,/^DIAGNOSTICS/p' >"$scratch/bexit"
codes=$(sed -n 's/^\(inline \)\{0,1\}constexpr int kExit[A-Za-z]* = \([0-9]*\);$/\2/p' \
  "$src/src/batch/main.cpp" "$src/src/platform/batch/stop.h")
[ "$(printf '%s\n' "$codes" | grep -c .)" -eq 4 ] || fail "expected four exit codes of durvek-batch, found: $codes"
for code in $codes; do
  grep -qE "^ +$code( |$)" "$scratch/bexit" || fail "EXIT STATUS of durvek-batch(1) lacks $code"
done
# The temporary name as the README writes it, and every member of the JSON
# report (src/batch/report.cpp) in the page's list of them.
render "$bpage" | tr -s ' \n' '  ' >"$scratch/btext"
grep -qF '.RESULT.PID-N.tmp' "$scratch/btext" || fail "durvek-batch(1) lacks the temporary name .RESULT.PID-N.tmp"
grep -qF '.RESULT.PID-N.tmp' "$src/README.md" || fail "the README lacks the temporary name .RESULT.PID-N.tmp"
members=$(grep -oE '(j\[|\{)"[a-z]+"' "$src/src/batch/report.cpp" | sed -E 's/.*"([a-z]+)"/\1/' | sort -u)
[ "$(printf '%s\n' "$members" | grep -c .)" -ge 12 ] || fail "expected the JSON members in report.cpp, found: $members"
render "$bpage" | sed -n '/^ *The JSON report/,/^NOTES/p' >"$scratch/bjson"
for member in $members; do
  grep -qE "(^ +$member( |$)|[ \"]$member[\" ])" "$scratch/bjson" || fail "durvek-batch(1) lacks the JSON member $member"
done
render "$bpage" | grep -E '^[A-Z][A-Z ]+$' | tr '\n' ',' >"$scratch/bsections"
bwant="NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,DIAGNOSTICS,NOTES,EXAMPLES,REPORTING BUGS,COPYRIGHT,SEE ALSO,"
[ "$(cat "$scratch/bsections")" = "$bwant" ] \
  || fail "sections of durvek-batch(1) are $(cat "$scratch/bsections"), expected $bwant"

exit "$failed"
