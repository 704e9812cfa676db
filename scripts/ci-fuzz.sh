#!/usr/bin/env bash
# CI: every fuzz target for 30 seconds from its seeds, then once more for as
# long from an empty corpus, the targets side by side in each run. The second
# run holds the targets to what their inputs' shape reaches with no seed.
set -euo pipefail
here="$(dirname "$0")"
seconds="${DURVEK_FUZZ_SECONDS:-30}"
status=0
"$here/run-fuzzers.sh" "$seconds" || status=1
"$here/run-fuzzers.sh" --empty "$seconds" || status=1
exit "$status"
