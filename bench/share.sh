#!/usr/bin/env bash
# What storing repeated frames once saves and costs in whole png2spr runs:
# sheets of many frames (a few poses in turn, or all distinct: the worst
# case, every block hashed and kept, none found) cut with --frames and
# chained, binary and assembler source, each run with and without
# --no-share (and by an older png2spr, when given). Prints the output's
# size, the fastest and the median CPU time (user + system) and the largest
# peak resident memory of the repetitions, measured by sc_bench_time with
# the programs taking turns.
#
#   bench/share.sh PNG2SPR [OLD_PNG2SPR]
#
# Environment: SC_BENCH_REPS  repetitions of each run (default: 5)
#              SC_BENCH_BIN   folder of sc_bench_time (default: build/bench/bench;
#                             cmake --build build/bench --target sc_bench_time)
#              SC_BENCH_DATA  folder for the sheets and outputs (default:
#                             build/bench/share-data)
#              SC_SHARE_SMALL 1: the small sheets only (512 x 512), which
#                             bench/same_outputs.sh takes as inputs
# Python 3 (standard library) writes the sheets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ]; then
  echo "usage: $0 PNG2SPR [OLD_PNG2SPR]" >&2
  exit 2
fi
new="$1" old="${2:-}"
reps="${SC_BENCH_REPS:-5}"
timer="${SC_BENCH_BIN:-$root/build/bench/bench}/sc_bench_time"
data="${SC_BENCH_DATA:-$root/build/bench/share-data}"
mkdir -p "$data"

# NAME COLUMNS ROWS FRAME POSES: a sheet of COLUMNS x ROWS frames of FRAME x
# FRAME pixels, frame k showing pose k mod POSES (0: every frame its own).
sheets=("small-3poses 16 16 32 3" "small-distinct 16 16 32 0")
if [ "${SC_SHARE_SMALL:-}" != 1 ]; then
  sheets+=("poses3-32 64 64 32 3" "poses8-32 64 64 32 8" "distinct-32 64 64 32 0"
    "poses3-64 64 64 64 3" "distinct-64 64 64 64 0")
fi
for sheet in "${sheets[@]}"; do
  read -r name columns rows frame poses <<<"$sheet"
  [ -f "$data/$name.png" ] && continue
  python3 - "$data/$name.png" "$columns" "$rows" "$frame" "$poses" <<'EOF'
import struct, sys, zlib
path, columns, rows, size, poses = sys.argv[1], *map(int, sys.argv[2:])
# A figure on a transparent ground whose colours and place follow the pose.
def frame(pose):
    out = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = x - size // 2 - pose % 7, y - size // 2 - pose // 7 % 5
            inside = dx * dx + dy * dy < size * size // 6
            row += bytes(((pose * 37 + x * 5) & 255, (pose * 11 + y * 3) & 255,
                          (pose * 53 + (x ^ y)) & 255, 255 if inside else 0))
        out.append(bytes(row))
    return out
cache = {}
raw = bytearray()
for r in range(rows):
    cells = []
    for c in range(columns):
        k = r * columns + c
        pose = k % poses if poses else k
        if pose not in cache:
            cache[pose] = frame(pose)
        cells.append(cache[pose])
        if not poses:
            del cache[pose]
    for y in range(size):
        raw += b"\0" + b"".join(cell[y] for cell in cells)
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", columns * size,
                                                        rows * size, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b"")
with open(path, "wb") as f:
    f.write(png)
EOF
done
[ "${SC_SHARE_SMALL:-}" = 1 ] && exit 0
if [ ! -x "$timer" ]; then
  echo "$0: no $timer: cmake --build build/bench --target sc_bench_time" >&2
  exit 2
fi

echo "== Machine"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores," \
  "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); repetitions: $reps"

printf "%-14s %-4s %-9s %11s %9s %9s %8s\n" sheet form run "file bytes" "min CPU" "median" "peak MB"
for sheet in "${sheets[@]}"; do
  read -r name columns rows frame poses <<<"$sheet"
  for form in spr asm; do
    args=(--frames "${frame}x${frame}" --chain -f "$form" -q -j 1 "$data/$name.png")
    commands=(shared "$new" "${args[@]}" -o "$data/out-shared-{run}"
      --- no-share "$new" --no-share "${args[@]}" -o "$data/out-no-share-{run}")
    [ -n "$old" ] && commands+=(--- old "$old" "${args[@]}" -o "$data/out-old-{run}")
    rm -rf "$data"/out-*
    "$timer" "$reps" -- "${commands[@]}" |
      while read -r label _ _ cpu median rss; do
        printf "%-14s %-4s %-9s %11d %7.1f ms %6.1f ms %8.1f\n" "$name" "$form" "$label" \
          "$(stat -c %s "$data/out-$label-1/$name.$form")" \
          "$(awk -v s="$cpu" 'BEGIN { print s * 1000 }')" \
          "$(awk -v s="$median" 'BEGIN { print s * 1000 }')" "$rss"
      done
    rm -rf "$data"/out-*
  done
done
