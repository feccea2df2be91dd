#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (optimised) and runs the one named, or all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)"
for program in "$root"/build-bench/bench/*_bench; do
    if [ $# -eq 0 ] || [ "$(basename "$program")" = "$1" ]; then
        "$program" "${@:2}"
    fi
done
