#!/usr/bin/env bash
# Takes the picture of the main window during a run (docs/main-window.png) in a real X
# window under Xvfb: a generated corpus of message bases is harvested with all pauses 0.
# Usage: tools/screenshot-main.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target main_window_screenshot
QUARNEL_SCREENSHOT_DIR="$PWD/docs" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/main_window_screenshot" -silent
ls -l docs/main-window.png
