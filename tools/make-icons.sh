#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the program's icon (dist/io.github.quarnel.Quarnel.svg) at the
# sizes Windows and the window ask for: dist/icons/quarnel-<size>.png, which
# the window carries as its icon, and dist/icons/quarnel.ico, all of them in
# one file for the .exe files. The results are committed, so that a build
# needs neither tool; run this again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages librsvg2-bin icoutils

sizes=(16 20 24 32 40 48 64 256)
out=dist/icons
mkdir -p "$out"
pngs=()
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" -o "$out/quarnel-$size.png" dist/io.github.quarnel.Quarnel.svg
  pngs+=("$out/quarnel-$size.png")
done
# The largest stays PNG-compressed inside the .ico, as Windows Vista and
# later read it; the others are plain bitmaps, which every reader takes.
icotool -c -o "$out/quarnel.ico" "${pngs[@]:0:${#pngs[@]}-1}" -r "${pngs[-1]}"
ls -l "$out"
