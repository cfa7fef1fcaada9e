#!/usr/bin/env bash
# Renders the window's icon, data/icons/scalable/sprite-converter.svg, into the
# PNG sizes that are installed beside it (run it after changing the SVG, and
# commit the PNGs). Needs rsvg-convert, which it installs.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh librsvg2-bin

svg=data/icons/scalable/sprite-converter.svg
for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "data/icons/${size}x$size/sprite-converter.png"
done
