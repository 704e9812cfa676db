#!/usr/bin/env bash
# Reads back what Windows reads from a program file of this project: the
# application manifest and the version resource, as the cross toolchain's
# resource compiler decompiles them, and the manifest once more as Wine's
# loader takes it when it starts the program.
# Usage: exe_resources_test.sh EXE VERSION DESCRIPTION [EMULATOR]
set -euo pipefail

exe=$(realpath "$1")
version=$2
description=$3
emulator=${4:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $(basename "$exe"): $*" >&2; failed=1; }

windres=x86_64-w64-mingw32-windres
x86_64-w64-mingw32-windres --version >/dev/null 2>&1 || { echo "FAIL: no $windres" >&2; exit 1; }
"$windres" -i "$exe" -O rc >"$scratch/all.rc" || { echo "FAIL: $windres cannot read $exe" >&2; exit 1; }

# The manifest: resource type 24 (RT_MANIFEST), name 1, its text put back
# together from the decompiled strings.
awk '/^1 24 /{inside=1; next} inside && /^END/{inside=0} inside && /^ *"/' "$scratch/all.rc" |
  sed -e 's/^ *"//' -e 's/"$//' -e 's/""/"/g' | awk '{gsub(/\\n/, "\n"); printf "%s", $0}' \
  >"$scratch/manifest.xml"
[ -s "$scratch/manifest.xml" ] || fail "no application manifest (type 24, name 1)"
has() {  # has FILE TEXT WHAT
  grep -qF -- "$2" "$1" || fail "$3: no $2"
}
m=$scratch/manifest.xml
has "$m" '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' "manifest"
has "$m" '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "manifest"
for os in \
  '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' \
  '1f676c76-80e1-4239-95bb-83d0f6d0da78' \
  '4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38' \
  '35138b9a-5d96-4fbd-8e2d-a2440225f93a'; do
  has "$m" "<supportedOS Id=\"{$os}\"/>" "manifest"
done
has "$m" "version=\"$version.0\"" "manifest identity"

# The version resource: the numbers and the texts the Properties page shows.
IFS=. read -r major minor patch <<<"$version"
has "$scratch/all.rc" " FILEVERSION $major, $minor, $patch, 0" "version resource"
has "$scratch/all.rc" " PRODUCTVERSION $major, $minor, $patch, 0" "version resource"
has "$scratch/all.rc" " FILETYPE 0x1" "version resource (an application)"
name=$(basename "$exe")
for value in \
  "\"CompanyName\", \"The DURVEK authors\"" \
  "\"FileDescription\", \"$description\"" \
  "\"FileVersion\", \"$version\"" \
  "\"InternalName\", \"${name%.exe}\"" \
  "\"OriginalFilename\", \"$name\"" \
  "\"ProductName\", \"DURVEK\"" \
  "\"ProductVersion\", \"$version\""; do
  has "$scratch/all.rc" "VALUE $value" "version resource"
done
grep -E '"LegalCopyright", "Copyright \(c\) [0-9]{4} The DURVEK authors\. MIT License\."' \
  "$scratch/all.rc" >/dev/null || fail "version resource: no copyright with the MIT License"
grep -qF 'VALUE "Translation", 0x409, 1200' "$scratch/all.rc" || fail "version resource: no translation"

# Wine's loader reads the manifest at the start: it must take it without
# a complaint, and the program must then run.
if [ -n "$emulator" ]; then
  out=$(cd "$scratch" && WINEDEBUG=err+actctx "$emulator" "$exe" --version 2>"$scratch/err") \
    || fail "does not run under Wine"
  if grep -i 'actctx' "$scratch/err" >&2; then fail "Wine's loader refuses the manifest"; fi
  [ "$out" = "$(printf '%s %s\r' "${name%.exe}" "$version")" ] || fail "--version gave: $out"
fi
exit "$failed"
