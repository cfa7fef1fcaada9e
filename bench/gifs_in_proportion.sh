#!/usr/bin/env bash
# Peak memory and time of the GIF and frame-list runs that used to cost out
# of proportion, for two builds of png2spr side by side (one run each,
# /usr/bin/time -v):
#
#   bench/gifs_in_proportion.sh BEFORE_PNG2SPR AFTER_PNG2SPR DATA WORK
#
# DATA is a folder of bench/run.sh's inputs made with SC_BENCH_MEMORY=1
# (sc_bench_inputs --memory: still-limit.gif, frames-limit.gif, anim.gif);
# the other inputs are written into WORK by python3:
#   g40.gif    40 frames of 16 x 16 on a screen of 2048 x 2048 (about 1 KB)
#   g400.gif   400 such frames
#   still.png  still-limit.gif's one frame as a palette PNG
#   dot.png    one red pixel
#   list.json  a frame list of just under 64 MiB: 1,864,134 frames of 1 x 1
# Prints one line a run: wall seconds, peak resident MB, exit status, the
# bytes written and the first line of the messages.
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 BEFORE_PNG2SPR AFTER_PNG2SPR DATA WORK" >&2
  exit 2
fi
before="$1" after="$2" data="$3" work="$4"
mkdir -p "$work"

python3 - "$work" <<'EOF'
import os, struct, sys, zlib
work = sys.argv[1]

def lzw(indices):
    # Codes of 9 bits only: a clear code before every 250 literals keeps
    # the table from growing past 512 entries.
    out, acc, bits = bytearray(), 0, 0
    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += 9
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    for k, i in enumerate(indices):
        if k % 250 == 0:
            put(256)
        put(i)
    put(257)
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([8])
    for k in range(0, len(out), 255):
        piece = out[k:k + 255]
        blocks += bytes([len(piece)]) + piece
    return bytes(blocks + b"\0")

def gif(path, width, height, frames):
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0))
    data += bytes(range(256)) * 3
    for left, top, w, h, index in frames:
        data += b"\x21\xF9\x04" + struct.pack("<BHBB", 1 << 2, 10, 0, 0)
        data += b"\x2C" + struct.pack("<HHHHB", left, top, w, h, 0)
        data += lzw([index] * (w * h))
    data += b"\x3B"
    open(path, "wb").write(data)

def png(path, width, height, rows, colour_type, palette=None):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    z = zlib.compressobj(6)
    idat = bytearray()
    for row in rows:
        idat += z.compress(b"\0" + row)
    idat += z.flush()
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8,
                                                              colour_type, 0, 0, 0))
    if palette:
        out += chunk(b"PLTE", palette)
    out += chunk(b"IDAT", bytes(idat)) + chunk(b"IEND", b"")
    open(path, "wb").write(out)

p = os.path.join
if not os.path.exists(p(work, "g40.gif")):
    gif(p(work, "g40.gif"), 2048, 2048, [(k * 40, k * 40, 16, 16, k % 200) for k in range(40)])
if not os.path.exists(p(work, "g400.gif")):
    gif(p(work, "g400.gif"), 2048, 2048,
        [(k * 5, k * 5, 16, 16, k % 200) for k in range(400)])
if not os.path.exists(p(work, "dot.png")):
    png(p(work, "dot.png"), 1, 1, [b"\xff\0\0\xff"], 6)
side = 11585
if not os.path.exists(p(work, "still.png")):
    # still-limit.gif's picture: index (x / 512 + y / 512 * 7) % 216.
    def rows():
        for y in range(side):
            band = y // 512 * 7
            yield b"".join(bytes([(b + band) % 216]) * min(512, side - b * 512)
                           for b in range((side + 511) // 512))
    png(p(work, "still.png"), side, side, rows(), 3, bytes(range(256)) * 3)
if not os.path.exists(p(work, "list.json")):
    with open(p(work, "list.json"), "w") as f:
        f.write('{"frames":[')
        f.write(",".join(['{"frame":{"x":1,"y":0,"w":1,"h":1}}'] * 1864134))
        f.write("]}")
EOF

printf "%-52s %-6s %8s %8s %4s %10s  %s\n" "run" "build" "wall s" "RSS MB" "exit" "written" "first message"
measure() {  # $1: label, then png2spr's arguments (without -o)
  local label="$1"
  shift
  for which in before after; do
    local program="$before"
    [ "$which" = after ] && program="$after"
    local out="$work/out-$which"
    rm -rf "$out"
    mkdir -p "$out"
    /usr/bin/time -v -o "$work/time.txt" "$program" -o "$out" "$@" >/dev/null 2>"$work/err.txt"
    local status=$?
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                        for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident/ { printf "%.0f", $2 / 1024 }' "$work/time.txt")
    printf "%-52s %-6s %8.2f %8s %4s %10s  %s\n" "$label" "$which" "$wall" "$rss" "$status" \
      "$(du -sb "$out" | cut -f1)" "$(sed "s|$data/||; s|$work/||g" "$work/err.txt" | head -c 100 | head -1)"
  done
}

cd "$work" || exit 1
measure "40 frames on 2048², --max-pixels 16777216" -q --max-pixels 16777216 g40.gif
measure "100 frames of 16² on 11585²" -q "$data/frames-limit.gif"
measure "the same with --max-pixels 4294967296" -q --max-pixels 4294967296 "$data/frames-limit.gif"
measure "still GIF of 11585²" -q "$data/still-limit.gif"
measure "the same picture as a PNG" -q still.png
measure "--join of a PNG and 400 GIF frames on 2048², --max-frames 300" \
  -q --join joined --max-frames 300 --max-pixels 4294967296 dot.png g400.gif
measure "frame list of 64 MiB (refused: too many frames)" -q --frames-from list.json --chain dot.png
measure "the same with --max-frames 4294967295" \
  -q --frames-from list.json --chain --max-frames 4294967295 dot.png
