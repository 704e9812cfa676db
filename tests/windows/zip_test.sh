#!/usr/bin/env bash
# Builds the Windows zip from the cross build tree, unpacks it, and checks
# that it holds durvek.exe, durvek-batch.exe, the README, the licence, the documents of docs/
# that the README links to and the samples and nothing else; the texts with
# CR LF line ends, the samples byte for byte; that durvek.exe and
# durvek-batch.exe are stripped, carry their manifests and version
# resources, and import no DLL beyond the system's; and that both packaged
# programs convert the packaged samples byte for byte as checked in.
# Usage: zip_test.sh BUILD_DIR SOURCE_DIR EMULATOR VERSION DESCRIPTION BATCH_DESCRIPTION
set -euo pipefail

build=$(realpath "$1")
src=$(realpath "$2")
emulator=$3
version=$4
description=$5
batch_description=$6
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

(cd "$build" && cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/pkg") \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; exit 1; }
zips=("$scratch"/pkg/*.zip)
[ "${#zips[@]}" -eq 1 ] && [ -f "${zips[0]}" ] || { echo "FAIL: no single .zip made" >&2; exit 1; }
mkdir "$scratch/x"
(cd "$scratch/x" && cmake -E tar xf "${zips[0]}")
top=("$scratch"/x/*)
[ "${#top[@]}" -eq 1 ] && [ -d "${top[0]}" ] || fail "not one top directory in the zip"
root=${top[0]}

# Exactly these files: the repository's attribute file is not one of them.
want=$( (echo durvek.exe; echo durvek-batch.exe; echo README.md; [ -f "$src/LICENSE" ] && echo LICENSE
  cd "$src" && ls docs/*.md && find examples -type f ! -name .gitattributes) | LC_ALL=C sort)
have=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$have" = "$want" ] || { fail "zip contents differ"; diff <(echo "$want") <(echo "$have") >&2 || true; }

# The texts as the source tree holds them, each line ended by CR LF; the
# samples byte for byte.
for text in README.md LICENSE $(cd "$src" && ls docs/*.md); do
  [ -f "$src/$text" ] || continue
  sed 's/$/\r/' "$src/$text" | cmp -s - "$root/$text" || fail "$text is not the source tree's with CR LF"
done
while read -r f; do
  cmp -s "$src/$f" "$root/$f" || fail "$f differs from the source tree's"
done < <(cd "$src" && find examples -type f ! -name .gitattributes)

# Stripped: no symbols and no debugging sections.
objdump=x86_64-w64-mingw32-objdump
for exe in durvek.exe durvek-batch.exe; do
  if "$objdump" -f "$root/$exe" | grep -E 'HAS_(SYMS|DEBUG)' >&2; then fail "$exe is not stripped"; fi
  if "$objdump" -h "$root/$exe" | grep -q ' \.debug_'; then fail "$exe has debugging sections"; fi
done

# Their manifests and version resources, and Wine's loader takes each manifest.
"$src/tests/windows/exe_resources_test.sh" "$root/durvek.exe" "$version" "$description" "$emulator" \
  || fail "the manifest or the version resource of durvek.exe"
"$src/tests/windows/exe_resources_test.sh" "$root/durvek-batch.exe" "$version" "$batch_description" \
  "$emulator" || fail "the manifest or the version resource of durvek-batch.exe"

# Only system DLLs.
for exe in durvek.exe durvek-batch.exe; do
  dlls=$("$objdump" -p "$root/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | LC_ALL=C sort | tr '\n' ' ')
  [ "$dlls" = "kernel32.dll msvcrt.dll " ] || fail "$exe imports $dlls"
done

# The packaged tool on the packaged samples.
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$emulator" "$root/durvek.exe" >"$scratch/durvek"
chmod +x "$scratch/durvek"
"$src/tests/examples_test.sh" "$scratch/durvek" "$root/examples" || fail "the packaged samples"
mkdir -p "$scratch/tree/sub"
cp "$root"/examples/*.SI1 "$scratch/tree/sub/"
(cd "$scratch/tree" && $emulator "$root/durvek-batch.exe" 8 >"$scratch/batch.txt" 2>&1) \
  || fail "the packaged durvek-batch.exe on the samples: $(cat "$scratch/batch.txt")"
for expected in "$root"/examples/expected/8/*.SIG; do
  cmp -s "$scratch/tree/sub/$(basename "$expected")" "$expected" \
    || fail "the packaged durvek-batch.exe: $(basename "$expected") differs"
done

echo "zip: $(basename "${zips[0]}"), $(stat -c %s "${zips[0]}") bytes;" \
  "durvek.exe $(stat -c %s "$root/durvek.exe") bytes (built: $(stat -c %s "$build/durvek.exe"))"
exit "$failed"
