#!/usr/bin/env bash
# Installs what is missing, builds, and runs a program:
#   ./run.sh                  the window
#   ./run.sh png2spr ARGS     PNG images into sprites
#   ./run.sh spr2png ARGS     sprites back into PNG images
# The build is CMake's preset release, in build/release: the one the README's
# Install section installs from.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/scripts/install-deps.sh" >&2

build="$here/build/release"
# A build folder another generator made (Unix Makefiles, as an older README
# said) is made anew rather than refused.
fresh=()
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  fresh=(--fresh)
fi
(cd "$here" && cmake --preset release "${fresh[@]}") >/dev/null
program=sprite-converter
case "${1:-}" in
  png2spr|spr2png) program="$1"; shift ;;
esac
cmake --build "$build" -j"$(nproc)" --target "$program" >&2

case "$program" in
  sprite-converter) exec "$build/src/window/sprite-converter" "$@" ;;
  *) exec "$build/src/cli/$program" "$@" ;;
esac
