#!/usr/bin/env bash
# CI: every fuzz target for 30 seconds from its seeds, then once more for as
# long from an empty corpus, the targets side by side in each run. The second
# run holds the targets to what their inputs' shape reaches with no seed.
# Then the tests of the fuzz build itself.
set -euo pipefail
here="$(dirname "$0")"
seconds="${DURVEK_FUZZ_SECONDS:-30}"
status=0
"$here/run-fuzzers.sh" "$seconds" || status=1
"$here/run-fuzzers.sh" --empty "$seconds" || status=1
# The targets' own tests (the whole-file target's scratch directory), in
# the tree run-fuzzers.sh built.
ctest --test-dir "$here/../${DURVEK_FUZZ_BUILD:-build-fuzz}" --output-on-failure || status=1
exit "$status"
