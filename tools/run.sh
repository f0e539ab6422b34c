#!/usr/bin/env bash
# Builds the program and runs it (the README's run command). With a display it opens the
# main window; without one it harvests the bundled example message bases headless.
# Usage: tools/run.sh [program arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quarnel
if [ $# -gt 0 ]; then
    exec build/src/quarnel "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # The examples are copied to a scratch folder so the checkout stays clean.
    work=$(mktemp -d)
    cp -r examples/. "$work/"
    echo "No display: harvesting the example message bases in $work" >&2
    (cd "$work" && "$OLDPWD/build/src/quarnel" --harvest --profile quarnel.INI)
    echo "Origin file: $work/ORIGIN.TXT ($(wc -l <"$work/ORIGIN.TXT") origins)" >&2
else
    exec build/src/quarnel
fi
