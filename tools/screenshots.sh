#!/usr/bin/env bash
# Takes the pictures in docs/ in real X windows under Xvfb: the first start without a profile,
# the main window after a harvest of the bundled examples that met a message base it cannot
# read and a missing one (status line 1's tooltip open), that run's report, the origins window
# after it (a filter typed, the new texts marked), and the setup dialog's three pages, in
# English (docs/en) and German (docs/de), each once at the desktop's default font and once at
# 11 pt (files ending in -11pt). The same checkout gives the same pictures on every machine:
# the run's files are in /tmp/quarnel-examples, and the environment that would change fonts,
# scale, theme or the system's error texts is set here (the language is chosen by an option,
# not the locale).
# Usage: tools/screenshots.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target screenshots
neutral=(env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR
    -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI -u QT_STYLE_OVERRIDE -u XDG_CURRENT_DESKTOP
    -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
    LC_ALL=C.UTF-8 TMPDIR=/tmp QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=)
for language in en de; do
    for size in default 11; do
        args=(--out "$PWD/docs/$language" --language "$language")
        [ "$size" = default ] || args+=(--point-size "$size" --suffix "-${size}pt")
        "${neutral[@]}" xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
            "$build/tools/window/screenshots" "${args[@]}"
    done
done
