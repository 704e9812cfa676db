#!/usr/bin/env bash
# The whole fault sweep: every supervised system call of a three-file run
# failed in turn (each class of host error once and persistently, a short
# write, an end of file, Ctrl-C at the call), in four settings, each outcome
# held against the tool's rules; the same over a small run of durvek-batch,
# held against what must hold whatever failed. ctest runs every second case.
# Usage: scripts/fault-sweep.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=${1:-build}
DURVEK_FULL_SWEEP=1 exec "$build/tests/durvek_tests" --gtest_filter='Settings/FaultSweep.*:Settings/BatchFaultSweep.*'
