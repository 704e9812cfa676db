#!/usr/bin/env bash
# CI: holds src/ to the habits docs/architecture.md declares, and fails on
# the first file that departs from them:
#
#   layout    every *.h and *.cpp under src/ as .clang-format lays it out
#             (clang-format --dry-run --Werror: any difference fails);
#   findings  every src/ .cpp of BUILD/compile_commands.json without a
#             clang-tidy finding of .clang-tidy's checks, warnings taken as
#             errors, JOBS files at a time (the Windows sources are in no
#             POSIX build's database and so are left to their own build);
#   layers    the include arrows between the rooms of src/
#             (scripts/check-layers.sh).
#
# Installs clang-format and clang-tidy when they are missing. BUILD must be
# configured (cmake -S . -B build -G Ninja -DDURVEK_WERROR=ON writes the
# database); it need not be built.
#
#   scripts/ci-lint.sh [BUILD]     (default: build; JOBS defaults to nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
jobs=${JOBS:-$(nproc)}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds_since() { local ms=$(($(now_ms) - $1)); printf '%d.%d s' $((ms / 1000)) $((ms % 1000 / 100)); }
start=$(now_ms)

need=()
command -v clang-format >/dev/null || need+=(clang-format)
command -v clang-tidy >/dev/null || need+=(clang-tidy)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

database=$build/compile_commands.json
if [ ! -f "$database" ]; then
  echo "ci-lint: no $database: configure the build first (cmake -S . -B $build -G Ninja -DDURVEK_WERROR=ON)" >&2
  exit 2
fi

failed=()

# Layout. clang-format names each line that differs; its first lines are
# shown for each file, and clang-format -i FILE lays the file out.
step=$(now_ms)
mapfile -t headers_and_sources < <(find src \( -name '*.h' -o -name '*.cpp' \) -type f | LC_ALL=C sort)
unformatted=()
for file in "${headers_and_sources[@]}"; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
    clang-format --dry-run --Werror "$file" 2>&1 | head -n 12 || true
  fi
done
for file in "${unformatted[@]}"; do
  echo "ci-lint: $file is not laid out as .clang-format says (clang-format -i $file)"
done
echo "ci-lint: layout: ${#headers_and_sources[@]} files checked, ${#unformatted[@]} to be formatted, in $(seconds_since "$step")"
[ ${#unformatted[@]} -eq 0 ] || failed+=(layout)

# Findings. The database is the build's (g++'s flags): clang has no
# -fno-fat-lto-objects and only warns that it ignores it, which is no
# finding of the code. Each file's output is kept apart and shown after
# all have run, in the order of the paths, without clang's counts of the
# warnings it suppressed.
step=$(now_ms)
mapfile -t units < <(sed -n 's|^ *"file": "\(.*\)",\{0,1\}$|\1|p' "$database" |
  grep "^$root/src/.*\.cpp\$" | LC_ALL=C sort -u || true)
if [ ${#units[@]} -eq 0 ]; then
  echo "ci-lint: $database names no .cpp under $root/src: is it this tree's build?" >&2
  exit 2
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -I{} sh -c '
  log="$2/$(printf %s "$1" | tr / _)"
  clang-tidy -p "$3" --quiet --warnings-as-errors="*" \
    --extra-arg=-Wno-ignored-optimization-argument "$1" >"$log.out" 2>&1 || : >"$log.failed"
' _ {} "$logs" "$build"
with_findings=()
for unit in "${units[@]}"; do
  log="$logs/$(printf %s "$unit" | tr / _)"
  [ -e "$log.failed" ] || continue
  with_findings+=("${unit#"$root"/}")
  grep -Ev '^[0-9]+ (warning|error)s?( and [0-9]+ (warning|error)s?)? generated\.$|^Suppressed [0-9]+ warnings' \
    "$log.out" || true
done
for file in "${with_findings[@]}"; do
  echo "ci-lint: $file has clang-tidy findings (in it or the src/ headers it includes)"
done
echo "ci-lint: findings: ${#units[@]} files checked, ${#with_findings[@]} with findings, $jobs at a time, in $(seconds_since "$step")"
[ ${#with_findings[@]} -eq 0 ] || failed+=(findings)

# Layers.
if ! scripts/check-layers.sh; then failed+=(layers); fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "ci-lint: failed (${failed[*]}), in $(seconds_since "$start")"
  exit 1
fi
echo "ci-lint: passed: ${#headers_and_sources[@]} files laid out, ${#units[@]} without a finding, the layers as they should be, in $(seconds_since "$start")"
