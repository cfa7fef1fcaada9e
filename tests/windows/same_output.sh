#!/usr/bin/env bash
# png2spr.exe and spr2png.exe, run under Wine, must write the very bytes the
# Linux programs write: every image of PngSuite in several option sets, given
# by a drive letter and backslashes, through a pattern the program expands,
# with names beyond ASCII, and through pipes.
#   same_output.sh LINUX_CLI_DIR WINDOWS_CLI_DIR PNGSUITE_DIR
# (the folders holding png2spr and spr2png, png2spr.exe and spr2png.exe).
# Wine must be set up (WINEPREFIX, a running wineserver): scripts/windows/test.sh.
set -euo pipefail
linux="$(realpath "$1")"
windows="$(realpath "$2")"
suite="$(realpath "$3")"
wine="${SC_WINE:-/usr/lib/wine/wine64}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
passed=0
# The folders' records (.sprite-converter.json) are left out: they hold each
# system's own paths and file times.
check() { # NAME LINUX_FOLDER WINDOWS_FOLDER
  if diff -r -x .sprite-converter.json "$2" "$3" >"$work/diff" 2>&1 && [ -n "$(ls -A "$2")" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
    head -20 "$work/diff"
  fi
}
# The Windows name of a Linux path: Wine's drive Z: is the root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
win() { "$wine" "$windows/$1.exe" "${@:2}"; }

# PngSuite's valid images (the broken ones, x*.png, are refused alike, but
# give no output to compare).
mkdir -p "$work/in"
for f in "$suite"/[!x]*.png; do cp "$f" "$work/in/"; done

options=(
  ""
  "-m 16 -k bitmask"
  "-m 64 -k solid --no-rle"
  "-m 32 -k alpha -s -x -1 -y -1"
  "-m 16 --dither --ql 4,8"
  "-u -m 64 --transparent auto"
)
n=0
for opts in "${options[@]}"; do
  n=$((n + 1))
  mkdir -p "$work/lin$n" "$work/win$n"
  # shellcheck disable=SC2086
  "$linux/png2spr" -q $opts -o "$work/lin$n" "$work/in" || true
  # shellcheck disable=SC2086
  win png2spr -q $opts -o "$(winpath "$work/win$n")" "$(winpath "$work/in")" || true
  check "png2spr ${opts:-(defaults)}" "$work/lin$n" "$work/win$n"
done

# Assembler source names its sources in a comment, as they were given:
# given alike, from within the folder (Windows' separator is its own).
mkdir -p "$work/al" "$work/aw"
(cd "$work/in" && "$linux/png2spr" -q -f asm --xdef -o ../al *.png)
(cd "$work/in" && win png2spr -q -f asm --xdef -o ..\\aw "*.png")
check "png2spr -f asm --xdef" "$work/al" "$work/aw"

# A pattern, expanded by the program on Windows (by the shell on Linux).
mkdir -p "$work/pl" "$work/pw"
"$linux/png2spr" -q -m 16 -o "$work/pl" "$work"/in/basn*.png
win png2spr -q -m 16 -o "$(winpath "$work/pw")" "$(winpath "$work/in")\\BASN*.PNG"
check "png2spr with a pattern" "$work/pl" "$work/pw"

# -r mirrors the folders below the one named into the output folder.
mkdir -p "$work/tree/a/b" "$work/tree/c" "$work/rtl" "$work/rtw"
cp "$suite/basn6a08.png" "$work/tree/a/b/x.png"
cp "$suite/basn3p04.png" "$work/tree/a/y.png"
cp "$suite/basn0g08.png" "$work/tree/c/z.png"
"$linux/png2spr" -q -r -o "$work/rtl" "$work/tree"
win png2spr -q -r -o "$(winpath "$work/rtw")" "$(winpath "$work/tree")\\"
check "png2spr -r mirroring folders" "$work/rtl" "$work/rtw"

# Names beyond ASCII, in a folder beyond ASCII too; assembler output names
# its sprites after the files.
for side in l w; do
  mkdir -p "$work/$side/Ärger 中文"
  # (U+212A, the Kelvin sign, lower-cases to an ASCII k.)
  for name in "Grüße" "中文" "İSTANBUL" "$(printf '\u212a')elvin" "Ωmega"; do
    cp "$suite/basn6a08.png" "$work/$side/Ärger 中文/$name.png"
  done
done
(cd "$work/l/Ärger 中文" && "$linux/png2spr" -q -f asm *.png)
(cd "$work/w/Ärger 中文" && win png2spr -q -f asm "*.png")
"$linux/png2spr" -q -m 16 "$work/l/Ärger 中文"
(cd "$work/w" && win png2spr -q -m 16 "Ärger 中文\\Grüße.png" "Ärger 中文/中文.png" \
  "$(winpath "$work/w/Ärger 中文")\\İSTANBUL.png" "Ärger 中文\\$(printf '\u212a')elvin.png" "Ärger 中文\\Ωmega.png")
check "png2spr with names beyond ASCII" "$work/l" "$work/w"

# Through pipes, both ways: no byte of the binary data changed on the way.
mkdir -p "$work/ql" "$work/qw"
for f in basn6a08 basn3p04 basi2c16; do
  "$linux/png2spr" -q -m 16 -k bitmask - <"$suite/$f.png" >"$work/ql/$f.spr"
  cat "$suite/$f.png" | win png2spr -q -m 16 -k bitmask - | cat >"$work/qw/$f.spr"
  "$linux/spr2png" -q - <"$work/ql/$f.spr" >"$work/ql/$f.png"
  cat "$work/ql/$f.spr" | win spr2png -q - | cat >"$work/qw/$f.png"
done
check "png2spr and spr2png through pipes" "$work/ql" "$work/qw"

# spr2png: the sprites of every option set back into PNG images.
for i in $(seq 1 "$n"); do
  [ -n "$(ls "$work/lin$i"/*.spr 2>/dev/null)" ] || continue
  mkdir -p "$work/rl$i" "$work/rw$i"
  "$linux/spr2png" -q -o "$work/rl$i" "$work/lin$i" || true
  win spr2png -q -o "$(winpath "$work/rw$i")" "$(winpath "$work/lin$i")" || true
  check "spr2png of option set $i" "$work/rl$i" "$work/rw$i"
done

echo "same_output: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
