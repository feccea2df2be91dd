#!/usr/bin/env bash
# Builds and starts the application; arguments go to the program (a folder, or a report mode).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" tavrin-code >&2
exec "$root/build/src/tavrin-code" "$@"
