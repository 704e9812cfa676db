#!/bin/bash
# The rooms of src/ and the arrows between them: which room's files include
# which room's headers, as a table, and a failure for any arrow that runs
# up or sideways. A room may include its own headers and those of the rooms
# below it:
#
#   durvek, batch        the two programs' own parts (neither includes the other)
#   conversion           what both take of a run: clock, source pattern, report
#   format               the file format: reader, rescaling, writer
#   platform/batch       host services durvek-batch alone uses
#   platform             host services both use (posix/, windows/ beneath)
#   numeric              the six-byte real
#   status               a step's outcome and the error numbers
#
#   scripts/check-layers.sh [SRC]     (default: the src/ beside this script)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}

# The room of a path under src/.
room() {
  case $1 in
    platform/batch/*) echo platform/batch ;;
    platform/*) echo platform ;;
    *) echo "${1%%/*}" ;;
  esac
}

# What each room may include besides itself.
allowed() {
  case $1 in
    status) echo "" ;;
    numeric) echo "status" ;;
    platform) echo "status" ;;
    platform/batch) echo "platform status" ;;
    format) echo "numeric platform status" ;;
    conversion) echo "format numeric platform status" ;;
    durvek) echo "conversion format numeric platform status" ;;
    batch) echo "conversion format numeric platform platform/batch status" ;;
    *) echo "?" ;;
  esac
}

declare -A arrows=()
bad=0
cd "$src"
while IFS= read -r file; do
  from=$(room "$file")
  [ "$(allowed "$from")" != "?" ] || { echo "check-layers: $file is in no known room" >&2; bad=1; continue; }
  while IFS= read -r header; do
    [ -n "$header" ] || continue
    [ -e "$header" ] || continue  # a header of a library, not of src/
    to=$(room "$header")
    [ "$to" = "$from" ] && continue
    arrows["$from -> $to"]=$(( ${arrows["$from -> $to"]:-0} + 1 ))
    case " $(allowed "$from") " in
      *" $to "*) ;;
      *) echo "check-layers: $file includes $header: $from may not include $to" >&2; bad=1 ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

echo "includes between the rooms of src/ (from -> to: files' include lines):"
for arrow in "${!arrows[@]}"; do echo "  $arrow: ${arrows[$arrow]}"; done | sort
exit "$bad"
