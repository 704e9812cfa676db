#!/usr/bin/env bash
# The manual page renders without a single groff warning, and it states what
# the tool really does: every console line of the run, every exit status, and
# exactly the report locations the tool has.
# Usage: man_test.sh MANPAGE SOURCE_DIR
set -euo pipefail

page=$1
src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# 1. Rendering: any warning (on stderr) or a non-zero exit fails.
rc=0
groff -man -ww -z "$page" 2>"$scratch/warnings" || rc=$?
if [ "$rc" -ne 0 ] || [ -s "$scratch/warnings" ]; then
  fail "groff -man -ww -z exits with $rc"
  cat "$scratch/warnings" >&2
fi

# The page as a reader sees it, unhyphenated, on one line, blanks squeezed.
groff -man -Tascii -P-cbou -rHY=0 -rLL=200n "$page" 2>/dev/null \
  | tr -s ' \n' '  ' >"$scratch/text"
states() { grep -qF -- "$1" "$scratch/text"; }

# 2. The console lines, as the run writes them.
lines=$(sed -n 's/^constexpr std::string_view k[A-Za-z]*Line = "\(.*\)";$/\1/p' \
  "$src/src/run/conversion_run.cpp")
[ "$(printf '%s\n' "$lines" | grep -c .)" -eq 3 ] \
  || fail "expected the usage, warning and no-files lines in conversion_run.cpp, found: $lines"
while IFS= read -r line; do
  [ -n "$line" ] || continue
  states "$line" || fail "the page lacks the console line \"$line\""
done <<<"$lines"
states "Processing title" || fail "the page lacks the Processing line"
states "Runtime error NNN at SSSS:OOOO." || fail "the page lacks the failure report"

# 3. Every exit status, as an entry of EXIT STATUS.
sed -n '/^EXIT STATUS/,/^DIAGNOSTICS/p' \
  < <(groff -man -Tascii -P-cbou -rHY=0 -rLL=200n "$page" 2>/dev/null) >"$scratch/exit"
for code in 0 2 3 4 5 101 106 150 152 160 161 162 200 201 205 207 255; do
  grep -qE "^ +$code +[A-Z]" "$scratch/exit" || fail "EXIT STATUS lacks $code"
done

# 4. The report locations: the page lists exactly those of the tool.
cat "$src/src/run/sites.h" "$src/src/files/sites.h" | sed 's/}, *{/}\n{/g' \
  | sed -n 's/.*{0x\([0-9A-Fa-f]\{4\}\), 0x\([0-9A-Fa-f]\{4\}\)}.*/\1:\2/p' \
  | sort -u >"$scratch/sites"
[ -s "$scratch/sites" ] || fail "no report locations found in sites.h"
grep -oE '\b[0-9A-F]{4}:[0-9A-F]{4}\b' "$scratch/text" | sort -u >"$scratch/listed"
if ! diff -u "$scratch/sites" "$scratch/listed" >&2; then
  fail "report locations differ between sites.h (-) and the page (+)"
fi

exit "$failed"
