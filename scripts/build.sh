#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
# Usage: build.sh [target...]   (no target: everything, tests included)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -eq 0 ]; then
    cmake --build "$root/build" -j"$(nproc)"
else
    cmake --build "$root/build" -j"$(nproc)" --target "$@"
fi
