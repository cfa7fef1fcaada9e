#!/usr/bin/env bash
# Checks that two builds of png2spr write the same bytes: every option set
# below is run by both programs over the same inputs, each into a folder of
# its own, and the two trees are compared file by file (cmp), with the
# messages and exit status of each run. The record png2spr keeps in each
# output folder (.sprite-converter.json, for --update) is left out: it holds
# the paths and times of the run that wrote it, which differ between any two
# runs (and a build older than the record writes none).
#
#   bench/same_outputs.sh OLD_PNG2SPR NEW_PNG2SPR WORK_FOLDER [INPUT...]
#
# Without inputs: PngSuite (tests/fixtures/pngsuite) and, where
# bench/run.sh has made them (build/bench/bench-data-full), the benchmark
# images and the animated GIF. Prints one line per option set and a total;
# exit status 1 when anything differs.
#
# SC_SAME_NEW_OPTIONS: words given to every run of the new program only (an
# option that must give the old program's files, such as --no-share); the
# options line of its assembler sources, which names them, is compared with
# them taken out of it, and nothing else is changed.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 3 ]; then
  echo "usage: $0 OLD_PNG2SPR NEW_PNG2SPR WORK_FOLDER [INPUT...]" >&2
  exit 2
fi
old="$1" new="$2" work="$3"
shift 3
inputs=("$@")
if [ ${#inputs[@]} -eq 0 ]; then
  inputs=("$root"/tests/fixtures/pngsuite/*.png)
  data="${SC_BENCH_DATA:-$root/build/bench/bench-data-full}"
  for f in photo photo-half pixelart pixelart-half rgb16 interlaced palette; do
    [ -f "$data/$f.png" ] && inputs+=("$data/$f.png")
  done
  [ -f "$data/anim.gif" ] && inputs+=("$data/anim.gif")
fi

# One option set a line: a name, then the options.
sets=()
for m in 16 32 64; do
  for k in alpha bitmask solid; do
    sets+=("m$m-$k -m $m -k $k")
    sets+=("m$m-$k-norle -m $m -k $k --no-rle")
    [ "$m" != 64 ] && sets+=("m$m-$k-dither -m $m -k $k --dither")
  done
  sets+=("m$m-shadow -m $m -k alpha -s")
  sets+=("m$m-shadow-norle -m $m -k alpha -s --no-rle")
  sets+=("m$m-ql -m $m --ql 4,8")
  sets+=("m$m-asm -m $m -f asm")
done
sets+=("m16-shadow-dither -m 16 -k alpha -s --dither")
sets+=("m32-ql-dither -m 32 --ql 4,8 --dither")
sets+=("m16-bitmask-threshold -m 16 -k bitmask --alpha-threshold 128")
sets+=("m32-frames -m 32 --frames 16x16 --chain")
# Joins, of inputs that all convert (PngSuite's basic images, 32 x 32, and
# the animated GIF and a large PNG where they are there): one set a line, its
# name, then the options (JOIN marks the sets cut into frames, joined of the
# PngSuite images alone, few enough frames for a cycle of 255 polls).
joins=("$root"/tests/fixtures/pngsuite/bas[ni]*.png)
small=("${joins[@]}")
[ -n "${data:-}" ] && [ -f "$data/anim.gif" ] && joins+=("$data/anim.gif")
[ -n "${data:-}" ] && [ -f "$data/pixelart-half.png" ] && joins+=("$data/pixelart-half.png")
sets+=("join -m 32 --join joined")
sets+=("join-m16-bitmask -m 16 -k bitmask --join joined")
sets+=("join-asm -m 64 --join joined -f asm")
sets+=("join-animate -m 32 --join joined --animate 20")
sets+=("join-ql -m 32 --join joined --ql 4,8")
sets+=("join-frames JOIN -m 32 --join joined --frames 16x16 --animate 40")
sets+=("join-keep JOIN -m 32 --join joined --frames 16x16 --keep-empty")
# Chains whose frames may repeat: assembler source, QL versions, animations,
# frames in files of their own, and all the inputs joined into one file.
sets+=("m32-frames-asm -m 32 --frames 16x16 --chain -f asm")
sets+=("m16-frames-ql -m 16 -k bitmask --frames 16x16 --chain --ql 4,8")
sets+=("m64-frames-norle -m 64 --frames 16x16 --chain --no-rle")
sets+=("m32-frames-files -m 32 --frames 16x16")
sets+=("m32-frames-asm-files -m 32 --frames 16x16 -f asm")
sets+=("m32-animate -m 32 --frames 16x16 --animate 20")
sets+=("m32-join -m 32 --join joined")
sets+=("m16-join-asm -m 16 --join joined -f asm")
read -r -a extra <<<"${SC_SAME_NEW_OPTIONS:-}"
# A joined file fails whole for one bad input: the joins leave out PngSuite's
# broken files (their names begin with x).
joinable=()
for f in "${inputs[@]}"; do
  case "$(basename "$f")" in x*.png) ;; *) joinable+=("$f") ;; esac
done

record=.sprite-converter.json
rm -rf "$work"
mkdir -p "$work"
differ=0
for set in "${sets[@]}"; do
  read -r name options <<<"$set"
  these=("${inputs[@]}")
  case "$name" in join*) these=("${joins[@]}") ;; esac
  if [ "${options%% *}" = JOIN ]; then
    options="${options#JOIN }"
    these=("${small[@]}")
  fi
  [[ "$name" == *-join* ]] && these=("${joinable[@]}")
  # shellcheck disable=SC2086
  "$old" -q -j 4 $options -o "$work/old/$name" "${these[@]}" >"$work/$name.old.out" 2>&1
  echo "exit $?" >>"$work/$name.old.out"
  # shellcheck disable=SC2086
  "$new" -q -j 4 $options "${extra[@]}" -o "$work/new/$name" "${these[@]}" \
    >"$work/$name.new.out" 2>&1
  echo "exit $?" >>"$work/$name.new.out"
  if [ ${#extra[@]} -gt 0 ]; then
    find "$work/new/$name" -type f \( -name '*.asm' -o -name '*_asm' \) -print0 2>/dev/null |
      while IFS= read -r -d '' source; do
        for word in "${extra[@]}"; do
          sed -i "/^\* options /s/ ${word}\b//" "$source"
        done
      done
  fi
  files=$(find "$work/old/$name" -type f ! -name "$record" 2>/dev/null | wc -l)
  status=same
  if ! diff -r -q -x "$record" "$work/old/$name" "$work/new/$name" >"$work/$name.diff" 2>&1; then
    status=DIFFERENT
  elif ! cmp -s <(sed "s|$work/old/|OUT/|g" "$work/$name.old.out") \
    <(sed "s|$work/new/|OUT/|g" "$work/$name.new.out"); then
    status="DIFFERENT MESSAGES"
  fi
  [ "$status" = same ] || differ=1
  printf "%-24s %5d files  %s\n" "$name" "$files" "$status"
  [ "$status" = same ] && rm -rf "$work/old/$name" "$work/new/$name"
done
if [ $differ -eq 0 ]; then
  echo "all ${#sets[@]} option sets: the same bytes from both programs (${#inputs[@]} inputs each)"
else
  echo "some outputs differ: see $work"
fi
exit $differ
