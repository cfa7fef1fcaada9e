#!/usr/bin/env bash
# Ctrl+C stops a batch of png2spr.exe cleanly: the files begun are finished,
# no further one is begun, no temporary file is left, and the exit status is
# 130. (Wine turns SIGINT into the console's Ctrl+C event.)
#   stop.sh WINDOWS_CLI_DIR PNG
# Wine must be set up (WINEPREFIX, a running wineserver): scripts/windows/test.sh.
set -euo pipefail
windows="$(realpath "$1")"
png="$(realpath "$2")"
wine="${SC_WINE:-/usr/lib/wine/wine64}"
work="$(mktemp -d)"
pid=""
cleanup() {
  set +e
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir "$work/in" "$work/out"
# Enough files that the stop comes long before the last (some 100 are
# written before it), few enough that the batch's look at them all before it
# starts stays short on a busy machine.
count=5000
seq -f "$work/in/f%05g.png" "$count" >"$work/list"
xargs -a "$work/list" tee <"$png" >/dev/null
"$wine" "$windows/png2spr.exe" -q -j 1 -o "$(winpath "$work/out")" "$(winpath "$work/in")" \
  </dev/null >/dev/null 2>"$work/err" &
pid=$!
for _ in $(seq 3000); do
  [ -n "$(ls -A "$work/out")" ] && break
  sleep 0.1
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=""
written=$(find "$work/out" -name '*.spr' | wc -l)
left=$(find "$work/out" -name '.sc-*' | wc -l)
if [ "$status" -eq 130 ] && [ "$written" -gt 0 ] && [ "$written" -lt "$count" ] && [ "$left" -eq 0 ]; then
  echo "stop: 1 passed, 0 failed ($written of $count files written before the stop)"
else
  echo "FAILED: exit $status, $written of $count files written, $left temporary files left"
  cat "$work/err"
  echo "stop: 0 passed, 1 failed"
  exit 1
fi
