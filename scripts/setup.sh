#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
# Runs apt-get update only when something is missing.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n
    qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libqscintilla2-qt6-dev
    fonts-inter fonts-jetbrains-mono
    # the built-in browser's engine (optional at build time)
    qt6-webengine-dev
    # release signatures of updates (openssl signs releases and their tests)
    libsodium-dev openssl
    # run: TLS to OpenRouter, the Secret Service for the API key
    libssl3 ca-certificates libsecret-1-0
    # tests and benchmarks: a private D-Bus session with its own keyring
    libgtest-dev libgmock-dev libbenchmark-dev ripgrep
    dbus gnome-keyring
    # the real program's window tests: a virtual display, keys sent to it, the browser stand-in
    xvfb xdotool curl
    # the Windows cross-check: Windows-only sources compile with MinGW; the include-cycle check
    g++-mingw-w64-x86-64-posix python3
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
