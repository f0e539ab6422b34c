#!/usr/bin/env bash
# Takes the pictures of the setup dialog's three pages (docs/setup-pfade.png,
# docs/setup-ausschluss.png, docs/setup-message-base.png) in a real X window under Xvfb.
# Usage: tools/screenshots-dialog.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target setup_screenshots
QUARNEL_SCREENSHOT_DIR="$PWD/docs" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/setup_screenshots" -silent
ls -l docs/setup-pfade.png docs/setup-ausschluss.png docs/setup-message-base.png
