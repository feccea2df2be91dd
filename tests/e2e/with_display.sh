#!/usr/bin/env bash
# Runs a command on a virtual display of its own: Xvfb picks a free display number itself and
# says which, so tests started side by side never share or race for one.
set -euo pipefail

here=$(mktemp -d)
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$here"' EXIT
Xvfb -displayfd 3 -screen 0 "${TAVRIN_TEST_SCREEN:-1280x800x24}" -nolisten tcp 3>"$here/display" \
    >"$here/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
    if [ -s "$here/display" ]; then break; fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then cat "$here/xvfb.log" >&2; exit 1; fi
    sleep 0.05
done
export DISPLAY=":$(tr -d '[:space:]' <"$here/display")"
"$@"
