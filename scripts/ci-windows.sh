#!/usr/bin/env bash
# CI, Windows part: the mingw-w64 cross build of durvek.exe and its tests
# under Wine (the Windows unit tests, the POSIX build's end-to-end and
# differential tests against durvek.exe, the samples, the same failure
# reports as the POSIX build, the zip). Needs the POSIX build in build/ (the
# main CI step makes it). Prints the time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi
installed=$(date +%s)

# One fresh, headless prefix for the run, and one wine server kept for it:
# without it every Wine start would bring up its own helpers, which hold the
# caller's pipes open for seconds after the program has ended. The helpers
# are started here, once, away from any test's pipes.
WINEPREFIX=$(mktemp -d /tmp/durvek-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
/usr/lib/wine/wineserver -p
cmake/wine-run wineboot -i </dev/null >/dev/null 2>&1
prefixed=$(date +%s)

cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
  -DDURVEK_WERROR=ON -DDURVEK_HOST_TESTS="$PWD/build/tests/durvek_tests"
cmake --build build-windows -j"${CI_JOBS:-$(nproc)}"
built=$(date +%s)
ctest --test-dir build-windows --output-on-failure -j"${CI_JOBS:-$(nproc)}"
tested=$(date +%s)

echo "Windows part: $((tested - start)) s in all (installs $((installed - start)) s," \
  "Wine prefix $((prefixed - installed)) s, build $((built - prefixed)) s," \
  "tests under Wine $((tested - built)) s)"
