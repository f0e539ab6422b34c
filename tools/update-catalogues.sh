#!/usr/bin/env bash
# Extracts every marked text (Msg("..."), MsgN("...", "...")) from src/ into the template
# translations/quarnel.pot and merges it into each language's catalogue, where new entries
# arrive untranslated for the translator. Needs Debian's gettext.
# Usage: tools/update-catalogues.sh [--check]
#   --check  changes nothing; fails when the template is not current or a catalogue has an
#            entry missing, untranslated or fuzzy (CI runs this).
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = --check ] && check=true

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Sorted by file and line, so the template changes only where the code does.
find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort >"$scratch/files"
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Msg:1 --keyword=MsgN:1,2 \
    --add-location=file \
    --add-comments=TRANSLATORS: --sort-by-file --no-wrap \
    --package-name=quarnel --msgid-bugs-address="the Quarnel team" \
    --files-from="$scratch/files" --output="$scratch/quarnel.pot"
# The creation date would make every run differ.
sed -i '/^"POT-Creation-Date:/d' "$scratch/quarnel.pot"

status=0
if $check; then
    if ! diff -u translations/quarnel.pot "$scratch/quarnel.pot"; then
        echo "translations/quarnel.pot is not current: run tools/update-catalogues.sh" >&2
        status=1
    fi
    for po in translations/*.po; do
        # Every text of the code translated, none fuzzy (msgcmp counts fuzzy as missing).
        msgcmp "$po" "$scratch/quarnel.pot" || status=1
        msgfmt --check --statistics --output-file=/dev/null "$po" 2>"$scratch/stats" || status=1
        if grep -qE 'fuzzy|untranslated' "$scratch/stats"; then
            echo "$po: $(cat "$scratch/stats")" >&2
            status=1
        fi
        # Entries the code no longer has.
        if grep -q '^#~' "$po"; then
            echo "$po: obsolete entries (#~): run tools/update-catalogues.sh and delete them" >&2
            status=1
        fi
    done
    exit $status
fi

cp "$scratch/quarnel.pot" translations/quarnel.pot
for po in translations/*.po; do
    msgmerge --quiet --update --backup=none --no-wrap --no-fuzzy-matching "$po" translations/quarnel.pot
done
echo "translations/quarnel.pot and $(ls translations/*.po | tr '\n' ' ')updated"
