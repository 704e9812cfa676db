# Sourced by the speed scripts (bench.sh, perf-figures.sh, batch-figures.sh):
# sets root and build, configures and builds the Release tree with the
# benchmarks in build-bench, and removes every directory added to scratch
# when the script exits.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDURVEK_BENCH=ON \
  -DDURVEK_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null

scratch=()
cleanup() { rm -rf "${scratch[@]}"; }
trap cleanup EXIT
