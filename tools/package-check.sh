#!/usr/bin/env bash
# Builds the Debian package from a build folder and proves it in a fresh Debian 12 root:
# installed with apt-get (which pulls in what dpkg-shlibdeps found), then --version, the
# manual pages (English, and German with man -L de), and a headless harvest of a copy of the
# installed examples.
# Usage (as root): tools/package-check.sh [build-dir]      (default: build, already built)
# The root is made with debootstrap from the mirror this machine's apt uses.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ "$(id -u)" = 0 ] || { echo "package-check: needs root (debootstrap, chroot)" >&2; exit 2; }
export DEBIAN_FRONTEND=noninteractive

need=()
for tool in debootstrap:debootstrap dpkg-shlibdeps:dpkg-dev file:file; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null 2>&1
fi

rm -f "$build"/quarnel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quarnel_*.deb)
echo "package-check: $(basename "$deb"), $(stat -c %s "$deb") bytes"
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quarnel ./usr/libexec/quarnel/quarnel-window \
    ./usr/share/man/man1/quarnel.1.gz ./usr/share/man/de/man1/quarnel.1.gz \
    ./usr/share/applications/quarnel.desktop ./usr/share/icons/hicolor/scalable/apps/quarnel.svg \
    ./usr/share/doc/quarnel/examples/quarnel.INI \
    ./usr/share/doc/quarnel/examples/systemd/quarnel-harvest.timer; do
    grep -q " $path\$" <<<"$contents" || { echo "package-check: $path missing" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "package-check: Depends: $depends"
grep -q libqt6widgets6 <<<"$depends" || { echo "package-check: no library dependencies" >&2; exit 1; }

mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

work=$(mktemp -d)
root=$work/root
cleanup() {
    umount -l "$root/proc" "$root/dev" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
echo "package-check: making a fresh Debian 12 root from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/" 2>/dev/null || true
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
    : >"$root/etc/apt/sources.list"
fi
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp "$deb" "$root/tmp/"

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c '
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends man-db ./tmp/quarnel_*.deb \
        >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
    quarnel --version
    # The commands start without the window'"'"'s libraries; the window program has them.
    if ldd /usr/bin/quarnel | grep -q libQt6; then echo "quarnel loads Qt"; exit 1; fi
    ldd /usr/libexec/quarnel/quarnel-window | grep -q libQt6Widgets
    man -w quarnel
    # The German page, for man -L de, also where no German locale is installed.
    [ "$(man -L de -w quarnel)" = /usr/share/man/de/man1/quarnel.1.gz ] ||
        { echo "man -L de finds $(man -L de -w quarnel)"; exit 1; }
    man -L de quarnel 2>&1 | grep -q "^ÜBERSICHT" || { echo "German page not shown"; exit 1; }
    work=$(mktemp -d)
    cp -r /usr/share/doc/quarnel/examples/. "$work/"
    cd "$work"
    count=$(quarnel --harvest --profile quarnel.INI 2>harvest.err)
    echo "harvest: $count"
    grep -qx "[0-9-]* new origins\? harvested" <<<"$count" && [ ! -s harvest.err ] ||
        { cat harvest.err; exit 1; }
    cmp -s ORIGIN.TXT /usr/share/doc/quarnel/examples/ORIGIN.TXT && exit 1
    # German where no German locale is installed, as on this fresh root.
    count=$(LANG=de_DE.UTF-8 quarnel --harvest --profile quarnel.INI 2>harvest.err)
    echo "harvest: $count"
    grep -qx "0 neue Origins gequarnt" <<<"$count" && [ ! -s harvest.err ] ||
        { cat harvest.err; exit 1; }
    quarnel exclusions list --profile quarnel.INI
'
echo "package-check: the package installs and works in a fresh Debian 12 root"
