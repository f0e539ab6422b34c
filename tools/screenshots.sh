#!/usr/bin/env bash
# Takes the pictures in docs/ in real X windows under Xvfb: the main window after a run that
# met unreadable and missing message bases, and the setup dialog's three pages, once at the
# desktop's default font and once at 11 pt (files ending in -11pt).
# Usage: tools/screenshots.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target screenshots
for size in default 11; do
    args=(--out "$PWD/docs")
    [ "$size" = default ] || args+=(--point-size "$size" --suffix "-${size}pt")
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
        "$build/tools/window/screenshots" "${args[@]}"
done
