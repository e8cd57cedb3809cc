#!/usr/bin/env bash
# Derives data/ko-word-use.txt, the table of how often Korean running text uses the words of
# Debian's Hunspell Korean dictionary; mkkelist puts the most used words into the word trie first.
#
#   tools/mkkelist/word-use.sh MKKELIST [KO.DIC]
#
# MKKELIST is the built tool (build/bin/mkkelist); KO.DIC defaults to the one of hunspell-ko.
# The text is the Korean help of LibreOffice, Debian's package libreoffice-help-ko (Mozilla
# Public License 2.0): apt-get downloads the package's current version, which the table's header
# names. Every Korean run of its HTML pages counts once, for the longest dictionary word it begins
# with (mkkelist --count); words used at least twice are kept.
set -euo pipefail
mkkelist=$(realpath "$1")
dic=${2:-/usr/share/hunspell/ko.dic}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && apt-get download -qq libreoffice-help-ko)
deb=$(ls "$work"/libreoffice-help-ko_*.deb)
dpkg-deb -x "$deb" "$work/root"
version=$(dpkg-deb -f "$deb" Version)
dicversion=$(dpkg-query -W -f='${Version}' hunspell-ko 2>/dev/null || echo unknown)

out="$here/data/ko-word-use.txt"
{
  echo "# How often Korean running text uses the words of Debian's Hunspell Korean dictionary"
  echo "# (hunspell-ko $dicversion), most used first: \"count word\", UTF-8."
  echo "# Text: the Korean help of LibreOffice, Debian libreoffice-help-ko $version (Mozilla Public"
  echo "# License 2.0), every .html page under usr/share/libreoffice/help/ko. Counted by"
  echo "# \"mkkelist --count\": a run of Hangul syllables counts once, for the longest dictionary word"
  echo "# of two or more syllables it begins with (a noun before its particles or endings). Words"
  echo "# used at least twice. Made by tools/mkkelist/word-use.sh; do not edit by hand."
  "$mkkelist" --count "$dic" 2 "$work/root/usr/share/libreoffice/help/ko"
} > "$out.new"
mv "$out.new" "$out"
echo "wrote $out"
