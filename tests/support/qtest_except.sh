#!/bin/sh
# Runs the functions of a Qt Test program but those named:
#   qtest_except.sh PROGRAM FUNCTION...
# for a build in which the named ones cannot run in reasonable time (the
# ThreadSanitizer build: tests/window/CMakeLists.txt says which and why).
set -eu
program=$1
shift
listed=$("$program" -functions)
keep=""
for function in $listed; do
  function=${function%"()"}
  left_out=no
  for name in "$@"; do
    if [ "$function" = "$name" ]; then left_out=yes; fi
  done
  if [ $left_out = yes ]; then
    echo "left out in this build: $function"
  else
    keep="$keep $function"
  fi
done
[ -n "$keep" ] || { echo "every function is left out" >&2; exit 1; }
# shellcheck disable=SC2086 # one word a function
exec "$program" $keep
