#!/usr/bin/env bash
# Draws the shell's, the chat's, the account's, the cloud account's, the update's and the
# editor's screens,
# and the keyboard focus, under Xvfb and saves them as PNG files: screenshots.sh [folder]
# (default build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if ! command -v xvfb-run > /dev/null; then
    sudo=""
    if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
    $sudo apt-get install -y --no-install-recommends xvfb xauth
fi
bash scripts/build.sh shell_screenshots chat_screenshots account_screenshots editor_screenshots \
    focus_screenshots browser_screenshots cloud_screenshots update_screenshots
out="${1:-build/screenshots}"
xvfb-run -a -s "-screen 0 1400x900x24" build/tests/shell_screenshots "$out"
xvfb-run -a -s "-screen 0 1400x900x24" build/tests/chat_screenshots "$out"
xvfb-run -a -s "-screen 0 1400x900x24" build/tests/account_screenshots "$out"
xvfb-run -a -s "-screen 0 1400x900x24" build/tests/editor_screenshots "$out"
xvfb-run -a -s "-screen 0 1400x900x24" build/tests/focus_screenshots "$out"
xvfb-run -a -s "-screen 0 1400x900x24" build/tests/cloud_screenshots "$out"
xvfb-run -a -s "-screen 0 1400x900x24" build/tests/update_screenshots "$out"
# Chromium will not run as root with its sandbox on; these pages are the program's own.
QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    xvfb-run -a -s "-screen 0 1400x900x24" build/tests/browser_screenshots "$out"
