#!/usr/bin/env bash
# Takes the pictures of the window for the README and docs/: builds the window
# (Release, in build-release), makes a folder of sample sprites, shows the
# window in that folder on a virtual X server with one sprite selected so the
# preview shows it, and saves the window as the screen shows it:
#   docs/window.png          the sprite view with the shadow, at the first size
#   docs/window-zoom.png     the window made larger, the sprite zoomed 3x over
#                            the checkerboard
#   docs/window-ql.png       the QL mode 4 version (settings: ql=4, dither)
#   docs/window-options.png  the options dialog
#   docs/window-menu.png     the View menu open
#   docs/window-frames.png   a strip of frames with its grid (--frames 48x48)
#   docs/window-result.png   the result panel after converting the folder
# Each run starts from a settings file of its own. Not part of CI.
# SC_SHOT_BUILD names a Release build folder to use instead of building one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# What the build needs, a virtual X server and the authority tool its starter needs.
scripts/install-deps.sh --test xvfb xauth

build="${SC_SHOT_BUILD:-build-release}"
if [ -z "${SC_SHOT_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j2 --target sprite-converter window-shot
fi

# The sample folder, with two subfolders for the folder list to show.
samples="${TMPDIR:-/tmp}/sprite-converter-demo"
rm -rf "$samples"
mkdir -p "$samples/icons" "$samples/tiles"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$samples" "$runtime"' EXIT

# A few colourful sprites, RGBA with soft edges (4 x 4 samples a pixel).
python3 - "$samples" <<'PYTHON'
import math, struct, sys, zlib

folder = sys.argv[1]

def write_png(name, width, height, shade):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r = g = b = a = 0.0
            for sy in range(4):
                for sx in range(4):
                    c = shade((x + (sx + 0.5) / 4) / width, (y + (sy + 0.5) / 4) / height)
                    if c:
                        r += c[0]; g += c[1]; b += c[2]; a += 1
            if a:
                rows += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / 16)))
            else:
                rows += bytes(4)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(f"{folder}/{name}", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))

def clamp(v):
    return max(0, min(255, v))

def ball(u, v):
    x, y = u * 2 - 1, v * 2 - 1
    if x * x + y * y > 0.94:
        return None
    z = math.sqrt(max(0.0, 0.94 - x * x - y * y))
    light = max(0.0, (-0.45 * x - 0.55 * y + 0.7 * z) / 0.97)
    shine = light ** 24
    return (clamp(60 + 190 * light + 255 * shine), clamp(20 + 60 * light ** 2 + 255 * shine),
            clamp(40 + 50 * light + 255 * shine))

def star(u, v):
    x, y = u * 2 - 1, v * 2 - 1
    angle = math.atan2(y, x) + math.pi / 2
    r = math.hypot(x, y)
    edge = 0.55 + 0.42 * abs(math.cos(2.5 * angle)) ** 3
    if r > edge:
        return None
    if r > edge - 0.09:
        return (150, 70, 0)
    t = r / edge
    return (255, clamp(240 - 120 * t), clamp(80 - 80 * t))

def heart(u, v):
    x, y = (u * 2 - 1) * 1.3, (0.1 - (v * 2 - 1)) * 1.3
    if (x * x + y * y - 1) ** 3 - x * x * y ** 3 > 0:
        return None
    return (clamp(230 - 60 * v), clamp(40 + 80 * (1 - v) * (u < 0.4)), clamp(90 + 40 * u))

def gem(u, v):
    x, y = abs(u * 2 - 1), v * 2 - 1
    if -0.5 <= y < 0:  # the crown, lighter
        if x > 0.6 + 0.35 * (y + 0.5) / 0.5:
            return None
        facet = 1.0 if x < 0.3 else 0.8
        return (clamp(110 * facet), clamp(225 * facet), 255)
    if 0 <= y <= 0.95:  # the pavilion
        if x > 0.95 * (1 - y / 0.95):
            return None
        facet = 0.95 if x < 0.45 * (1 - y / 0.95) else 0.6
        return (clamp(40 * facet), clamp(170 * facet), clamp(235 * facet))
    return None

def ghost(u, v):
    x, y = u * 2 - 1, v * 2 - 1
    top = y < 0 and x * x + y * y <= 0.81
    body = 0 <= y <= 0.8 - 0.18 * abs(math.sin(u * math.pi * 4)) and abs(x) <= 0.9
    if not (top or body):
        return None
    for ex in (-0.35, 0.35):
        d = (x - ex) ** 2 + (y + 0.1) ** 2
        if d < 0.012:
            return (20, 30, 120)
        if d < 0.06:
            return (250, 250, 250)
    return (60, clamp(110 + 60 * (1 - v)), 255)

write_png("ball.png", 96, 96, ball)
write_png("star.png", 64, 64, star)
write_png("heart.png", 56, 48, heart)
write_png("gem.png", 48, 48, gem)
write_png("ghost.png", 48, 48, ghost)

# A strip of four frames of 48 x 48: the shapes side by side.
def strip(u, v):
    k = min(3, int(u * 4))
    return (ball, star, heart, gem)[k](u * 4 - k, v)
write_png("shapes.png", 192, 48, strip)
with open(f"{folder}/readme.txt", "w") as f:
    f.write("Sample sprites for the picture of the window.\n")
PYTHON

mkdir -p docs
shot() {
  local settings="$1"
  shift
  rm -rf "$runtime/config"
  mkdir -p "$runtime/config/sprite-converter"
  printf '[General]\nfolder=%s\n%b' "$samples" "$settings" \
    >"$runtime/config/sprite-converter/sprite-converter.conf"
  (
    cd "$samples"
    XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config" QT_QPA_PLATFORM=xcb \
      QT_FONT_DPI=96 QT_SCALE_FACTOR=1 \
      xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" \
      "$root/$build/tests/window/window-shot" "$@"
  )
}
shot "" --sprite "$root/docs/window.png" ball.png
shot "mode=64\n" --sprite --zoom 3 --size 760x480 "$root/docs/window-zoom.png" ball.png
shot "ql=4\ndither=true\n" --ql4 --zoom 2 "$root/docs/window-ql.png" ball.png
shot "frames=48x48\nchain=true\n" --options "$root/docs/window-options.png"
shot "" --sprite --menu View "$root/docs/window-menu.png" ball.png
shot "frames=48x48\nanimate=120\n" --zoom 2 --size 760x480 "$root/docs/window-frames.png" shapes.png
shot "output-dir=sprites\n" --result "$root/docs/window-result.png"
echo "Wrote docs/window.png, window-zoom.png, window-ql.png, window-options.png," \
  "window-menu.png, window-frames.png, window-result.png" >&2
