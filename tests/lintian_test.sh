#!/usr/bin/env bash
# Builds the Debian package from the build tree and runs lintian on it: any
# error or warning fails. Skipped (77) where lintian is not installed.
# Usage: lintian_test.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed (apt-get install lintian): the package is not checked"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg") \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; exit 1; }
debs=("$scratch"/pkg/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb made" >&2; exit 1; }

# lintian's own verdict, and every line it prints (informational tags and
# overrides aside) shown; a line tagged E: or W: fails.
rc=0
lintian --fail-on error,warning --tag-display-limit 0 "${debs[0]}" >"$scratch/report" 2>&1 || rc=$?
cat "$scratch/report"
if [ "$rc" -ne 0 ] || grep -qE '^[EW]: ' "$scratch/report"; then
  echo "FAIL: lintian exits with $rc or reports an error or warning" >&2
  exit 1
fi
echo "lintian $(lintian --version | awk '{print $2}'): no error, no warning"
