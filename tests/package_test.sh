#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it, and checks that
# it holds the executable and the compressed manual page and nothing else,
# that its control fields are filled in, and that the packaged durvek
# converts the samples byte for byte as checked in.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(realpath "$1")
src=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Packages and cpack's staging tree go to the scratch directory, so that
# runs of this test leave the build tree as it was.
(cd "$build" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg") \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; exit 1; }
debs=("$scratch"/pkg/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb made" >&2; exit 1; }
deb=${debs[0]}

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = durvek ] || fail "Package is not durvek"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "Section is not utils"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends does not name libc6"

# Contents: the two files and their directories, nothing more.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$scratch/files"
printf '%s\n' ./usr/bin/durvek ./usr/share/man/man1/durvek.1.gz >"$scratch/want"
diff -u "$scratch/want" "$scratch/files" >&2 || fail "package contents differ (- wanted, + found)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/durvek" ] || fail "usr/bin/durvek missing or not executable"
if [ -f "$root/usr/share/man/man1/durvek.1.gz" ]; then
  gzip -dc "$root/usr/share/man/man1/durvek.1.gz" | cmp - "$src/man/durvek.1" \
    || fail "the packaged manual page is not man/durvek.1"
else
  fail "usr/share/man/man1/durvek.1.gz missing"
fi

# The packaged executable converts the samples as checked in.
if [ -x "$root/usr/bin/durvek" ]; then
  run=$scratch/run
  mkdir "$run"
  cp "$src"/examples/*.SI1 "$run"/
  rc=0
  (cd "$run" && "$root/usr/bin/durvek" 8 >"$scratch/console") || rc=$?
  [ "$rc" -eq 0 ] || fail "packaged durvek 8 exits with $rc"
  for expected in "$src"/examples/expected/8/*.SIG; do
    cmp "$run/$(basename "$expected")" "$expected" >&2 \
      || fail "packaged durvek: $(basename "$expected") differs"
  done
fi

exit "$failed"
