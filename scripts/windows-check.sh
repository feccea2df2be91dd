#!/usr/bin/env bash
# Compiles every Windows-only source syntax-only with the MinGW-w64 cross compiler against the
# Debian Qt headers, so a broken Windows file shows up on Linux before the Windows build does.
# Windows-only files are found by name: *_windows.cpp and *_webview2.cpp under src/.
# Nothing is linked and nothing is written into the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

cxx=x86_64-w64-mingw32-g++-posix
moc=/usr/lib/qt6/libexec/moc
qt=/usr/include/x86_64-linux-gnu/qt6

if ! command -v "$cxx" >/dev/null; then
    echo "windows-check: $cxx not found (package g++-mingw-w64-x86-64-posix)" >&2
    exit 1
fi

mapfile -t files < <(find src -type f \( -name '*_windows.cpp' -o -name '*_webview2.cpp' \) |
    LC_ALL=C sort)
if ((${#files[@]} == 0)); then
    echo "windows-check: no Windows-only source found under src/" \
        "(*_windows.cpp, *_webview2.cpp)" >&2
    exit 1
fi

includes=(
    -I"$root/src"
    # Only for what the Debian packages lack (WebView2.h); see the header's own comment.
    -I"$root/scripts/windows-check"
)
libraries=(
    "$qt" "$qt/QtCore" "$qt/QtGui" "$qt/QtWidgets" "$qt/QtNetwork" "$qt/QtSvg"
    /usr/include/qcoro6 /usr/include/qcoro6/qcoro /usr/include/qt6keychain
)
# As system headers: GCC's MinGW target warns about Qt's exported friend declarations
# (-Wattributes), which is noise here; warnings in the program's own files still show.
for dir in "${libraries[@]}"; do
    includes+=(-isystem "$dir")
done
# What the Windows build defines for every file: Qt 6's Windows 10 floor and its wide-character
# Windows API, and QScintilla as a DLL (top-level CMakeLists.txt). Qt's Linux qconfig.h needs no
# stand-in: the platform macros come from the compiler (_WIN32), not from qconfig.h.
defines=(
    -DUNICODE -D_UNICODE -DWIN32 -D_WINDOWS
    -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00
    -DQSCINTILLA_DLL
)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
for file in "${files[@]}"; do
    extra=()
    # A file that includes its own moc output ("name.moc" or "moc_name.cpp") gets it generated
    # by Debian's moc into the scratch folder.
    while read -r generated; do
        [ -n "$generated" ] || continue
        dir=$(dirname "$file")
        case "$generated" in
        *.moc) input="$dir/${generated%.moc}.cpp" ;;
        moc_*.cpp) input="$dir/${generated#moc_}"; input="${input%.cpp}.h" ;;
        *) continue ;;
        esac
        if [ ! -f "$input" ]; then
            echo "windows-check: $file includes $generated but $input does not exist" >&2
            failed=1
            continue
        fi
        "$moc" -I"$root/src" "${libraries[@]/#/-I}" -D_WIN32 "${defines[@]}" "$input" -o "$scratch/$generated"
        extra=(-I"$scratch")
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(.*\.moc\|moc_.*\.cpp\)".*/\1/p' "$file")

    echo "windows-check: $file"
    if ! "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra "${defines[@]}" "${includes[@]}" "${extra[@]}" "$file"; then
        echo "windows-check: FAILED: $file does not compile for Windows (MinGW-w64, syntax only)" >&2
        failed=1
    fi
done

if ((failed)); then
    echo "windows-check: failed" >&2
    exit 1
fi
echo "windows-check: ${#files[@]} Windows-only files compile (MinGW-w64, syntax only)"
