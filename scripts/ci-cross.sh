#!/usr/bin/env bash
# CI, other processors: cross builds for 32-bit x86 (i686), 64-bit ARM
# (aarch64), big-endian s390x and 32-bit ARM (armhf) with Debian's cross
# compilers, warnings as errors, each in build-TARGET, and their tests run
# under qemu-user: the unit tests, the end-to-end tests, the samples against
# examples/expected and the differential test against the model. Prints per
# target the tests run, the differential rounds and their mismatches, and
# the seconds it took.
#
#   scripts/ci-cross.sh [TARGET...]
#
# Without a target, i686, aarch64 and s390x are built and tested and armhf
# is built (the tool and its tests) but not tested, which keeps the step to
# a few minutes on two cores: its 32 bits are those of i686, its unsigned
# char and word forms those of aarch64. Each target named is built and
# tested.
#
# Under emulation every program is some ten to twenty-five times slower, so
# the long tests take fewer rounds here than in the native suite:
# DURVEK_DIFF_ROUNDS random directories and clock texts (100 unless set) and
# every DURVEK_LINE_OFFSET_STEP-th buffer offset of the record-line forms (16
# unless set). CI_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

targets=("$@")
tested=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(i686 aarch64 s390x armhf)
  tested=(i686 aarch64 s390x)
fi
jobs=${CI_JOBS:-$(nproc)}
export DURVEK_DIFF_ROUNDS=${DURVEK_DIFF_ROUNDS:-100}
export DURVEK_LINE_OFFSET_STEP=${DURVEK_LINE_OFFSET_STEP:-16}

# The compiler's prefix and the qemu-user program of each target.
triple() {
  case $1 in
    i686) echo i686-linux-gnu ;;
    aarch64) echo aarch64-linux-gnu ;;
    s390x) echo s390x-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    *) echo "ci-cross: unknown target $1 (i686, aarch64, s390x, armhf)" >&2; exit 2 ;;
  esac
}
qemu() {
  case $1 in
    i686) echo qemu-i386 ;;
    armhf) echo qemu-arm ;;
    *) echo "qemu-$1" ;;
  esac
}

need=()
for target in "${targets[@]}"; do
  t=$(triple "$target")
  command -v "$t-g++" >/dev/null || need+=("g++-$t")
  command -v "$(qemu "$target")" >/dev/null || need+=(qemu-user)
done
command -v ninja >/dev/null || need+=(ninja-build)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
  apt-get install -y --no-install-recommends "${need[@]}"
fi
installed=$(date +%s)

# Tests that cannot run under qemu-user, left out by their labels.
excluded="syscall-supervisor|fanotify|debugger|package|host-tools"
echo "Left out under qemu-user, by label:"
echo "  syscall-supervisor: qemu-user has no seccomp call (ENOSYS), so no listener can stand"
echo "    between the tool and the kernel (and it would see the emulator's calls)"
echo "  fanotify: qemu-user has no fanotify calls (ENOSYS)"
echo "  debugger: the memory check runs gdb and valgrind, which take this machine's programs only"
echo "  package: the Debian package is made and checked for the machine that builds it"
echo "  host-tools: the skip-reason test configures a tree of its own for this machine"
echo "  signal-threads, on i686 only: under qemu-i386 a stop signal to durvek-batch while its"
echo "    threads work ends it in the C library's abort (EDEADLK); the same i686 program run"
echo "    directly on this x86-64 processor stops as it should"

summary=()
status=0
for target in "${targets[@]}"; do
  began=$(date +%s)
  build=build-$target
  cmake -S . -B "$build" -G Ninja --toolchain "cmake/linux-$target.cmake" -DDURVEK_WERROR=ON
  cmake --build "$build" -j"$jobs"
  built=$(date +%s)
  if [[ " ${tested[*]} " != *" $target "* ]]; then
    summary+=("$target: built in $((built - began)) s, not tested (scripts/ci-cross.sh $target tests it)")
    continue
  fi
  log=$build/ctest.log
  junit=$PWD/$build/ctest-junit.xml
  rc=0
  left_out=$excluded
  [ "$target" != i686 ] || left_out+="|signal-threads"
  ctest --test-dir "$build" -LE "$left_out" --output-on-failure -j"$jobs" \
    --output-junit "$junit" 2>&1 | tee "$log" || rc=$?
  done_at=$(date +%s)
  ran=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  failed=$(sed -n 's/.*, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' "$log" | tail -1)
  # The differential tests print "rounds N, mismatches M" each.
  read -r rounds mismatches < <(grep -o 'rounds [0-9]*, mismatches [0-9]*' "$junit" 2>/dev/null |
    awk '{r += $2; m += $4} END {print r + 0, m + 0}')
  line="$target: ${ran:-no} tests run, ${failed:-?} failed;"
  line+=" differential $rounds rounds, $mismatches mismatches;"
  line+=" $((done_at - began)) s (build $((built - began)) s,"
  line+=" tests under $(qemu "$target") $((done_at - built)) s)"
  summary+=("$line")
  [ "$rc" -eq 0 ] || status=1
done

echo "Other processors: $(($(date +%s) - start)) s in all (installs $((installed - start)) s)"
printf '  %s\n' "${summary[@]}"
exit "$status"
