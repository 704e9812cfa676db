#!/usr/bin/env bash
# CI: every fuzz target for 30 seconds, the targets side by side.
set -euo pipefail
exec "$(dirname "$0")/run-fuzzers.sh" "${DURVEK_FUZZ_SECONDS:-30}"
