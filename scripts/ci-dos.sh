#!/usr/bin/env bash
# CI, DOS part: DURVEK.EXE built for real mode (cmake/dos-i386.cmake, with
# the shortcuts and with the plain steps alone) and run under DOSBox,
# headless: the samples at three clocks against examples/expected, the
# usage, warning, no-files, --help, unusable-clock and 246-file cases, the
# failure reports DOS gives (a directory listed as a source, a result that
# cannot be created, a full disk), the interrupt vectors after every run,
# and the differential test's random directories limited to DOS names. Every
# run is held to the POSIX build's bytes: the same directory, its entries in
# the order DOSBox's search gave them, converted by build/durvek (console,
# exit code and every file left behind). Needs the POSIX build in build/
# (the main CI step makes it). Prints the table of cases, the rounds and
# their mismatches, and the seconds it took.
#
#   scripts/ci-dos.sh
#
# DURVEK_DOS_ROUNDS random directories a build (200 unless set) from seed
# DURVEK_DIFF_SEED (that of the differential test unless set); CI_JOBS sets
# the parallel jobs of the builds (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
root=$PWD

need=()
command -v dosbox >/dev/null || need+=(dosbox)
command -v i686-linux-gnu-g++ >/dev/null || need+=(g++-i686-linux-gnu)
command -v ninja >/dev/null || need+=(ninja-build)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi
installed=$(date +%s)

jobs=${CI_JOBS:-$(nproc)}
rounds=${DURVEK_DOS_ROUNDS:-200}
seed=${DURVEK_DIFF_SEED:-20240611}
posix=$root/build/durvek
generator=$root/build/tests/durvek_dos_rounds
for program in "$posix" "$generator"; do
  [ -x "$program" ] || { echo "ci-dos: $program is missing: build the POSIX tree in build/ first" >&2; exit 1; }
done

cmake --preset dos -DDURVEK_WERROR=ON >/dev/null
cmake --build build-dos -j"$jobs"
cmake -S . -B build-dos-plain -G Ninja --toolchain cmake/dos-i386.cmake \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DDURVEK_SHORTCUTS=OFF -DDURVEK_WERROR=ON >/dev/null
cmake --build build-dos-plain -j"$jobs"
built=$(date +%s)

# The code's layout, clang-tidy's findings and the layers, over the DOS
# build's compile database: the core and the DOS layer as compiled for
# real mode.
scripts/ci-lint.sh build-dos | tail -1
linted=$(date +%s)

# Everything of a run in one scratch tree, readable and writable by the
# user DOSBox runs as; the POSIX build's runs on tmpfs, whose listing order
# the script can set (below).
work=$(mktemp -d /tmp/durvek-dos.XXXXXX)
ref_root=$(mktemp -d /dev/shm/durvek-dos-ref.XXXXXX)
trap 'rm -rf "$work" "$ref_root"' EXIT
chmod 755 "$work"
mkdir -p "$work/home"
chmod 777 "$work/home"

# A small configuration: no sound, no expanded or extended memory, the
# fastest the emulator can go.
cat >"$work/dosbox.conf" <<'EOF'
[sdl]
fullscreen=false
output=surface
[dosbox]
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=false
ems=false
umb=false
EOF

# CR LF for a batch file of DOS.
crlf() { sed 's/$/\r/'; }

# EL.BAT FILE: the errorlevel of the program run last, written to FILE as
# a number, through a chain of IF ERRORLEVEL n GOTO lines from 255 down.
el_bat() {
  echo "@ECHO OFF"
  for n in $(seq 255 -1 1); do echo "IF ERRORLEVEL $n GOTO L$n"; done
  echo "ECHO 0 >%1"
  echo "GOTO END"
  for n in $(seq 255 -1 1); do printf ':L%s\nECHO %s >%%1\nGOTO END\n' "$n" "$n"; done
  echo ":END"
}

# session DIR [LIMIT]: runs DIR/d/RUN.BAT in DOSBox with C: at DIR/c and D:
# at DIR/d, as the user nobody, so that the modes of the host's files count
# (DOSBox run as root writes a read-only file), standard output of DOSBox
# itself in DIR/dosbox.log. LIMIT, when given, is the file-size limit of
# DOSBox in KiB (a full disk for what it writes), with SIGXFSZ ignored so
# that the write comes back short.
session() {
  local dir=$1 limit=${2:-unlimited}
  # Read-only fixtures keep their modes; everything else is DOSBox's.
  find "$dir" -type d -exec chmod a+rwx {} +
  find "$dir" -type f -perm -u+w -exec chmod a+rw {} +
  (
    trap '' XFSZ
    ulimit -f "$limit"
    HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      timeout 300 setpriv --reuid=nobody --regid=nogroup --clear-groups \
      dosbox -conf "$work/dosbox.conf" -c "mount c $dir/c" -c "mount d $dir/d" -c "c:" \
      -c 'D:\RUN.BAT' >"$dir/dosbox.log" 2>&1
  ) || { echo "ci-dos: DOSBox failed in $dir (see below)" >&2; tail -20 "$dir/dosbox.log" >&2; exit 1; }
}

# ---------------------------------------------------------------- the cases

# Each case: a directory of its own, made by a function of that name in
# $1, and its command tail. The rounds follow as cases R0000 and up.
pristine=$work/pristine
mkdir -p "$pristine"
declare -a cases=()
declare -A tails=() about=()

add_case() {
  local name=$1 tail=$2 text=$3
  cases+=("$name")
  tails[$name]=$tail
  about[$name]=$text
  mkdir -p "$pristine/$name"
}

samples() { cp examples/*.SI1 "$1"/; }

add_case EX8 "8" "samples at 8 MHz"; samples "$pristine/EX8"
add_case EX477 "4.77" "samples at 4.77 MHz"; samples "$pristine/EX477"
add_case EX358 "35.8" "samples at 35.8 MHz"; samples "$pristine/EX358"
add_case WARN "99 4" "clock above 35.8: the warning, then 35.8"; samples "$pristine/WARN"
add_case USAGE "" "no argument: the usage line"; samples "$pristine/USAGE"
add_case HELP "--help" "--help"
add_case NOFILES "8" "no *.SI1: the no-files line"
add_case UNUSABLE "x" "a clock that is no number: 106"; samples "$pristine/UNUSABLE"
add_case MANY "8" "247 sources: 246 converted"
for i in $(seq 1 247); do cp examples/HEADONLY.SI1 "$pristine/MANY/$(printf 'F%03d.SI1' "$i")"; done
add_case DIRSRC "8" "a directory OLD.SI1 among the sources"
cp examples/SAMPLE.SI1 "$pristine/DIRSRC/A.SI1"
cp examples/SAMPLE.SI1 "$pristine/DIRSRC/Z.SI1"
mkdir "$pristine/DIRSRC/OLD.SI1"
add_case RORES "8" "a read-only result file"
cp examples/SAMPLE.SI1 "$pristine/RORES/"
printf 'an earlier result\r\n' >"$pristine/RORES/SAMPLE.SIG"
chmod 444 "$pristine/RORES/SAMPLE.SIG"
add_case DIRRES "8" "a directory where the result goes"
cp examples/SAMPLE.SI1 "$pristine/DIRRES/"
mkdir "$pristine/DIRRES/SAMPLE.SIG"
add_case RANGE "4" "a value out of range: the result removed"
cp examples/SAMPLE.SI1 "$pristine/RANGE/"
printf 'Out of range\r\nHD 16484\r\n 30000  30000  30000   12\r\n 0\r\n' >"$pristine/RANGE/BAD.SI1"

# The full disk: a source of 5000 records, whose result outgrows a
# file-size limit of 64 KiB, in a session of its own under that limit.
full=FULL
tails[$full]="8"
mkdir -p "$pristine/$full"
awk 'BEGIN { printf "Five thousand records\r\nHD 16484\r\n"
             for (i = 1; i <= 5000; i++) printf "%6d %6d %6d %4d\r\n", i, -i, (i * 7) % 8000, i % 9999
             printf " 0\r\n" }' >"$pristine/$full/BIG.SI1"
full_limit=64

"$generator" "$pristine" "$seed" "$rounds" >/dev/null
round_names=()
for arg in "$pristine"/R*.ARG; do
  [ -e "$arg" ] || continue
  name=$(basename "$arg" .ARG)
  round_names+=("$name")
  tails[$name]=$(cat "$arg")
  rm "$arg"
done

# RUN.BAT for the cases given: each case's directory entered, its order as
# the search gives it listed (DIR /B, the same find-first and find-next),
# the tool run with its output to CASE.OUT, its exit code to CASE.RC and
# the vectors of interrupts 00h, 23h and 24h to CASE.VEC; the vectors
# before any run to START.VEC.
run_bat() {
  echo "@ECHO OFF"
  echo 'D:\VECTORS.EXE >C:\START.VEC'
  local name
  for name in "$@"; do
    echo "CD \\$name"
    echo "DIR /B >C:\\$name.ORD"
    echo "D:\\DURVEK.EXE ${tails[$name]} >C:\\$name.OUT"
    echo "CALL D:\\EL.BAT C:\\$name.RC"
    echo "D:\\VECTORS.EXE >C:\\$name.VEC"
  done
  echo "CD \\"
  echo "EXIT"
}

# prepare SET BUILD NAME...: the session directory of a set of cases with
# fresh copies of them and the tools of BUILD.
prepare() {
  local set=$1 build=$2
  shift 2
  local dir=$work/$set
  mkdir -p "$dir/c" "$dir/d"
  local name
  for name in "$@"; do cp -a "$pristine/$name" "$dir/c/"; done
  cp "$build/DURVEK.EXE" build-dos/VECTORS.EXE "$dir/d/"
  el_bat | crlf >"$dir/d/EL.BAT"
  run_bat "$@" | crlf >"$dir/d/RUN.BAT"
}

# --------------------------------------------------- the POSIX build's bytes

# reference SET NAME [LIMIT]: the case's directory made again on tmpfs with
# its entries in the order DOSBox's search listed them, converted there by
# the POSIX build with the same arguments (standard output to a file, as
# under DOS), under the same file-size limit. tmpfs lists the entries of a
# directory by when they were made (newest first on the kernels met so
# far, oldest first on others): the entries are made in the one order or
# the other until the listing is DOSBox's, and a kernel that gives neither
# fails here rather than compare two orders.
reference() {
  local set=$1 name=$2 limit=${3:-unlimited}
  local dir=$ref_root/$set/$name
  local -a order=()
  local entry
  while IFS= read -r entry; do
    entry=${entry%$'\r'}
    [ -n "$entry" ] && [ -e "$pristine/$name/$entry" ] && order+=("$entry")
  done <"$work/$set/c/$name.ORD"
  if [ "$(find "$pristine/$name" -mindepth 1 -maxdepth 1 | wc -l)" -ne "${#order[@]}" ]; then
    echo "ci-dos: $set/$name: DOSBox listed ${#order[@]} of the entries of the directory" >&2
    return 1
  fi
  local wanted="" listed="" made i
  [ ${#order[@]} -eq 0 ] || wanted=$(printf '%s/' "${order[@]}")
  for made in newest-first oldest-first; do
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$made" = newest-first ]; then
      for ((i = ${#order[@]} - 1; i >= 0; i--)); do cp -a "$pristine/$name/${order[i]}" "$dir/"; done
    else
      for ((i = 0; i < ${#order[@]}; i++)); do cp -a "$pristine/$name/${order[i]}" "$dir/"; done
    fi
    # The listing's own order, unsorted, is what is checked (8.3 names only).
    # shellcheck disable=SC2012
    listed=$(ls -U "$dir" | tr '\n' /)
    [ "$listed" != "$wanted" ] || break
  done
  if [ "$listed" != "$wanted" ]; then
    echo "ci-dos: tmpfs lists entries in neither order they were made: no reference in DOSBox's order" >&2
    return 1
  fi
  local tail=${tails[$name]}
  local -a args=()
  if [ -n "${tail// /}" ]; then read -ra args <<<"$tail"; elif [ -n "$tail" ]; then args=("$tail"); fi
  local rc=0
  (cd "$dir" && trap '' XFSZ && ulimit -f "$limit" && exec "$posix" "${args[@]}" >"$ref_root/$set/$name.OUT") || rc=$?
  echo "$rc" >"$ref_root/$set/$name.RC"
}

# ---------------------------------------------------------------- the checks

declare -a table=()
failures=0
mismatches=0

# check SET NAME [ALTER]: the DOS run of the case against the POSIX
# build's, and the vectors after it against those before the first run.
# ALTER, a sed expression, is applied to the POSIX build's console text
# first: the one place where the hosts differ on purpose. Prints nothing and
# returns 0 when all agree; else a line of what differs.
check() {
  local set=$1 name=$2 alter=${3:-}
  local dos=$work/$set/c ref=$ref_root/$set
  local problems=""
  local dos_rc ref_rc
  dos_rc=$(tr -dc 0-9 <"$dos/$name.RC")
  ref_rc=$(cat "$ref/$name.RC")
  local want=$ref/$name.OUT
  if [ -n "$alter" ]; then
    sed "$alter" "$want" >"$want.altered"
    want=$want.altered
    local reported
    reported=$(sed -n 's/^Runtime error 0*\([0-9][0-9]*\) at.*/\1/p' "$want")
    [ -z "$reported" ] || ref_rc=$reported
  fi
  [ "$dos_rc" = "$ref_rc" ] || problems+=" exit code $dos_rc, POSIX build $ref_rc;"
  cmp -s "$dos/$name.OUT" "$want" || problems+=" console differs;"
  diff -r "$dos/$name" "$ref/$name" >/dev/null 2>&1 || problems+=" files differ;"
  cmp -s "$dos/$name.VEC" "$dos/START.VEC" || problems+=" vectors not restored;"
  printf '%s' "$problems"
}

# What a run ended with, for the table: the exit code and the report.
ending() {
  local set=$1 name=$2
  local rc report
  rc=$(tr -dc 0-9 <"$work/$set/c/$name.RC")
  report=$(grep -a '^Runtime error' "$work/$set/c/$name.OUT" | tr -d '\r' || true)
  printf 'exit %s%s' "$rc" "${report:+, $report}"
}

# The checked-in results of the samples, byte for byte.
check_samples() {
  local set=$1 name=$2 clock=$3
  local problems="" f
  for f in examples/expected/"$clock"/*.SIG; do
    cmp -s "$f" "$work/$set/c/$name/$(basename "$f")" || problems+=" $(basename "$f") differs from examples/expected/$clock;"
  done
  printf '%s' "$problems"
}

run_set() {
  local set=$1 build=$2
  prepare "$set" "$build" "${cases[@]}" "${round_names[@]}"
  session "$work/$set"
  local name problems
  for name in "${cases[@]}"; do
    reference "$set" "$name"
    case $name in
      # DOSBox answers a create that the host refuses with 2 (file not
      # found) where MS-DOS and the POSIX build answer 5 (docs/hosts.md).
      RORES | DIRRES) problems=$(check "$set" "$name" 's/^Runtime error 005 /Runtime error 002 /') ;;
      # --help names the documents where this host's user finds them.
      HELP) problems=$(check "$set" "$name" 's/^Manual: man durvek, .*\r$/Manual and file formats: README.TXT, in the zip that DURVEK.EXE came in.\r/') ;;
      *) problems=$(check "$set" "$name") ;;
    esac
    case $name in
      EX8) problems+=$(check_samples "$set" "$name" 8) ;;
      EX477) problems+=$(check_samples "$set" "$name" 4.77) ;;
      EX358 | WARN) problems+=$(check_samples "$set" "$name" 35.8) ;;
    esac
    if [ -n "$problems" ]; then
      failures=$((failures + 1))
      table+=("$(printf '%-6s %-9s %-46s FAIL:%s' "$set" "$name" "${about[$name]}" "$problems")")
    else
      table+=("$(printf '%-6s %-9s %-46s ok (%s)' "$set" "$name" "${about[$name]}" "$(ending "$set" "$name")")")
    fi
  done
  local bad=0 ran=0
  declare -A endings=()
  for name in "${round_names[@]}"; do
    reference "$set" "$name"
    problems=$(check "$set" "$name")
    ran=$((ran + 1))
    local rc
    rc=$(tr -dc 0-9 <"$work/$set/c/$name.RC")
    endings[$rc]=$((${endings[$rc]:-0} + 1))
    if [ -n "$problems" ]; then
      bad=$((bad + 1))
      [ "$bad" -le 5 ] && echo "ci-dos: $set round $name (DURVEK_DIFF_SEED=$((seed + 10#${name#R})) DURVEK_DOS_ROUNDS=1, arguments '${tails[$name]}'):$problems" >&2
    fi
  done
  mismatches=$((mismatches + bad))
  local summary="" rc
  for rc in $(printf '%s\n' "${!endings[@]}" | sort -n); do summary+=" [exit $rc] x${endings[$rc]}"; done
  table+=("$(printf '%-6s %-9s rounds %d (of %d drawn, seed %s), mismatches %d; endings:%s' "$set" "R*" "$ran" "$rounds" "$seed" "$bad" "$summary")")
}

run_set dos build-dos
run_set plain build-dos-plain

# The full disk, with the shortcuts and without.
about[$full]="a full disk (file-size limit of ${full_limit} KiB): 101"
for pair in dos:build-dos plain:build-dos-plain; do
  label=${pair%%:*}
  set=full-$label
  prepare "$set" "${pair#*:}" "$full"
  session "$work/$set" "$full_limit"
  reference "$set" "$full" "$full_limit"
  problems=$(check "$set" "$full")
  if [ -n "$problems" ]; then
    failures=$((failures + 1))
    table+=("$(printf '%-6s %-9s %-46s FAIL:%s' "$label" "$full" "${about[$full]}" "$problems")")
  else
    table+=("$(printf '%-6s %-9s %-46s ok (%s)' "$label" "$full" "${about[$full]}" "$(ending "$set" "$full")")")
  fi
done
tested=$(date +%s)

size=$(stat -c %s build-dos/DURVEK.EXE)
echo "DOS cases under DOSBox (set dos: with the shortcuts, plain: the plain steps alone):"
printf '  %s\n' "${table[@]}"
echo "DURVEK.EXE: $size bytes; build-dos/DURVEK.MAP holds its layout"
echo "DOS part: $((tested - start)) s in all (installs $((installed - start)) s," \
  "builds $((built - installed)) s, lint $((linted - built)) s, DOSBox and checks $((tested - linted)) s)"
if [ "$failures" -ne 0 ] || [ "$mismatches" -ne 0 ]; then
  echo "ci-dos: $failures case(s) failed, $mismatches round(s) differ from the POSIX build" >&2
  exit 1
fi
