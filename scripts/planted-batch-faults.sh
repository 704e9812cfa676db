#!/usr/bin/env bash
# Plants each fault of scripts/planted-batch-faults/ in a copy of the tree,
# one at a time, and runs the test suite's durvek-batch tests against it: a
# fault is caught when a test fails. The copy is configured and built once;
# each fault is then applied, built (only what it touches is rebuilt), tested
# and taken out again, so that every fault meets the same suite.
#
#   scripts/planted-batch-faults.sh [FAULT...]
#
# FAULT is a patch's name or the start of it (03, 03-wrong-column); without
# one, every patch is taken. Prints one line per fault (caught, with the
# first test that failed, or missed, and the seconds) and exits non-zero
# when a fault is missed, a patch does not apply or a build fails.
#
# Each patch is a unified diff with a line that says what the fault is and a
# line "Tests: REGEX" (ctest's -R) before it. The copy and its build go in a
# temporary directory (DURVEK_FAULT_WORK to choose it; it is kept then).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
wanted=("$@")

patches="$root/scripts/planted-batch-faults"
prefix=durvek-batch-planted
. "$root/scripts/planted-common.sh"

# The tree as it stands, uncommitted changes included.
tree="$work/tree"
copy_tree "$tree"
# Open to every user: some tests run the programs as an unprivileged one.
chmod a+rx "$work"
build="$work/build"
cmake -S "$tree" -B "$build" -G Ninja -DDURVEK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# The suite must pass on the tree as it is, or no failure would tell.
all_tests=$(sed -n 's/^Tests: //p' "$root"/scripts/planted-batch-faults/*.patch | sort -u | paste -sd'|')
if ! ctest --test-dir "$build" -R "$all_tests" -j"$(nproc)" --timeout 300 >"$work/baseline.log" 2>&1; then
  echo "the tests fail without a planted fault (see $work/baseline.log):" >&2
  sed -n 's/^\s*[0-9]* - \(.*\) (Failed)$/  \1/p' "$work/baseline.log" >&2
  exit 1
fi

missed=0
for name in "${faults[@]}"; do
  patch="$root/scripts/planted-batch-faults/$name.patch"
  tests=$(sed -n 's/^Tests: //p' "$patch" | head -1)
  start=$(date +%s)
  # patch(1) takes a patch whose context has moved a little; tried dry first,
  # so that one that does not apply whole leaves no hunk behind.
  if ! git -C "$tree" apply "$patch" 2>/dev/null &&
    ! { (cd "$tree" && patch -p1 -s --dry-run <"$patch" >/dev/null) && (cd "$tree" && patch -p1 -s <"$patch"); }; then
    echo "$name: the patch does not apply"
    missed=1
    continue
  fi
  if ! cmake --build "$build" -j"$(nproc)" >"$work/build.log" 2>&1; then
    echo "$name: the build failed (see $work/build.log)"
    missed=1
  else
    log="$work/$name.log"
    if ctest --test-dir "$build" -R "$tests" -j"$(nproc)" --timeout 300 >"$log" 2>&1; then
      echo "$name: MISSED in $(($(date +%s) - start)) s ($(grep -c 'Passed' "$log") tests passed)"
      missed=1
    else
      failed=$(sed -n 's/^\s*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\))$/\1/p' "$log")
      echo "$name: caught in $(($(date +%s) - start)) s by $(echo "$failed" | grep -c .):" \
        "$(echo "$failed" | head -3 | paste -sd' ')"
    fi
  fi
  (cd "$tree" && patch -p1 -R -s <"$patch")
done
# The tree as it was, built again, so that a kept work directory is usable.
cmake --build "$build" -j"$(nproc)" >/dev/null
exit "$missed"
