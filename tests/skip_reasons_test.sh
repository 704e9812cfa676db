#!/usr/bin/env bash
# ctest's own output says why a test is skipped.
# 1. A tool missing at configure time: a tree configured where lintian,
#    valgrind and GNU time cannot be found lists the tests that need them as
#    skipped entries that name the missing tool.
# 2. A host feature missing when the tests run: an entry named after the
#    reason shows beside the skipped tests. Made real here by taking
#    CAP_SYS_ADMIN away (setpriv), without which there are no fanotify
#    permission events and no mount namespace; where the feature is missing
#    already, the run is checked as it is.
# 3. The same for seccomp, refused to ctest and all it starts by
#    WITHOUT_SECCOMP, as on a kernel without it.
# Usage: skip_reasons_test.sh TESTS_BUILD_DIR SOURCE_DIR CXX_COMPILER WITHOUT_SECCOMP
set -euo pipefail

tests=$(realpath "$1")
src=$(realpath "$2")
cxx=$3
without_seccomp=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# 1. Configured with the usual program directories out of find_program's
# reach (the compiler and make given by their paths), then listed and run.
if command -v make >/dev/null; then
  generator=("Unix Makefiles" "$(command -v make)")
else
  generator=(Ninja "$(command -v ninja)")
fi
cmake -S "$src" -B "$scratch/tree" -G "${generator[0]}" -DCMAKE_MAKE_PROGRAM="${generator[1]}" \
  -DCMAKE_CXX_COMPILER="$cxx" -DDURVEK_LTO=OFF \
  "-DCMAKE_IGNORE_PATH=/usr/bin;/bin;/usr/sbin;/sbin;/usr/local/bin;/usr/local/sbin" \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; exit 1; }
ctest --test-dir "$scratch/tree" -R '^(debian_lintian|memory|batch_memory_growth)' >"$scratch/tools" 2>&1 || true
cat "$scratch/tools"
for want in 'debian_lintian \(skipped: lintian not installed, apt-get install lintian\)' \
  'memory \(skipped: valgrind not installed, apt-get install valgrind\)' \
  'batch_memory_growth \(skipped: /usr/bin/time not installed, apt-get install time\)'; do
  grep -qE "Test +#[0-9]+: $want \.+\*\*\*Skipped" "$scratch/tools" \
    || { echo "FAIL: ctest's output does not show the skipped entry $want" >&2; exit 1; }
done

# The build's own test list takes the probe's entries in.
grep -qF "host_features.cmake" "$tests/CTestTestfile.cmake" \
  || { echo "FAIL: $tests/CTestTestfile.cmake does not include host_features.cmake" >&2; exit 1; }

# A test tree of its own, holding only the probe's entries, so that this
# ctest does not write the logs of the ctest that runs it.
printf 'include("%s/host_features.cmake")\n' "$tests" >"$scratch/CTestTestfile.cmake"
failed=0
# entry_shown WANT COMMAND...: ctest run over that tree by COMMAND shows the
# entry WANT as skipped, in its progress and in its list of tests not run.
entry_shown() {
  local want=$1
  shift
  "$@" ctest --test-dir "$scratch" >"$scratch/out" 2>&1 || true
  cat "$scratch/out"
  grep -qE "Test +#[0-9]+: $want \.+\*\*\*Skipped" "$scratch/out" \
    || { echo "FAIL: ctest's output does not show \"$want\" as a skipped entry" >&2; failed=1; }
  grep -qE "^[[:space:]]*[0-9]+ - $want \(Skipped\)$" "$scratch/out" \
    || { echo "FAIL: ctest's list of tests that did not run lacks \"$want\"" >&2; failed=1; }
}

# 2. fanotify, without CAP_SYS_ADMIN.
fanotify='skipped here: no fanotify permission events on this host'
if "$tests/durvek_host_probe" | grep -q 'fanotify'; then
  echo "no fanotify here already: checked as it is"
  entry_shown "$fanotify" env
elif setpriv --bounding-set=-sys_admin --inh-caps=-sys_admin true 2>/dev/null; then
  entry_shown "$fanotify" setpriv --bounding-set=-sys_admin --inh-caps=-sys_admin
else
  echo "fanotify works here and CAP_SYS_ADMIN cannot be taken away: not checked"
fi

# 3. seccomp, refused; where the runner cannot install its own filter, the
# host has none to refuse, and the run is checked as it is.
refuse=("$without_seccomp")
"$without_seccomp" true 2>/dev/null || refuse=(env)
entry_shown 'skipped here: no seccomp filter on this host' "${refuse[@]}"
entry_shown 'skipped here: no seccomp listener on this host' "${refuse[@]}"

exit "$failed"
