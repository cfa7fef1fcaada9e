#!/usr/bin/env bash
# The Windows programs' tests, under Wine: builds them (scripts/windows/build.sh
# --tests: the zip too), runs the library and command-line tests with ctest,
# checks that png2spr.exe and spr2png.exe write the very bytes of the Linux
# programs (tests/windows/same_output.sh), that Ctrl+C stops a batch cleanly
# (tests/windows/stop.sh) and that the window converts a file by keyboard
# (tests/windows/window_smoke.sh).
#   scripts/windows/test.sh [LINUX_BUILD]
# LINUX_BUILD holds the Linux programs to compare with (default
# build/release-check, which ./test.sh makes; built here if missing).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
linux="${1:-$root/build/release-check}"
jobs="${SC_JOBS:-$(nproc)}"

# shellcheck source=../stages.sh
. "$root/scripts/stages.sh"

stage "windows: build" "$here/build.sh" --tests
build="${SC_WINDOWS_BUILD:-$root/build/windows}"

if [ ! -x "$linux/src/cli/png2spr" ]; then
  linux_build() {
    cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_BUILD_TESTS=OFF \
      -DSC_BUILD_WINDOW=OFF >/dev/null
    cmake --build "$linux" -j"$jobs" --target png2spr spr2png
  }
  stage "windows: linux programs" linux_build
fi

# Wine in a prefix of its own, kept between runs (made once, in seconds); its
# server started first and ended last: one started by the first test would
# hold ctest's output pipe open after the tests are done.
wine=/usr/lib/wine/wine64
export SC_WINE="$wine"
export WINEPREFIX="${SC_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/sprite-converter/wine-$("$wine" --version | tr -c 'a-zA-Z0-9.\n' -)}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
mkdir -p "$WINEPREFIX"
wine_up() {
  # The prefix made (or brought up to date) to the end before anything runs
  # in it: programs started while wineboot still works fail to start now
  # and then.
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
}
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
stage "windows: wine" wine_up

status=0
# Twice as many tests at once as processors: a test under Wine spends much of
# its time waiting for Wine to start it and end it. A test that fails is run
# once more: in a Wine prefix made moments before, a program now and then
# fails to start at all (no output, no time); a test that fails again fails.
stage "windows: ctest" ctest --test-dir "$build" -j"$((jobs * 2))" --output-on-failure \
  --timeout 600 --repeat until-pass:2 </dev/null || status=1
stage "windows: same output" bash "$root/tests/windows/same_output.sh" "$linux/src/cli" \
  "$build/src/cli" "$root/tests/fixtures/pngsuite" </dev/null || status=1
stage "windows: stop" bash "$root/tests/windows/stop.sh" "$build/src/cli" \
  "$root/tests/fixtures/pngsuite/basn6a08.png" </dev/null || status=1
stage "windows: window" bash "$root/tests/windows/window_smoke.sh" \
  "$build/src/window/sprite-converter.exe" "$linux/src/cli/png2spr" \
  "$root/tests/fixtures/pngsuite/basn6a08.png" </dev/null || status=1
echo "== stages" >&2
stage_table scripts/windows/test.sh
exit $status
