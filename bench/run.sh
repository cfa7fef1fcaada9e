#!/usr/bin/env bash
# Builds the benchmarks in Release, makes their inputs and prints the figures:
# conversion against decoding alone, whole png2spr runs against a process that
# only decodes, peak memory, growth with the image size, a batch of 1000
# small sprites on 1 and 2 threads, and the window's preview and batches with
# the longest time its event loop waited.
#
#   bench/run.sh            full run: 4096 x 4096 inputs, about 14 minutes
#   bench/run.sh --smoke    tiny inputs and one repetition: checks that it all runs
#   bench/run.sh --paths    only the paths near their decoder (mode 16, dithering,
#                           a palette image, an animated GIF, a join of 10,000
#                           frames) and, with
#                           SC_BENCH_MEMORY=1, peak memory at the pixel limit
#
# Environment: SC_BENCH_BUILD  build folder (default: build/bench)
#              SC_BENCH_REPS   repetitions of each timing (default: 5; four times
#                              as many for the folder of sprites, whose runs
#                              last a tenth of a second, and twice as many in
#                              one process, where one repetition of a
#                              4096 x 4096 image is only two or three runs)
#              SC_BENCH_BIN, SC_BENCH_PNG2SPR, SC_BENCH_DATA  use programs
#                              already built (the smoke test in ctest does)
#              SC_BENCH_BEFORE another png2spr (an older build), timed by turns
#                              with this one on the paths near their decoder
#              SC_BENCH_MEMORY 1: also the GIFs at the pixel limit and the 8192²
#                              photo (written once, about a minute), for peak
#                              memory (--paths)
#
# On a machine shared with other work, pin the run to a few cores
# (taskset -c 8-11 bench/run.sh --paths): every command runs there, by turns.
#
# Timings are wall-clock and CPU (user + system) time. On a machine shared with
# other work the CPU time is the steadier figure; every ratio compares runs
# made by turns in the same minute, fastest repetition against fastest. Each
# png2spr run writes into a folder of its own (a first conversion); the batch
# is also timed replacing the outputs of an earlier run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

mode=full
only=
if [ "${1:-}" = "--smoke" ]; then mode=smoke; fi
if [ "${1:-}" = "--paths" ]; then only=paths; fi
reps="${SC_BENCH_REPS:-5}"
[ "$mode" = smoke ] && reps=1

if [ -n "${SC_BENCH_BIN:-}" ]; then
  bin="$SC_BENCH_BIN"
  png2spr="$SC_BENCH_PNG2SPR"
  data="${SC_BENCH_DATA:-$bin/bench-data-$mode}"
else
  "$root/scripts/install-deps.sh" --test >&2
  build="${SC_BENCH_BUILD:-$root/build/bench}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_BUILD_BENCH=ON \
    -DSC_BUILD_TESTS=OFF -DSC_BUILD_WINDOW=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" \
    --target png2spr sc_bench_inputs sc_decode_only sc_bench_time sc_bench_convert \
    sc_bench_window sc_bench_window_start >&2
  bin="$build/bench"
  png2spr="$build/src/cli/png2spr"
  data="$build/bench-data-$mode"
fi

quick=()
[ "$mode" = smoke ] && quick=(--quick)
[ "${SC_BENCH_MEMORY:-}" = 1 ] && [ "$mode" != smoke ] && quick+=(--memory)
"$bin/sc_bench_inputs" "${quick[@]}" "$data"
out="$data/out"
rm -rf "$out"
mkdir -p "$out"

echo "== Machine"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)," \
  "kernel $(uname -r), load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "repetitions: $reps"

# Prints the table of one sc_bench_time run: the first command is the floor,
# every other one is compared with it. $1: pixels (or files) per run, $2: unit.
report() {
  awk -v units="$1" -v unit="$2" '
    NR == 1 { floorWall = $2; floorCpu = $4 }
    {
      printf "%-22s %8.3f %8.3f %9.1f %s/s %7.2f %7.2f %8.1f\n", $1, $2, $4,
             units / $2 / (unit == "MP" ? 1e6 : 1), unit, $2 / floorWall, $4 / floorCpu, $6
    }'
}
header() {
  printf "%-22s %8s %8s %14s %7s %7s %8s\n" "run" "wall s" "cpu s" "rate (wall)" "wall x" \
    "cpu x" "RSS MB"
}
pixels_of() {  # width x height from the PNG header
  od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4) * ($5*16777216 + $6*65536 + $7*256 + $8) }'
}

# The paths that used to lie far above their decoder, each against the
# decoder of its own input, by medians; with SC_BENCH_BEFORE the older
# png2spr by turns with this one, in the same run.
paths() {
  echo
  echo "== Paths near their decoder: medians of $reps runs by turns, ratios to the decoder"
  echo "   of the same input (targets: photo mode 16 <= 1.35 x, mode 16 --dither <= 2.3 x,"
  echo "    palette image mode 32 <= 1.5 x; the animated GIF <= 1.6 x giflib's decoding and"
  echo "    compositing of its frames; --join of 10,000 frames <= 1.3 x decoding them; every"
  echo "    output the same bytes as before)"
  local before="${SC_BENCH_BEFORE:-}"
  # $1: label, $2: input, then png2spr's options.
  row() {
    local label="$1" input="$2"
    shift 2
    local commands=()
    if [ -n "$before" ]; then
      commands+=(--- "before-$label" "$before" -q "$@" -o "$out/b-$label-{run}" "$input")
    fi
    commands+=(--- "$label" "$png2spr" -q "$@" -o "$out/n-$label-{run}" "$input")
    printf "%s\n" "${commands[@]}"
  }
  printf "%-24s %9s %9s %7s %7s %8s\n" "run" "wall s" "cpu s" "wall x" "cpu x" "RSS MB"
  for input in photo.png palette.png anim.gif; do
    local file="$data/$input" rows=()
    case "$input" in
      photo.png) mapfile -t rows < <(row m16 "$file" -m 16; row m16-dither "$file" -m 16 --dither) ;;
      palette.png) mapfile -t rows < <(row m32 "$file" -m 32) ;;
      anim.gif) mapfile -t rows < <(row gif "$file") ;;
    esac
    "$bin/sc_bench_time" "$reps" -- "decode-${input%%.*}" "$bin/sc_decode_only" "$file" \
      "${rows[@]}" |
      awk 'NR == 1 { floorWall = $3; floorCpu = $5 }
           { printf "%-24s %9.3f %9.3f %7.2f %7.2f %8.1f\n", $1, $3, $5, $3 / floorWall,
                    $5 / floorCpu, $6 }'
    rm -rf "${out:?}"/*
  done
  # A join of many small frames against decoding the same files one after
  # another (target <= 1.3 x): each input's header read to plan the join,
  # then each decoded once. The names are given as the shell's pattern in
  # their folder gives them, short enough for three commands of 10,000.
  local frames joins=()
  frames=($(cd "$data/frames" && echo frame-*.png))
  if [ -n "$before" ]; then
    joins+=(--- before-join "$before" -q --join joined -o "$out/b-join-{run}" "${frames[@]}")
  fi
  joins+=(--- join "$png2spr" -q --join joined -o "$out/n-join-{run}" "${frames[@]}")
  (cd "$data/frames" && "$bin/sc_bench_time" "$reps" -- "decode-${#frames[@]}-frames" \
    "$bin/sc_decode_only" -j 1 "${frames[@]}" "${joins[@]}") |
    awk 'NR == 1 { floorWall = $3; floorCpu = $5 }
         { printf "%-24s %9.3f %9.3f %7.2f %7.2f %8.1f\n", $1, $3, $5, $3 / floorWall,
                  $5 / floorCpu, $6 }'
  rm -rf "${out:?}"/*
  if [ "${SC_BENCH_MEMORY:-}" = 1 ] && [ "$mode" != smoke ]; then
    echo
    echo "== Peak memory (one run each; the decoder alone for comparison)"
    printf "%-36s %9s %8s %10s\n" "run" "wall s" "RSS MB" "output MB"
    memory() {  # $1: label, $2: input, then png2spr's options
      local label="$1" input="$2"
      shift 2
      local wall rss
      "$bin/sc_bench_time" 1 -- decode "$bin/sc_decode_only" "$input" >"$out/time.txt"
      read -r _ wall _ _ _ rss <"$out/time.txt"
      printf "%-36s %9.2f %8.1f\n" "$label, decode" "$wall" "$rss"
      local programs=("$png2spr")
      [ -n "$before" ] && programs=("$before" "$png2spr")
      for program in "${programs[@]}"; do
        local which=after
        [ "$program" = "$before" ] && which=before
        "$bin/sc_bench_time" 1 -- run "$program" -q "$@" -o "$out/m{run}" "$input" >"$out/time.txt"
        read -r _ wall _ _ _ rss <"$out/time.txt"
        printf "%-36s %9.2f %8.1f %10s\n" "$label, $which" "$wall" "$rss" \
          "$(du -sm "$out/m1" | cut -f1)"
        rm -rf "${out:?}"/m*
      done
    }
    memory "photo 8192² m64 bitmask" "$data/photo-8192.png" -m 64 -k bitmask
    memory "palette 4096² m32" "$data/palette.png" -m 32
    memory "still GIF 11585²" "$data/still-limit.gif"
    memory "100 frames on 11585²" "$data/frames-limit.gif"
  fi
}

if [ "$only" = paths ]; then
  paths
  exit 0
fi

echo
echo "== Whole png2spr runs against a process that only decodes the same file"
echo "   (targets: photo mode 32 alpha+RLE and mode 64 <= 1.25 x, pixel art <= 1.5 x;"
echo "    RSS of mode 64 alpha+RLE on the 4096 x 4096 RGBA photo <= 2.5 x its 67 MB as RGBA)"
for image in photo pixelart rgb16 interlaced; do
  file="$data/$image.png"
  pixels=$(pixels_of "$file")
  echo
  echo "-- $image.png: $(awk -v p="$pixels" 'BEGIN { printf "%.1f MP, %.1f MB as 8-bit RGBA", p / 1e6, p * 4 / 1e6 }')"
  header
  "$bin/sc_bench_time" "$reps" -- \
    decode-only "$bin/sc_decode_only" "$file" --- \
    m16-alpha-rle "$png2spr" -q -m 16 -o "$out/a16-{run}" "$file" --- \
    m32-alpha-rle "$png2spr" -q -m 32 -o "$out/a32-{run}" "$file" --- \
    m64-alpha-rle "$png2spr" -q -m 64 -o "$out/a64-{run}" "$file" --- \
    m16-bitmask "$png2spr" -q -m 16 -k bitmask --no-rle -o "$out/b16-{run}" "$file" --- \
    m32-bitmask "$png2spr" -q -m 32 -k bitmask --no-rle -o "$out/b32-{run}" "$file" --- \
    m64-bitmask "$png2spr" -q -m 64 -k bitmask --no-rle -o "$out/b64-{run}" "$file" |
    report "$pixels" MP
  rm -rf "${out:?}"/*
done

paths

echo
echo "== The folder of small sprites: png2spr against a decode-only loop over the same files"
echo "   (targets: -j 2 <= 2.5 x the 2-thread decode loop; -j 2 at least 1.7 x faster than -j 1)"
sprites=("$data"/sprites/*.png)
header
"$bin/sc_bench_time" "$((4 * reps))" -- \
  decode-only-j2 "$bin/sc_decode_only" -j 2 "${sprites[@]}" --- \
  png2spr-j2 "$png2spr" -q -j 2 -o "$out/j2-{run}" "${sprites[@]}" --- \
  decode-only-j1 "$bin/sc_decode_only" -j 1 "${sprites[@]}" --- \
  png2spr-j1 "$png2spr" -q -j 1 -o "$out/j1-{run}" "${sprites[@]}" --- \
  png2spr-j2-replacing "$png2spr" -q -j 2 -o "$out/again" "${sprites[@]}" |
  report "${#sprites[@]}" files >"$data/batch.txt"
cat "$data/batch.txt"
awk '$1 == "png2spr-j2" { j2 = $2; c2 = $4 } $1 == "png2spr-j1" { j1 = $2; c1 = $4 }
     END { if (j2 > 0) printf "-j 2 is %.2f x faster than -j 1 (wall)\n", j1 / j2 }' "$data/batch.txt"
rm -rf "${out:?}"/*

echo
echo "== In one process, side by side (Google Benchmark): decoding alone, decoding"
echo "   row by row, loading whole, and the full conversion to a file (ConvertFile)"
echo "   (target: time per pixel at 1024², 2048² and 4096² within 15 % of each other)"
gbench=(--benchmark_repetitions="$((2 * reps))" --benchmark_enable_random_interleaving=true)
[ "$mode" = smoke ] && gbench+=(--benchmark_min_time=0.01)
"$bin/sc_bench_convert" "$data" "${gbench[@]}" >"$out/gbench.txt" 2>&1
sed -n '/^Summary/,$p' "$out/gbench.txt"

echo
echo "== The window (offscreen): preview against decoding alone, and batches"
echo "   (targets: preview of the 4096² photo and 16-bit image <= 1.5 x decode;"
echo "    the event loop never waits more than about 100 ms)"
if [ -x "$bin/sc_bench_window" ]; then
  quickWindow=()
  [ "$mode" = smoke ] && quickWindow=(--quick)
  runtime="$(mktemp -d)"
  XDG_RUNTIME_DIR="$runtime" QT_FONT_DPI=96 \
    "$bin/sc_bench_window" "${quickWindow[@]}" "$data" "$out" "$reps"
  rm -rf "$runtime"
else
  echo "(not built: the window is off in this build)"
fi

echo
echo "== The window's start with a folder of 100,000 files remembered, against a bare"
echo "   Qt window (target: within 2 x)"
if [ -x "$bin/sc_bench_window_start" ]; then
  startFiles=100000
  [ "$mode" = smoke ] && startFiles=200
  runtime="$(mktemp -d)"
  XDG_RUNTIME_DIR="$runtime" QT_FONT_DPI=96 \
    "$bin/sc_bench_window_start" --files "$startFiles" "$out" "$((2 * reps))"
  rm -rf "$runtime"
else
  echo "(not built: the window is off in this build)"
fi
