#!/usr/bin/env bash
# The whole fault sweep: every supervised system call of a three-file run
# failed in turn (each class of host error once and persistently, ENOENT
# from the directory's reads among them, a short write, a write reported as
# longer than asked, an end of file, Ctrl-C at the call), in six settings
# (standard output a pipe, a file, or the file of the second result; the
# results absent or there), each outcome held against the tool's rules.
# The same over a small run of durvek-batch, held against what must hold
# whatever failed. ctest runs every second case of it.
# Usage: scripts/fault-sweep.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=${1:-build}
DURVEK_FULL_SWEEP=1 exec "$build/tests/durvek_tests" --gtest_filter='Settings/FaultSweep.*:Settings/BatchFaultSweep.*'
