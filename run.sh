#!/usr/bin/env bash
# Installs what is missing, builds, and runs a program:
#   ./run.sh                  the window
#   ./run.sh png2spr ARGS     PNG images into sprites
#   ./run.sh spr2png ARGS     sprites back into PNG images
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/scripts/install-deps.sh" >&2

build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_BUILD_TESTS=OFF >/dev/null
program=sprite-converter
case "${1:-}" in
  png2spr|spr2png) program="$1"; shift ;;
esac
cmake --build "$build" -j"$(nproc)" --target "$program" >&2

case "$program" in
  sprite-converter) exec "$build/src/window/sprite-converter" "$@" ;;
  *) exec "$build/src/cli/$program" "$@" ;;
esac
