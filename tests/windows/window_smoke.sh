#!/usr/bin/env bash
# The window under Wine, on a virtual X screen, converting one file by the
# keyboard alone: Tab to the file list, select all, back to "Convert", Space.
# The sprite it writes must be the one png2spr (Linux) writes with the
# window's defaults.
#   window_smoke.sh SPRITE_CONVERTER_EXE LINUX_PNG2SPR PNG
# Wine must be set up (WINEPREFIX, a running wineserver): scripts/windows/test.sh.
set -euo pipefail
exe="$(realpath "$1")"
png2spr="$(realpath "$2")"
png="$(realpath "$3")"
wine="${SC_WINE:-/usr/lib/wine/wine64}"
work="$(mktemp -d)"
xvfb="" window=""
cleanup() {
  set +e
  if [ -n "$window" ] && kill "$window" 2>/dev/null; then
    sleep 1
    kill -9 "$window" 2>/dev/null
  fi
  wineserver -k </dev/null >/dev/null 2>&1
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A screen of our own, on the first free display number.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A Wine server started without a display (for the console programs' tests)
# keeps a desktop that can show no window: this test starts one of its own.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true

# The window's defaults: no settings from an earlier run.
appdata="$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')"
settings="$(winepath -u "$appdata" 2>/dev/null)/sprite-converter/sprite-converter.ini"
rm -f "$settings"

mkdir "$work/art"
cp "$png" "$work/art/ship.png"
(cd "$work/art" && exec "$wine" "$exe") >"$work/window.log" 2>&1 &
window=$!
id=""
for _ in $(seq 120); do
  id="$(xdotool search --name "SMSQ/E sprite converter" 2>/dev/null | head -1)" && [ -n "$id" ] && break
  sleep 0.5
done
[ -n "$id" ] || { echo "FAILED: the window did not appear"; cat "$work/window.log"; exit 1; }
# "Convert" has the focus; four Tabs reach the file list. On a busy machine
# the list may still be empty at the first try (Convert then does nothing):
# the keys are typed again, after an Escape for any message that is open.
for attempt in 1 2 3; do
  sleep $((attempt * 2))
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --delay 150 Escape Tab Tab Tab Tab ctrl+a shift+Tab shift+Tab shift+Tab shift+Tab space
  for _ in $(seq 40); do [ -s "$work/art/ship.spr" ] && break 2; sleep 0.5; done
done
[ -s "$work/art/ship.spr" ] || { echo "FAILED: the window wrote no ship.spr"; exit 1; }
sleep 1
"$png2spr" -q -o "$work" "$work/art/ship.png"
if cmp "$work/art/ship.spr" "$work/ship.spr"; then
  echo "window_smoke: 1 passed, 0 failed"
else
  echo "FAILED: the window's ship.spr is not png2spr's"
  echo "window_smoke: 0 passed, 1 failed"
  exit 1
fi
