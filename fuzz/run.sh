#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them on one core,
# as many at once as there are cores (FUZZ_JOBS overrides it).
#
#   fuzz/run.sh SECONDS [TARGET...]    long runs with random seeds, for hunting bugs:
#                                      the corpus in build/fuzz/corpus grows from run to run
#   fuzz/run.sh --runs N [TARGET...]   N inputs per target with a fixed random seed,
#                                      starting from the seeds alone: the same commit
#                                      gives the same result every time (./test.sh)
#
# TARGET: fuzz_png, fuzz_sprite, fuzz_gif, fuzz_job, fuzz_ase, fuzz_frame_list
# (default all). The build (CMake's preset fuzz) and everything the runs
# produce live in build/fuzz (FUZZ_BUILD overrides it): seeds/<target>/ holds
# the PngSuite images of tests/fixtures, sprites made from them by png2spr, GIF
# files made by fuzz_make_seeds, for fuzz_job those images and the cases of
# tests/cases followed by the option bytes of a set of jobs, Aseprite files
# made by the tests' writer (make_ase_seeds) and the frame lists of
# fuzz/frame_list_seeds; crashes/ the inputs that failed. Exits non-zero when
# a target crashed, leaked, ran out of memory or time, and prints the path of
# the input that did it.
set -euo pipefail

all_targets=(fuzz_png fuzz_sprite fuzz_gif fuzz_job fuzz_ase fuzz_frame_list)
usage() {
  echo "usage: $0 SECONDS [TARGET]..." >&2
  echo "       $0 --runs N [TARGET]...    (TARGET: ${all_targets[*]})" >&2
  exit 2
}
fixed_runs=""
seconds=""
if [ "${1:-}" = "--runs" ]; then
  [ $# -ge 2 ] && [[ $2 =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ] || usage
  fixed_runs=$2
  shift 2
else
  [ $# -ge 1 ] && [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -gt 0 ] || usage
  seconds=$1
  shift
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
pngsuite=$root/tests/fixtures/pngsuite
jobs=${FUZZ_BUILD_JOBS:-2}

if [ ! -f "$build/CMakeCache.txt" ]; then
  mkdir -p "$build"
  (cd "$root" && cmake --preset fuzz -B "$build") >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}" fuzz_make_seeds make_ase_seeds png2spr \
  >"$build/build.log" 2>&1 || { tail -n 60 "$build/build.log" >&2; exit 1; }

# Seeds: PngSuite for the PNG target; for the sprite target, every PngSuite
# image png2spr accepts, in each colour mode and mask kind, packed and not.
seed_png() {
  local dir=$build/seeds/fuzz_png
  [ -d "$dir" ] && return
  mkdir -p "$dir"
  cp "$pngsuite"/*.png "$dir"/
}
seed_sprite() {
  local dir=$build/seeds/fuzz_sprite
  [ -d "$dir" ] && return
  mkdir -p "$dir.tmp"
  local mode mask rle
  for mode in 16 32 64; do
    for mask in alpha bitmask solid; do
      for rle in "" --no-rle; do
        # Damaged images are refused; the rest are the seeds.
        "$build/src/cli/png2spr" -q -j1 -m "$mode" -k "$mask" $rle \
          -o "$dir.tmp/m$mode-$mask$rle" "$pngsuite"/*.png 2>/dev/null || true
      done
    done
  done
  # Chains: QL versions, and the frames of an animation with theirs.
  "$build/src/cli/png2spr" -q -j1 --ql 4,8 -o "$dir.tmp/ql" "$pngsuite"/*.png 2>/dev/null || true
  "$build/src/cli/png2spr" -q -j1 -m 16 --frames 16x16 --animate 100 --ql 8 \
    -o "$dir.tmp/animated" "$pngsuite"/*.png 2>/dev/null || true
  mv "$dir.tmp" "$dir"
}

# GIF files of every kind, and every image with the option bytes of jobs
# (fuzz_job.cpp): PngSuite's small ones, the GIFs and the images of the
# cases, the frame list of its case with it.
seed_made() {
  [ -d "$build/seeds/fuzz_gif" ] && [ -d "$build/seeds/fuzz_job" ] && return
  rm -rf "$build/seeds/fuzz_gif" "$build/seeds/fuzz_job"
  local images=("$root"/tests/cases/*/*.png "$pngsuite"/bas*.png)
  "$build/fuzz/fuzz_make_seeds" "$build/seeds" "${images[@]}"
}

seed_ase() {
  local dir=$build/seeds/fuzz_ase
  [ -d "$dir" ] && return
  "$build/fuzz/make_ase_seeds" "$dir.tmp"
  mv "$dir.tmp" "$dir"
}

seed_frame_list() {
  local dir=$build/seeds/fuzz_frame_list
  [ -d "$dir" ] && return
  mkdir -p "$dir.tmp"
  cp "$root"/fuzz/frame_list_seeds/*.json "$dir.tmp"/
  mv "$dir.tmp" "$dir"
}

dict_of() {
  case $1 in
    fuzz_png) echo "$root/fuzz/png.dict" ;;
    fuzz_sprite) echo "$root/fuzz/sprite.dict" ;;
    fuzz_gif) echo "$root/fuzz/gif.dict" ;;
    fuzz_job) echo "$root/fuzz/job.dict" ;;
    fuzz_ase) echo "$root/fuzz/ase.dict" ;;
    fuzz_frame_list) echo "$root/fuzz/frame_list.dict" ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A fixed run starts from seeds made by this commit's png2spr.
[ -n "$fixed_runs" ] && rm -rf "$build/seeds"

# Seeds first, one target after the other (they share files).
for target in "${targets[@]}"; do
  case $target in
    fuzz_png) seed_png ;;
    fuzz_sprite) seed_sprite ;;
    fuzz_gif | fuzz_job) seed_made ;;
    fuzz_ase) seed_ase ;;
    fuzz_frame_list) seed_frame_list ;;
    *) echo "$0: unknown target $target" >&2; exit 2 ;;
  esac
done

crashes=$build/crashes
mkdir -p "$crashes"
# Runs one target into its log; its exit status in $build/TARGET.rc.
run_target() {
  local target=$1 log=$build/$1.log corpus launch=() mode rc=0
  if [ -n "$fixed_runs" ]; then
    # A fresh corpus each time: what earlier runs found must not change the result.
    corpus=$build/check-corpus/$target
    # Some paths depend on where memory lies (large blocks are aligned by
    # hand): without address randomisation they are the same in every run.
    setarch "$(uname -m)" -R true 2>/dev/null && launch=(setarch "$(uname -m)" -R)
    rm -rf "$corpus"
    mode=(-seed=1 -runs="$fixed_runs" -reload=0)
  else
    corpus=$build/corpus/$target
    mode=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus"
  "${launch[@]}" "$build/fuzz/$target" "$corpus" "$build/seeds/$target" \
    -dict="$(dict_of "$target")" "${mode[@]}" -max_len=16384 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/$target-" \
    >"$log" 2>&1 || rc=$?
  echo "$rc" >"$build/$target.rc"
}

jobs=${FUZZ_JOBS:-$(nproc)}
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$build/$target.rc"
  run_target "$target" &
  running=$((running + 1))
done
wait

# What each run did, in the order of the targets.
status=0
for target in "${targets[@]}"; do
  log=$build/$target.log
  if [ -n "$fixed_runs" ]; then
    echo "== $target: $fixed_runs runs, seed 1 (log: $log)"
  else
    echo "== $target: $seconds s (log: $log)"
  fi
  rc=$(cat "$build/$target.rc" 2>/dev/null || echo 1)
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" | sed 's/^/   /' || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" |
    sed 's/^/   /' || true
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "!! $target failed (exit $rc):" >&2
    grep -E '^==[0-9]+==ERROR|SUMMARY:|^fuzz_[a-z]+:|runtime error' "$log" | head -n 5 >&2 || true
    reproducer=$(grep -oE 'Test unit written to .*' "$log" | tail -n 1 | sed 's/Test unit written to //')
    if [ -n "$reproducer" ]; then
      echo "!! reproducer: $reproducer" >&2
      echo "!! run it again: $build/fuzz/$target $reproducer" >&2
    fi
  fi
done
exit $status
