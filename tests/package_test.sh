#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it, and checks that
# it holds the two executables, the compressed manual pages, the copyright
# file, the changelog, the README and the documents of docs/ (those above
# 4 KiB compressed, as Debian has them) and nothing else, each document as
# in the source tree and in `cmake --install`'s tree too; that its control
# fields are filled in; and that the packaged durvek answers --version with
# the project's version, writes the help text the README shows, and converts
# the samples byte for byte as checked in, and so does the packaged
# durvek-batch.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

build=$(realpath "$1")
src=$(realpath "$2")
version=$3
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
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"

# The documents in the package: the README and docs/*.md of the source, each
# under its own name, with .gz where it is above 4 KiB.
sources=$(cd "$src" && echo README.md docs/*.md)
documents() {
  local doc
  for doc in $sources; do
    if [ "$(stat -c %s "$src/$doc")" -gt 4096 ]; then echo "$doc.gz"; else echo "$doc"; fi
  done
}
docs=$(documents)

# Contents: these files and their directories, nothing more.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$scratch/files"
{
  printf '%s\n' ./usr/bin/durvek ./usr/bin/durvek-batch ./usr/share/doc/durvek/changelog.gz \
    ./usr/share/doc/durvek/copyright ./usr/share/man/man1/durvek-batch.1.gz \
    ./usr/share/man/man1/durvek.1.gz ./usr/share/man/man5/durvek.5.gz
  printf './usr/share/doc/durvek/%s\n' $docs
} | sort >"$scratch/want"
diff -u "$scratch/want" "$scratch/files" >&2 || fail "package contents differ (- wanted, + found)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/durvek" ] || fail "usr/bin/durvek missing or not executable"
for page in man1/durvek.1 man1/durvek-batch.1 man5/durvek.5; do
  if [ -f "$root/usr/share/man/$page.gz" ]; then
    gzip -dc "$root/usr/share/man/$page.gz" | cmp - "$build/man/${page#*/}" \
      || fail "the packaged $page is not the page of the build tree"
  else
    fail "usr/share/man/$page.gz missing"
  fi
done

# Each document is the one of the source tree, byte for byte.
for doc in $docs; do
  packaged=$root/usr/share/doc/durvek/$doc
  [ -f "$packaged" ] || continue  # missing: the contents check has said so
  case $doc in
    *.gz) gzip -dc "$packaged" | cmp - "$src/${doc%.gz}" >&2 || fail "the packaged $doc is not $src/${doc%.gz}" ;;
    *) cmp "$packaged" "$src/$doc" >&2 || fail "the packaged $doc is not $src/$doc" ;;
  esac
done

# `cmake --install` puts the same documents under share/doc/durvek, all of
# them plain.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log" >&2; fail "cmake --install into a scratch prefix fails"; }
for doc in $sources; do
  cmp "$scratch/prefix/share/doc/durvek/$doc" "$src/$doc" >&2 || fail "the installed tree lacks $doc"
done

# The copyright file in Debian's machine-readable form, under the MIT
# (Expat) licence; the changelog's latest entry is this version.
copyright=$root/usr/share/doc/durvek/copyright
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "copyright is not in the machine-readable format"
  grep -qx 'License: Expat' "$copyright" || fail "copyright does not name the Expat licence"
  grep -qx 'Copyright: 2026 The DURVEK authors' "$copyright" || fail "copyright does not name the authors"
fi
if [ -f "$root/usr/share/doc/durvek/changelog.gz" ]; then
  gzip -dc "$root/usr/share/doc/durvek/changelog.gz" | head -n 1 \
    | grep -qx "durvek ($version) unstable; urgency=medium" \
    || fail "the changelog's latest entry is not version $version"
fi

# The packaged executable tells its version and converts the samples as
# checked in.
if [ -x "$root/usr/bin/durvek" ]; then
  rc=0
  "$root/usr/bin/durvek" --version >"$scratch/version" || rc=$?
  [ "$rc" -eq 0 ] || fail "packaged durvek --version exits with $rc"
  printf 'durvek %s\r\n' "$version" | cmp - "$scratch/version" >&2 \
    || fail "packaged durvek --version does not print durvek $version"
  # The README shows the help text as the tool writes it.
  "$root/usr/bin/durvek" --help | tr -d '\r' >"$scratch/help" || fail "packaged durvek --help fails"
  awk '/^`--help` writes these lines:/ { found = 1; next }
       found && /^```$/ { if (inside) exit; inside = 1; next }
       inside { print }' "$src/README.md" >"$scratch/help-readme"
  diff -u "$scratch/help-readme" "$scratch/help" >&2 || fail "the README's --help text (-) is not the tool's (+)"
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

# The packaged durvek-batch tells its version and converts the samples,
# in a tree of their own, to the same bytes.
if [ -x "$root/usr/bin/durvek-batch" ]; then
  "$root/usr/bin/durvek-batch" --version | grep -qx "durvek-batch $version" \
    || fail "packaged durvek-batch --version does not print durvek-batch $version"
  tree=$scratch/tree
  mkdir -p "$tree/sub"
  cp "$src"/examples/*.SI1 "$tree/sub/"
  rc=0
  "$root/usr/bin/durvek-batch" 8 "$tree" >"$scratch/batch-report" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "packaged durvek-batch 8 exits with $rc: $(cat "$scratch/batch-report")"
  for expected in "$src"/examples/expected/8/*.SIG; do
    cmp "$tree/sub/$(basename "$expected")" "$expected" >&2 \
      || fail "packaged durvek-batch: $(basename "$expected") differs"
  done
fi

exit "$failed"
