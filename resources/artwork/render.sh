#!/usr/bin/env bash
# Renders the artwork sources in this folder into the picture files the
# program loads at run time (resources/release/*.png and the window icon) and
# the 256-pixel desktop icon (resources/Zerode-IFU-Graphics2.png).
# Needs rsvg-convert (Debian package librsvg2-bin) and ImageMagick's convert.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../release"
mkdir -p "$out"

rsvg-convert -w 500 -h 140 "$here/ZerodeLogo.svg" -o "$out/ZerodeLogo.png"
rsvg-convert -w 220 -h 150 "$here/DecayModes2.svg" -o "$out/DecayModes2.png"
rsvg-convert -w 635 -h 461 "$here/Connection diagram.svg" -o "$out/Connection diagram.png"
rsvg-convert -w 256 -h 256 "$here/Zerode-IFU-Graphics2.svg" -o "$here/../Zerode-IFU-Graphics2.png"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
sizes=(16 24 32 48 64 256)
files=()
for s in "${sizes[@]}"; do
    rsvg-convert -w "$s" -h "$s" "$here/Zerode-IFU-Graphics2.svg" -o "$tmp/icon_$s.png"
    files+=("$tmp/icon_$s.png")
done
convert "${files[@]}" "$here/../Zerode-IFU-Graphics2.ico"
