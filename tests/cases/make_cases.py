#!/usr/bin/env python3
"""Writes the cases of tests/cases: each input image and the sprite files,
assembler sources and error texts png2spr must make of it.

The expected bytes come from the small model below, written from the rules
of the file format (the README's "The sprite", SMSQ/E's reading of a sprite,
the header and RLE rules), never from the program: it shares no code with
it, and before anything is written it must reproduce every worked example
the rules give (the two binary files, the RLE table, the shadow tables, the
QL mode 4 sprite, the mode 16 colours). The assembler sources are written by
the model's own assembler writer; the test program assembles each of them
with the real 68k assembler and compares the result with the binary case of
the same image (tests/cases/README.md).

    python3 tests/cases/make_cases.py        # writes the cases anew
    python3 tests/cases/make_cases.py --check  # only says whether they are current

Python 3 alone: no package beyond the standard library.
"""
import json
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = "@VERSION@"  # the test puts the program's version in its place

# --- Images --------------------------------------------------------------
# An image is (width, height, pixels): pixels a list of rows, each a list of
# (R, G, B, A) as the image looks (the values the encoders take).


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_file(width, height, colour_type, depth, rows, extra=()):
    """A PNG of raw rows (bytes each, without filter byte), filter 0."""
    raw = b"".join(b"\0" + row for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    chunks = [png_chunk(b"IHDR", ihdr)]
    chunks += [png_chunk(kind, data) for kind, data in extra]
    chunks += [png_chunk(b"IDAT", zlib.compress(raw, 9)), png_chunk(b"IEND", b"")]
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)


def rgba_png(image):
    width, height, pixels = image
    rows = [bytes(v for p in row for v in p) for row in pixels]
    return png_file(width, height, 6, 8, rows)


def gif_file(width, height, palette, frames, loop=True):
    """A GIF89a of full-canvas frames: each (indices rows, delay in 1/100 s,
    transparent index or None, disposal). The image data is LZW coded
    without compression: a clear code before every few literals keeps the
    code width at its least, which every decoder reads."""
    bits = max(2, math.ceil(math.log2(len(palette))))
    size = 1 << bits
    table = b"".join(bytes(c) for c in palette) + b"\0\0\0" * (size - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (bits - 1), 0, 0)
    out += table
    if loop:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for rows, delay, transparent, disposal in frames:
        packed = disposal << 2 | (1 if transparent is not None else 0)
        out += b"\x21\xf9\x04" + struct.pack("<BHB", packed, delay, transparent or 0) + b"\0"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        out += bytes([bits]) + lzw_uncompressed(bits, [i for row in rows for i in row])
    out += b"\x3b"
    return bytes(out)


def lzw_uncompressed(bits, indices):
    clear, end = 1 << bits, (1 << bits) + 1
    width = bits + 1
    run = (1 << bits) - 2  # literals after a clear before the code width would grow
    codes = []
    for k, index in enumerate(indices):
        if k % run == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(end)
    value, count, data = 0, 0, bytearray()
    for code in codes:
        value |= code << count
        count += width
        while count >= 8:
            data.append(value & 0xFF)
            value >>= 8
            count -= 8
    if count:
        data.append(value & 0xFF)
    blocks = bytearray()
    for at in range(0, len(data), 255):
        piece = data[at:at + 255]
        blocks += bytes([len(piece)]) + piece
    return bytes(blocks) + b"\0"


def ase_file(width, height, frames, tags=(), slices=()):
    """An Aseprite file of RGBA pixels and one visible layer, as its format's
    description lays it out: the 128-byte header, then each frame's 16-byte
    header and chunks (the first frame's layer, tags and slices, then the
    frame's one cel over the whole canvas, zlib-compressed). frames are
    (image rows of (R, G, B, A), milliseconds); tags are (name, from, to,
    direction 0-3); slices are (name, [(frame, x, y, w, h, pivot x, y)])."""
    def string(text):
        data = text.encode()
        return struct.pack("<H", len(data)) + data

    def chunk(kind, data):
        return struct.pack("<IH", 6 + len(data), kind) + data

    body = b""
    for k, (rows, ms) in enumerate(frames):
        chunks = []
        if k == 0:
            chunks.append(chunk(0x2004, struct.pack("<HHHHHHB3s", 3, 0, 0, 0, 0, 0, 255, b"")
                                + string("art")))
            if tags:
                data = struct.pack("<H8s", len(tags), b"")
                for name, first, last, direction in tags:
                    data += struct.pack("<HHBH6s3sB", first, last, direction, 0, b"", b"", 0)
                    data += string(name)
                chunks.append(chunk(0x2018, data))
            for name, keys in slices:
                data = struct.pack("<III", len(keys), 2, 0) + string(name)
                for frame, x, y, w, h, px, py in keys:
                    data += struct.pack("<IiiIIii", frame, x, y, w, h, px, py)
                chunks.append(chunk(0x2022, data))
        pixels = b"".join(bytes(p) for row in rows for p in row)
        chunks.append(chunk(0x2005, struct.pack("<HhhBHh5sHH", 0, 0, 0, 255, 2, 0, b"", width,
                                                height) + zlib.compress(pixels)))
        data = b"".join(chunks)
        body += struct.pack("<IHHH2sI", 16 + len(data), 0xF1FA, len(chunks), ms, b"",
                            len(chunks)) + data
    header = struct.pack("<IHHHHHIHII B3sHBBhhHH84s", 128 + len(body), 0xA5E0, len(frames),
                         width, height, 32, 1, 100, 0, 0, 0, b"", 0, 1, 1, 0, 0, 0, 0, b"")
    assert len(header) == 128
    return header + body


# --- Colours -------------------------------------------------------------

# The colour SMSQ/E shows for each mode 16 byte, 8 bytes a line.
MODE16_SHOWN_TEXT = """
0,0,0 33,0,33 0,32,0 33,32,33 0,0,74 33,0,107 0,32,74 33,32,107
74,0,0 107,0,33 74,32,0 107,32,33 74,0,74 107,0,107 74,32,74 107,32,107
0,73,0 33,73,33 0,105,0 33,105,33 0,73,74 33,73,107 0,105,74 33,105,107
74,73,0 107,73,33 74,105,0 107,105,33 74,73,74 107,73,107 74,105,74 107,105,107
0,0,148 33,0,181 0,32,148 33,32,181 0,0,222 33,0,255 0,32,222 33,32,255
74,0,148 107,0,181 74,32,148 107,32,181 74,0,222 107,0,255 74,32,222 107,32,255
0,73,148 33,73,181 0,105,148 33,105,181 0,73,222 33,73,255 0,105,222 33,105,255
74,73,148 107,73,181 74,105,148 107,105,181 74,73,222 107,73,255 74,105,222 107,105,255
148,0,0 181,0,33 148,32,0 181,32,33 148,0,74 181,0,107 148,32,74 181,32,107
222,0,0 255,0,33 222,32,0 255,32,33 222,0,74 255,0,107 222,32,74 255,32,107
148,73,0 181,73,33 148,105,0 181,105,33 148,73,74 181,73,107 148,105,74 181,105,107
222,73,0 255,73,33 222,105,0 255,105,33 222,73,74 255,73,107 222,105,74 255,105,107
148,0,148 181,0,181 148,32,148 181,32,181 148,0,222 181,0,255 148,32,222 181,32,255
222,0,148 255,0,181 222,32,148 255,32,181 222,0,222 255,0,255 222,32,222 255,32,255
148,73,148 181,73,181 148,105,148 181,105,181 148,73,222 181,73,255 148,105,222 181,105,255
222,73,148 255,73,181 222,105,148 255,105,181 222,73,222 255,73,255 222,105,222 255,105,255
0,146,0 33,146,33 0,178,0 33,178,33 0,146,74 33,146,107 0,178,74 33,178,107
74,146,0 107,146,33 74,178,0 107,178,33 74,146,74 107,146,107 74,178,74 107,178,107
0,219,0 33,219,33 0,251,0 33,251,33 0,219,74 33,219,107 0,251,74 33,251,107
74,219,0 107,219,33 74,251,0 107,251,33 74,219,74 107,219,107 74,251,74 107,251,107
0,146,148 33,146,181 0,178,148 33,178,181 0,146,222 33,146,255 0,178,222 33,178,255
74,146,148 107,146,181 74,178,148 107,178,181 74,146,222 107,146,255 74,178,222 107,178,255
0,219,148 33,219,181 0,251,148 33,251,181 0,219,222 33,219,255 0,251,222 33,251,255
74,219,148 107,219,181 74,251,148 107,251,181 74,219,222 107,219,255 74,251,222 107,251,255
148,146,0 181,146,33 148,178,0 181,178,33 148,146,74 181,146,107 148,178,74 181,178,107
222,146,0 255,146,33 222,178,0 255,178,33 222,146,74 255,146,107 222,178,74 255,178,107
148,219,0 181,219,33 148,251,0 181,251,33 148,219,74 181,219,107 148,251,74 181,251,107
222,219,0 255,219,33 222,251,0 255,251,33 222,219,74 255,219,107 222,251,74 255,251,107
148,146,148 181,146,181 148,178,148 181,178,181 148,146,222 181,146,255 148,178,222 181,178,255
222,146,148 255,146,181 222,178,148 255,178,181 222,146,222 255,146,255 222,178,222 255,178,255
148,219,148 181,219,181 148,251,148 181,251,181 148,219,222 181,219,255 148,251,222 181,251,255
222,219,148 255,219,181 222,251,148 255,251,181 222,219,222 255,219,255 222,251,222 255,251,255
"""
MODE16_SHOWN = [tuple(int(v) for v in c.split(",")) for c in MODE16_SHOWN_TEXT.split()]
assert len(MODE16_SHOWN) == 256


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b))


def mode16_cut(r, g, b):
    """The byte of the 3-bit cut of each channel (the old table), from its
    rules: g's bits in bits 7, 4, 1; r's top two in bits 6, 3; b as a level
    in bits 5, 2 with bit 0 shared by red and blue."""
    hi, mid, lo = r >> 5, g >> 5, b >> 5
    byte = (mid >> 2 & 1) << 7 | (mid >> 1 & 1) << 4 | (mid & 1) << 1
    byte |= (hi >> 2 & 1) << 6 | (hi >> 1 & 1) << 3
    if hi == 0:
        level, bit0 = lo >> 1, lo in (3, 7)
    elif hi == 1:
        level, bit0 = (0 if lo <= 4 else 2), True
    elif hi % 2 == 0:
        level, bit0 = lo >> 1, False
    else:
        level, bit0 = (0 if lo == 0 else (lo - 1) >> 1), True
    return byte | (level >> 1) << 5 | (level & 1) << 2 | int(bit0)


def mode16_byte(r, g, b):
    """The byte whose shown colour is nearest; of equally near ones the cut's
    byte if it is one of them, else the lowest."""
    best = min(distance((r, g, b), c) for c in MODE16_SHOWN)
    near = [v for v in range(256) if distance((r, g, b), MODE16_SHOWN[v]) == best]
    cut = mode16_cut(r, g, b)
    return cut if cut in near else near[0]


def pixel_item(mode, r, g, b):
    if mode == 16:
        return bytes([mode16_byte(r, g, b)])
    if mode == 32:
        value = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
        return bytes([value & 0xFF, value >> 8])
    return bytes([r, g, b, 0])


def pad4(n):
    return (4 - n % 4) % 4


# --- RLE -----------------------------------------------------------------


def rle_pack(data, item):
    """The RLE block of data, or None where it would not be shorter."""
    items = [data[i:i + item] for i in range(0, len(data), item)]
    groups, literals, k = bytearray(), [], 0

    def flush():
        while literals:
            part = literals[:128]
            del literals[:128]
            groups.append(len(part) - 1)
            for it in part:
                groups.extend(it)

    while k < len(items):
        n = 1
        while k + n < len(items) and n < 128 and items[k + n] == items[k]:
            n += 1
        if n >= 2:
            flush()
            groups.append(257 - n)
            groups.extend(items[k])
            k += n
        else:
            literals.append(items[k])
            k += 1
    flush()
    if len(groups) + 8 >= len(data):
        return None
    block = b"RLE" + bytes([0x30 + item]) + struct.pack(">I", len(data)) + bytes(groups)
    return block + (b"\0" if len(block) % 2 else b"")


# --- Sprites -------------------------------------------------------------


class Sprite:
    """One sprite of a file: header fields and its two blocks."""

    def __init__(self, name, format_word, width, height, origin, pixels, mask, flags,
                 item, mask_kind, stride, mask_stride, version=0, ql=False):
        self.name, self.format_word = name, format_word
        self.width, self.height, self.origin = width, height, origin
        self.pixels, self.mask, self.flags = pixels, mask, flags
        self.item, self.mask_kind = item, mask_kind
        self.stride, self.mask_stride = stride, mask_stride
        self.version, self.ql = version, ql


def wrap16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


class Options:
    def __init__(self, mode=32, mask="alpha", rle=True, shadow=False, origin=(0, 0),
                 threshold=1):
        self.mode, self.mask, self.rle, self.shadow = mode, mask, rle, shadow
        self.origin, self.threshold = origin, threshold


def shadow(mask, width, height):
    """The drop shadow merged into an alpha mask of the enlarged sprite."""
    def at(x, y):
        return mask[y * width + x] if 0 <= x < width and 0 <= y < height else 0

    out = list(mask)
    for y in range(2, height):
        for x in range(3, width):
            if mask[y * width + x] == 0:
                s = sum(at(x - 3 + dx, y - 2 + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                out[y * width + x] = (4 * s + 63) // 126
    return out


def build_sprite(image, o, name):
    w0, h0, pixels = image
    w, h = (w0 + 4, h0 + 3) if o.shadow else (w0, h0)
    item = {16: 1, 32: 2, 64: 4}[o.mode]
    pad = pad4(w * item)
    pix, alpha = bytearray(), []
    for y in range(h):
        for x in range(w):
            r, g, b, a = pixels[y][x] if x < w0 and y < h0 else (0, 0, 0, 0)
            if o.mask != "alpha" and a < o.threshold:
                a = 0
            if a == 0:
                r = g = b = 0
            pix += pixel_item(o.mode, r, g, b)
            alpha.append(a)
        pix += bytes(pad)
    if o.mask == "alpha":
        if o.shadow:
            alpha = shadow(alpha, w, h)
        mask, mask_stride = bytes(alpha), w
    elif o.mask == "bitmask":
        mask = bytearray()
        for y in range(h):
            for x in range(w):
                mask += (b"\xff" if alpha[y * w + x] else b"\0") * item
            mask += bytes(pad)
        mask, mask_stride = bytes(mask), w * item + pad
    else:
        mask, mask_stride = b"", 0
    flags = 0x20 if o.mask == "alpha" else 0
    pix = bytes(pix)
    stride = w * item + pad
    if o.rle:
        packed = rle_pack(pix, item)
        if packed:
            pix, flags, stride = packed, flags | 0x40, None
        if mask:
            packed = rle_pack(mask, 1 if o.mask == "alpha" else item)
            if packed:
                mask, flags, mask_stride = packed, flags | 0x80, None
    ox, oy = o.origin
    origin = (w0 // 2 if ox == -1 else ox, h0 // 2 if oy == -1 else oy)
    return Sprite(name, 0x0200 | o.mode, w, h, origin, pix, mask, flags, item, o.mask,
                  stride, mask_stride)


QL4_COLOURS = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (255, 255, 255)]  # green x 2 + red
QL8_COLOURS = [((c >> 1 & 1) * 255, (c >> 2 & 1) * 255, (c & 1) * 255) for c in range(8)]


def nearest(colours, rgb):
    ranked = sorted(range(len(colours)), key=lambda c: distance(rgb, colours[c]))
    if distance(rgb, colours[ranked[0]]) == distance(rgb, colours[ranked[1]]):
        raise ValueError("a tie among QL colours for %r" % (rgb,))
    return ranked[0]


def build_ql(image, ql_mode, name, origin=(0, 0), threshold=1):
    """The QL mode 4 or mode 8 version: nearest colours, a bitmask, nothing
    packed. In mode 8 a pixel is two units wide and stands for two pixels of
    the image; the cases give both the same colour."""
    w0, h0, pixels = image
    units = w0 + w0 % 2 if ql_mode == 8 else w0
    row_bytes = (units + 15) // 16 * 4
    pattern, mask = bytearray(), bytearray()
    for y in range(h0):
        prow, mrow = bytearray(row_bytes), bytearray(row_bytes)
        if ql_mode == 4:
            for x in range(w0):
                r, g, b, a = pixels[y][x]
                if a < threshold:
                    continue
                c = nearest(QL4_COLOURS, (r, g, b))
                group, bit = x // 16 * 4 + (2 if x % 16 >= 8 else 0), 7 - x % 8
                prow[group] |= (c >> 1) << bit
                prow[group + 1] |= (c & 1) << bit
                mrow[group] |= 1 << bit
                mrow[group + 1] |= 1 << bit
        else:
            for p in range(units // 2):
                pair = [pixels[y][x] for x in (2 * p, 2 * p + 1) if x < w0]
                assert all(q == pair[0] for q in pair), "mode 8 pairs of one colour only"
                r, g, b, a = pair[0]
                if a < threshold:
                    continue
                c = nearest(QL8_COLOURS, (r, g, b))
                group, shift = p // 8 * 4 + (2 if p % 8 >= 4 else 0), 6 - 2 * (p % 4)
                prow[group] |= (c >> 2) << (shift + 1)  # G, F = 0
                prow[group + 1] |= (c >> 1 & 1) << (shift + 1) | (c & 1) << shift  # R, B
                mrow[group] |= 3 << shift
                mrow[group + 1] |= 3 << shift
        pattern += prow
        mask += mrow
    return Sprite(name, 0x0100 | (ql_mode == 8), units, h0, origin, bytes(pattern),
                  bytes(mask), 0, 2, "bitmask", row_bytes, row_bytes, ql=True)


def block_keys(s):
    """What identifies each block of a sprite for sharing: the bytes and how a
    header that points at them reads them (pattern or mask, the form, the mask
    kind, packed or not, the item size)."""
    form, mask_item = s.format_word >> 8, 1 if s.mask_kind == "alpha" else s.item
    return (("pattern", form, bool(s.flags & 0x40), s.item, s.pixels),
            ("mask", form, s.mask_kind, bool(s.flags & 0x80), mask_item, s.mask))


def shared_layout(sprites, share=True):
    """Where each sprite and its blocks lie in the file: for each sprite its
    offset, then for the pattern and the mask (None: solid) the offset of the
    block its pointer leads to and the sprite that stored it, and the number
    of bytes it stores itself. With share, a block equal (block_keys) to one an
    earlier sprite stored is that one, not stored again."""
    seen, places, at = {}, [], 0
    for k, s in enumerate(sprites):
        pixel_key, mask_key = block_keys(s)
        stored = 24
        blocks = []
        for key, data in ((pixel_key, s.pixels), (mask_key, s.mask)):
            if key is mask_key and s.mask_kind == "solid":
                blocks.append(None)
            elif share and key in seen:
                blocks.append(seen[key])
            else:
                seen[key] = (at + stored, k)
                blocks.append(seen[key])
                stored += len(data)
        places.append((at, blocks[0], blocks[1], stored))
        if k < len(sprites) - 1:
            at += stored + stored % 2
    return places


def binary_file(sprites, links=True, share=True):
    """The sprites one after another; linked, each header's next pointer leads
    to the next one, each member but the last padded to an even length. Each
    pointer counts from its own field (12, 16 and 20 in a header); with share,
    a block equal to an earlier one is that one, a pointer back."""
    out = bytearray()
    places = shared_layout(sprites, share)
    for k, s in enumerate(sprites):
        at, pixels, mask, stored = places[k]
        last = k == len(sprites) - 1
        length = stored + (0 if last else stored % 2)
        out += struct.pack(">HBBHHhhiii", s.format_word, s.version, s.flags, s.width & 0xFFFF,
                           s.height & 0xFFFF, wrap16(s.origin[0]), wrap16(s.origin[1]),
                           pixels[0] - (at + 12), 0 if mask is None else mask[0] - (at + 16),
                           0 if last or not links else length - 20)
        if pixels[1] == k:
            out += s.pixels
        if mask is not None and mask[1] == k:
            out += s.mask
        out += bytes(length - stored)
    return bytes(out)


# --- Assembler source ----------------------------------------------------


def label_prefix(s):
    return {0x0210: "s8", 0x0220: "s16", 0x0240: "s32", 0x0100: "q4", 0x0101: "q8"}[s.format_word]


def item_lines(data, start, item, line_length, stride, bitmask=False):
    """dc lines of data from start, items of item bytes; a line ends after
    line_length items or at the end of a row (stride bytes, None: no rows);
    an empty line follows."""
    directive = {1: "dc.b", 2: "dc.w", 4: "dc.l"}[item]
    out, line = [], []
    for p in range(start, len(data), item):
        piece = data[p:p + item]
        line.append(("x" if any(piece) else "0") if bitmask else "$" + piece.hex().upper())
        if len(line) == line_length or (stride and (p + item) % stride == 0):
            out.append("\t%s\t%s\n" % (directive, ",".join(line)))
            line = []
    # The line feed that ends the block: it ends an incomplete last line, or
    # leaves an empty line after a complete one.
    if line:
        return "".join(out) + "\t%s\t%s\n" % (directive, ",".join(line))
    return "".join(out) + "\n"


def rle_head(block):
    return "\tdc.b\t'%s'\n\tdc.l\t%d\n" % (block[:4].decode(), struct.unpack(">I", block[4:8])[0])


def assembler_source(sprites, options_line, source="NAME.png", links=True, head_name=None,
                     share=True):
    """The model's assembler source; a shared block is the label of the sprite
    that stored it, and the sprites after it write no lines of it."""
    text = "* SMSQ/E sprites made by sprite-converter %s\n* from %s\n* options %s\n" % (
        VERSION, source, options_line)
    if head_name:
        text += "sp_%s\n" % head_name
    places = shared_layout(sprites, share)

    def labels(s):
        return label_prefix(s) + "p_" + s.name, label_prefix(s) + "m_" + s.name
    x_defined = False
    for k, s in enumerate(sprites):
        last = k == len(sprites) - 1
        _, pixels_at, mask_at, stored = places[k]
        p, m = labels(s)
        text += "sp_%s\n\tdc.w\t$%04X,$%04X\n" % (s.name, s.format_word, s.version << 8 | s.flags)
        text += "\tdc.w\t%d,%d,%d,%d\n" % (s.width, s.height, s.origin[0], s.origin[1])
        text += "\tdc.l\t%s-*\n" % labels(sprites[pixels_at[1]])[0]
        text += ("\tdc.l\t0\n" if s.mask_kind == "solid"
                 else "\tdc.l\t%s-*\n" % labels(sprites[mask_at[1]])[1])
        text += "\tdc.l\t0\n" if last or not links else "\tdc.l\tsp_%s-*\n" % sprites[k + 1].name
        if pixels_at[1] == k:
            text += p + "\n"
            if s.flags & 0x40:
                text += rle_head(s.pixels) + item_lines(s.pixels, 8, 1, 16, None)
            else:
                text += item_lines(s.pixels, 0, s.item, 16 if s.item == 1 else 8, s.stride)
        if s.mask_kind == "solid" or mask_at[1] != k:
            pass
        elif s.ql:
            text += m + "\n" + item_lines(s.mask, 0, 2, 8, s.mask_stride)
        elif s.mask_kind == "bitmask" and not s.flags & 0x80:
            text += "\n" if x_defined else "\nx\tequ\t-1\n\n"
            x_defined = True
            text += m + "\n" + item_lines(s.mask, 0, s.item, 32, s.mask_stride, bitmask=True)
        else:
            text += m + "\n"
            if s.flags & 0x80:
                text += rle_head(s.mask) + item_lines(s.mask, 8, 1, 16, None)
            else:
                text += item_lines(s.mask, 0, 1, 16, s.mask_stride)
        if not last and stored % 2:
            text += "\tdc.b\t0\n"
    return text.encode()


# --- The worked examples the model must reproduce ------------------------


def h(text):
    return bytes.fromhex(text)


def check_model():
    white, half_black = (255, 255, 255, 255), (0, 0, 0, 128)
    got = binary_file([build_sprite((2, 1, [[white, half_black]]), Options(), "x")])
    assert got == h("0220 0020 0002 0001 0000 0000 0000000C 0000000C 00000000 FFFF0000 FF80"), got.hex()
    got = binary_file([build_sprite((16, 1, [[white] * 16]), Options(), "x")])
    assert got == h("0220 00E0 0010 0001 0000 0000 0000000C 00000014 00000000"
                    "524C4532 00000020 F1FFFF00 524C4531 00000010 F1FF"), got.hex()
    rle_table = [
        (h("00" * 12 + "112233 4444 55" + "FF" * 6), 1, "524C4531 00000018 F500 02112233 FF44 0055 FBFF"),
        (h("1234" * 5 + "0001 0002" + "0003" * 4), 2, "524C4532 00000016 FC1234 0100010002 FD0003 00"),
        (h("01020304" * 8 + "05060708"), 4, "524C4534 00000024 F901020304 0005060708"),
        (h("07" * 10), 1, None),
        (h("07" * 11), 1, "524C4531 0000000B F607"),
        (h("ABCD" * 6), 2, "524C4532 0000000C FBABCD00"),
        (h("07" * 129), 1, "524C4531 00000081 8107 0007"),
        (h("07" * 129 + "08"), 1, "524C4531 00000082 8107 010708 00"),
        (h("07" * 300), 1, "524C4531 0000012C 8107 8107 D507"),
        (bytes(range(200)), 1, None),
        (h("0505 0606 0707 0808 0909 0101"), 1, None),
        (h("FF" * 32), 2, "524C4532 00000020 F1FFFF00"),
        (h("FF" * 16), 1, "524C4531 00000010 F1FF"),
    ]
    for data, item, want in rle_table:
        got = rle_pack(data, item)
        assert got == (h(want) if want else None), (data.hex(), got)
    # The shadow of a 2 x 1 and a 4 x 3 opaque image.
    s = build_sprite((2, 1, [[white, white]]), Options(shadow=True, rle=False), "x")
    assert list(s.mask) == [255, 255, 0, 0, 0, 0] + [0] * 6 + [0, 0, 0, 16, 16, 8] * 2
    rows = [[255] * 4, [255, 255, 255, 0], [255, 255, 255, 128]]
    image = (4, 3, [[(255, 255, 255, a) for a in row] for row in rows])
    s = build_sprite(image, Options(shadow=True, rle=False), "x")
    assert list(s.mask) == [255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0,
                            255, 255, 255, 128, 49, 40, 24, 8, 0, 0, 0, 49, 73, 61, 36, 12,
                            0, 0, 0, 32, 49, 36, 20, 4, 0, 0, 0, 16, 24, 20, 12, 4], list(s.mask)
    # The old table's first and last lines of 32 entries (red index 0, green
    # 0 to 3; red 7, green 4 to 7), and the mode 16 colours.
    first = [mode16_cut(0, g << 5, b << 5) for g in range(4) for b in range(8)]
    assert bytes(first) == h("00 00 04 05 20 20 24 25 02 02 06 07 22 22 26 27"
                             "10 10 14 15 30 30 34 35 12 12 16 17 32 32 36 37")
    last = [mode16_cut(224, g << 5, b << 5) for g in range(4, 8) for b in range(8)]
    assert bytes(last) == h("C9 C9 C9 CD CD E9 E9 ED CB CB CB CF CF EB EB EF"
                            "D9 D9 D9 DD DD F9 F9 FD DB DB DB DF DF FB FB FF")
    for rgb, byte in [((255, 0, 0), 0x49), ((0, 255, 0), 0x92), ((0, 0, 255), 0x25),
                      ((255, 255, 255), 0xFF), ((0, 0, 0), 0), ((0x12, 0x34, 0x56), 0x06),
                      ((128, 128, 128), 0xE0), ((34, 0, 153), 0x21)]:
        assert mode16_byte(*rgb) == byte, rgb
    assert pixel_item(32, 0x12, 0x34, 0x56) == h("AA11") and pixel_item(32, 255, 0, 0) == h("00F8")
    # The worked chain of shared blocks: five 2 x 1 sprites in mode 32 with
    # alpha masks, versions 2 to 10; sprite 2 repeats sprite 0, sprite 3 has
    # 0's pixels and 1's mask, sprite 4 1's pixels and a mask of its own.
    white_red, blue = h("FFFF 00F8"), h("1F00 1F00")
    blocks = [(white_red, h("FFFF")), (blue, h("FF80")), (white_red, h("FFFF")),
              (white_red, h("FF80")), (blue, h("00FF"))]
    chain = [Sprite("w_%d" % k, 0x0220, 2, 1, (0, 0), p, m, 0x20, 2, "alpha", 4, 2, 2 * k + 2)
             for k, (p, m) in enumerate(blocks)]
    got = binary_file(chain)
    assert got == h("0220 0220 0002 0001 0000 0000 0000000C 0000000C 0000000A FFFF00F8 FFFF"
                    "0220 0420 0002 0001 0000 0000 0000000C 0000000C 0000000A 1F001F00 FF80"
                    "0220 0620 0002 0001 0000 0000 FFFFFFD0 FFFFFFD0 00000004"
                    "0220 0820 0002 0001 0000 0000 FFFFFFB8 FFFFFFD6 00000004"
                    "0220 0A20 0002 0001 0000 0000 FFFFFFBE 00000008 00000000 00FF"), got.hex()
    assert len(binary_file(chain, share=False)) == 5 * 30
    # The QL mode 4 sprite of four colours on two rows.
    k, r, g, wh = (0, 0, 0, 255), (255, 0, 0, 255), (0, 255, 0, 255), (255, 255, 255, 255)
    got = binary_file([build_ql((4, 2, [[k, r, g, wh], [wh, g, r, k]]), 4, "x")])
    assert got == h("0100 0000 0004 0002 0000 0000 0000000C 00000010 00000000"
                    "30500000 C0A00000 F0F00000 F0F00000"), got.hex()


# --- The cases -----------------------------------------------------------

CASES = {}  # group -> name -> {file name: bytes}


def case(group, name, flags, inputs, outputs, comment):
    files = {name + ".flags": ("".join("# %s\n" % line for line in comment.split("\n")) +
                               flags + "\n").encode()}
    for suffix, data in inputs.items():
        files[name + suffix] = data
    for suffix, data in outputs.items():
        files[name + suffix] = data
    CASES.setdefault(group, {})[name] = files


def opaque(rgb):
    return tuple(rgb) + (255,)


CLEAR = (0, 0, 0, 0)
RED, GREEN, BLUE = (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)
WHITE, BLACK = (255, 255, 255, 255), (0, 0, 0, 255)


def soft_alpha_err(name, img, mask):
    """What png2spr says of an image whose pixels that show (alpha above 0)
    are more than 5 % partly transparent (alpha 1 to 254), under a bitmask or
    no mask and no --alpha-threshold: the share, rounded, and the ways out."""
    pixels = [p for row in img[2] for p in row]
    shown = sum(1 for p in pixels if p[3] != 0)
    soft = sum(1 for p in pixels if 0 < p[3] < 255)
    if shown == 0 or soft * 100 <= shown * 5:
        return {}
    what = "a bitmask" if mask == "bitmask" else "a sprite without a mask"
    return {".err": ("png2spr: %s: warning: %d %% of the pixels that show are partly transparent "
                     "(alpha 1 to 254), and %s shows them fully opaque: --mask alpha keeps their "
                     "alpha, --alpha-threshold 128 leaves out those below half\n"
                     "converted 1 of 1 files\n"
                     % (name, (soft * 100 + shown // 2) // shown, what)).encode()}


def sprites_cases():
    g = "sprites"
    img = (2, 1, [[WHITE, (0, 0, 0, 128)]])
    s = build_sprite(img, Options(), "worked_alpha")
    case(g, "worked-alpha", "", {".png": rgba_png(img)}, {".spr": binary_file([s])},
         "The worked example of the binary file: 2 x 1, opaque white and black at\n"
         "alpha 128; mode 32, alpha mask, too short to pack.")
    s.name = "worked_alpha_asm"
    case(g, "worked-alpha-asm", "-f asm", {".png": rgba_png(img)},
         {".asm": assembler_source([s], "--mode 32 --mask alpha --format asm",
                                   "worked-alpha-asm.png")},
         "The same as assembler source, named after the file.")

    img = (16, 1, [[WHITE] * 16])
    s = build_sprite(img, Options(), "worked_packed")
    case(g, "worked-packed", "", {".png": rgba_png(img)}, {".spr": binary_file([s])},
         "The worked example of packing: 16 opaque white pixels, both blocks packed.")
    s.name = "hero"
    case(g, "worked-packed-asm", "-f asm -n hero", {".png": rgba_png(img)},
         {".asm": assembler_source([s], "--mode 32 --mask alpha --format asm --name hero",
                                   "worked-packed-asm.png")},
         "The same as assembler source with a name: the RLE blocks as dc.b lines.")

    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0),
               (0x12, 0x34, 0x56), (128, 128, 128), (34, 0, 153)]
    img = (8, 1, [[opaque(c) for c in colours]])
    o = Options(mode=16, mask="solid", rle=False)
    case(g, "mode16-colours", "-m 16 -k solid --no-rle", {".png": rgba_png(img)},
         {".spr": binary_file([build_sprite(img, o, "x")])},
         "The mode 16 bytes of the worked colours: red, green, blue, white, black,\n"
         "$12 $34 $56, grey 128 and 34,0,153 give $49 $92 $25 $FF $00 $06 $E0 $21.")

    img = (5, 2, [[RED, CLEAR, (0, 0, 255, 1), WHITE, (10, 200, 30, 255)],
                  [(200, 100, 50, 128), BLACK, CLEAR, GREEN, BLUE]])
    o = Options(mode=16, mask="bitmask", rle=False)
    s = build_sprite(img, o, "mode16_bitmask")
    case(g, "mode16-bitmask", "-m 16 -k bitmask --no-rle", {".png": rgba_png(img)},
         {".spr": binary_file([s]), **soft_alpha_err("mode16-bitmask.png", img, "bitmask")},
         "Mode 16 with a bitmask, 5 pixels wide: rows of 5 items and 3 zero bytes;\n"
         "alpha 1 is opaque, alpha 0 transparent with a zero item.")
    s.name = "mode16_bitmask_asm"
    case(g, "mode16-bitmask-asm", "-m 16 -k bitmask --no-rle -f asm", {".png": rgba_png(img)},
         {".asm": assembler_source([s], "--mode 16 --mask bitmask --no-rle --format asm",
                                   "mode16-bitmask-asm.png"),
          **soft_alpha_err("mode16-bitmask-asm.png", img, "bitmask")},
         "The same as assembler source: the bitmask as x and 0 (x equ -1).")

    img = (4, 1, [[(255, 0, 0, 0), (0, 255, 0, 127), (0, 0, 255, 128), (255, 255, 0, 255)]])
    o = Options(mode=32, mask="bitmask", threshold=128)
    case(g, "threshold", "-k bitmask --alpha-threshold 128", {".png": rgba_png(img)},
         {".spr": binary_file([build_sprite(img, o, "x")])},
         "With a bitmask, alpha below the threshold is transparent: 0 and 127 are,\n"
         "128 and 255 are not.")

    img = (3, 2, [[RED, GREEN, BLUE], [CLEAR, (0x12, 0x34, 0x56, 255), (9, 9, 9, 200)]])
    o = Options(mode=64, mask="solid", rle=False)
    s = build_sprite(img, o, "mode64_solid")
    case(g, "mode64-solid", "-m 64 -k solid --no-rle", {".png": rgba_png(img)},
         {".spr": binary_file([s]), **soft_alpha_err("mode64-solid.png", img, "solid")},
         "Mode 64 without a mask: R, G, B, 0 a pixel, a transparent pixel black, no\n"
         "mask pointer.")
    s.name = "mode64_solid_asm"
    case(g, "mode64-solid-asm", "-m 64 -k solid --no-rle -f asm", {".png": rgba_png(img)},
         {".asm": assembler_source([s], "--mode 64 --mask solid --no-rle --format asm",
                                   "mode64-solid-asm.png"),
          **soft_alpha_err("mode64-solid-asm.png", img, "solid")},
         "The same as assembler source: dc.l items, no mask.")

    row0 = [RED] * 6 + [GREEN, BLUE, WHITE, BLACK, (1, 2, 3, 255), (1, 2, 3, 255)]
    row1 = [CLEAR] * 4 + [(0, 0, 255, 40 * k) for k in range(1, 7)] + [BLUE, BLUE]
    img = (12, 2, [row0, row1])
    s = build_sprite(img, Options(), "mixed")
    assert s.flags == 0xE0
    case(g, "mixed-runs", "", {".png": rgba_png(img)}, {".spr": binary_file([s])},
         "Mode 32, packed: runs and literal groups, runs across the row end.")
    s.name = "mixed"
    case(g, "mixed-runs-asm", "-f asm -n mixed", {".png": rgba_png(img)},
         {".asm": assembler_source([s], "--mode 32 --mask alpha --format asm --name mixed",
                                   "mixed-runs-asm.png")},
         "The same as assembler source.")

    img = (2, 1, [[WHITE, WHITE]])
    case(g, "shadow-2x1", "-s", {".png": rgba_png(img)},
         {".spr": binary_file([build_sprite(img, Options(shadow=True), "x")])},
         "The shadow's worked example: a 2 x 1 opaque image, a 6 x 4 sprite; packed.")
    rows = [[255] * 4, [255, 255, 255, 0], [255, 255, 255, 128]]
    img = (4, 3, [[(255, 255, 255, a) for a in row] for row in rows])
    o = Options(shadow=True, rle=False, origin=(-1, -1))
    case(g, "shadow-4x3", "-s --no-rle -x -1 -y -1", {".png": rgba_png(img)},
         {".spr": binary_file([build_sprite(img, o, "x")])},
         "The shadow's second worked example, unpacked, the origin at the image's\n"
         "centre (2, 1), not the enlarged sprite's.")

    img = (2, 2, [[RED, GREEN], [BLUE, WHITE]])
    o = Options(origin=(16, -2), rle=False)
    case(g, "origin", "-x $10 -y -2 --no-rle", {".png": rgba_png(img)},
         {".spr": binary_file([build_sprite(img, o, "x")])},
         "An origin in hexadecimal and a negative one: $0010 and $FFFE.")
    case(g, "underscore", "-u", {".png": rgba_png(img)},
         {"_spr": binary_file([build_sprite(img, Options(), "x")])},
         "The extension joined with _: underscore_spr.")

    # A truecolour image with a gAMA chunk: colours mapped, 0 and 255 kept.
    rgb = [(128, 64, 255), (0, 200, 30)]
    gamma = 100000
    raw = bytes(v for c in rgb for v in c)
    png = png_file(2, 1, 2, 8, [raw], [(b"gAMA", struct.pack(">I", gamma))])

    def mapped(v):
        return round((v / 255) ** (100000 / (2.2 * gamma)) * 255)
    assert mapped(128) == 186  # the worked value
    img = (2, 1, [[tuple(mapped(v) for v in c) + (255,) for c in rgb]])
    o = Options(mode=64, mask="solid", rle=False)
    case(g, "gamma", "-m 64 -k solid --no-rle", {".png": png},
         {".spr": binary_file([build_sprite(img, o, "x")])},
         "Truecolour with gAMA 100000: each colour v as (v / 255) ^ (1 / 2.2) x 255,\n"
         "rounded (128 gives 186).")

    # 16-bit grey: the high byte, no gamma; palette with tRNS: as it looks.
    grey = [0x12FF, 0x8000, 0xFFFF]
    png = png_file(3, 1, 0, 16, [b"".join(struct.pack(">H", v) for v in grey)],
                   [(b"gAMA", struct.pack(">I", 100000))])
    img = (3, 1, [[(v >> 8,) * 3 + (255,) for v in grey]])
    case(g, "grey16", "-m 64 -k solid --no-rle", {".png": png},
         {".spr": binary_file([build_sprite(img, o, "x")])},
         "16-bit grey with a gAMA chunk: the high byte of each sample, not mapped.")
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (250, 250, 250)]
    png = png_file(4, 1, 3, 8, [bytes([0, 1, 2, 3])],
                   [(b"PLTE", b"".join(bytes(c) for c in palette)), (b"tRNS", bytes([255, 0, 77]))])
    img = (4, 1, [[palette[0] + (255,), palette[1] + (0,), palette[2] + (77,),
                   palette[3] + (255,)]])
    case(g, "palette", "-m 64 --no-rle", {".png": png},
         {".spr": binary_file([build_sprite(img, Options(mode=64, rle=False), "x")])},
         "A palette image with tRNS: its colours, the alpha of tRNS (255 past it).")


def frames_cases():
    g = "frames"
    strip = (8, 2, [[c for c in (RED, GREEN, CLEAR, BLUE) for _ in range(2)]] * 2)

    def frame(k, image=strip, fw=2, fh=2, x0=None, y0=0):
        x = k * fw if x0 is None else x0
        return (fw, fh, [row[x:x + fw] for row in image[2][y0:y0 + fh]])

    o = Options(rle=False)
    outs = {"_%d.spr" % k: binary_file([build_sprite(frame(k), o, "x")]) for k in (0, 1, 3)}
    case(g, "strip", "--frames 2x2 --no-rle", {".png": rgba_png(strip)}, outs,
         "A strip of four 2 x 2 frames, one file a frame named after its place;\n"
         "the fully transparent frame 2 is left out.")

    members = [build_sprite(frame(k), Options(), "strip_chain_%d" % k) for k in range(4)]
    case(g, "strip-chain", "--frames 2x2 --keep-empty --chain", {".png": rgba_png(strip)},
         {".spr": binary_file(members)},
         "The four frames, the empty one kept, chained into one file: each member's\n"
         "next pointer leads to the next; odd members are padded to an even length.")
    case(g, "strip-chain-asm", "--frames 2x2 --keep-empty --chain -f asm",
         {".png": rgba_png(strip)},
         {".asm": assembler_source(
             [build_sprite(frame(k), Options(), "strip_chain_asm_%d" % k) for k in range(4)],
             "--mode 32 --mask alpha --frames 2x2 --keep-empty --chain --format asm",
             "strip-chain-asm.png", head_name="strip_chain_asm")},
         "The same chain as assembler source: the file's label, then a sprite a frame.")
    case(g, "strip-chain-no-share", "--frames 2x2 --keep-empty --chain --no-share",
         {".png": rgba_png(strip)},
         {".spr": binary_file([build_sprite(frame(k), Options(), "x") for k in range(4)],
                              share=False)},
         "--no-share: every member stores its blocks, the opaque frames' equal\n"
         "masks too, as chains were written before blocks were shared.")

    def animated(polls, name):
        sprites, version = [], 0
        for k, p in zip((0, 1, 3), polls):
            version += p
            s = build_sprite(frame(k), Options(), "%s_%d" % (name, k))
            s.version = version
            sprites.append(s)
        return sprites
    case(g, "animate", "--frames 2x2 --animate 100", {".png": rgba_png(strip)},
         {".spr": binary_file(animated([5, 5, 5], "x"))},
         "An animated pointer: the three frames chained, 100 ms being 5 polls, so\n"
         "the versions are 5, 10 and 15.")
    case(g, "animate-durations", "--frames 2x2 --animate 60,120", {".png": rgba_png(strip)},
         {".spr": binary_file(animated([3, 6, 6], "x"))},
         "A duration a frame, the last repeating: 3, 6, 6 polls, versions 3, 9, 15.")

    # A grid with a border of 1 and lines of 1 between 2 x 1 cells.
    line = (9, 9, 9, 255)
    cells = [[RED, GREEN], [BLUE, WHITE], [(1, 2, 3, 255), (4, 5, 6, 255)],
             [(200, 0, 200, 255), CLEAR]]
    rows = [[line] * 7]
    for cy in range(2):
        rows.append([line] + cells[2 * cy] + [line] + cells[2 * cy + 1] + [line])
        rows.append([line] * 7)
    grid = (7, 5, rows)
    o = Options(rle=False)
    outs = {}
    for k in range(4):
        x, y = 1 + (k % 2) * 3, 1 + (k // 2) * 2
        outs["_%d.spr" % k] = binary_file([build_sprite(frame(0, grid, 2, 1, x, y), o, "x")])
    case(g, "grid", "--frames 2x1 --margin 1 --spacing 1 --no-rle", {".png": rgba_png(grid)},
         outs, "A grid of 2 x 1 cells with a border of 1 pixel and lines of 1 between\n"
         "them: the lines are no part of any frame.")

    # Frames from a frame list, in its order, with durations.
    sheet = (4, 2, [[RED, RED, GREEN, BLUE], [RED, RED, WHITE, BLACK]])
    frame_list = {"frames": [
        {"filename": "b", "frame": {"x": 2, "y": 0, "w": 2, "h": 2}, "duration": 200},
        {"filename": "a", "frame": {"x": 0, "y": 0, "w": 2, "h": 1}, "duration": 40}]}
    first = build_sprite((2, 2, [[GREEN, BLUE], [WHITE, BLACK]]), Options(), "x")
    second = build_sprite((2, 1, [[RED, RED]]), Options(), "x")
    first.version, second.version = 10, 12
    case(g, "frame-list", "--frames-from frame-list.json --animate",
         {".png": rgba_png(sheet), ".json": json.dumps(frame_list, indent=1).encode() + b"\n"},
         {".spr": binary_file([first, second])},
         "Frames a JSON frame list gives, in its order, each of its own size, timed\n"
         "by its durations: 200 ms and 40 ms, versions 10 and 12.")

    # QL versions after the sprite.
    img = (4, 2, [[BLACK, RED, GREEN, WHITE], [WHITE, GREEN, RED, BLACK]])
    case(g, "ql4", "--ql 4", {".png": rgba_png(img)},
         {".spr": binary_file([build_sprite(img, Options(), "x"), build_ql(img, 4, "x")])},
         "The sprite, then its QL mode 4 version: the worked QL sprite of four\n"
         "colours, chained after the mode 32 sprite.")
    pairs = (4, 2, [[RED, RED, GREEN, GREEN], [WHITE, WHITE, BLACK, BLACK]])
    both = binary_file([build_sprite(pairs, Options(), "x"), build_ql(pairs, 4, "x"),
                        build_ql(pairs, 8, "x")])
    # Worked by hand: the mode 32 sprite takes 24 + 16 + 8 bytes (neither
    # block shorter packed), the mode 4 version at 48 24 + 8 + 8, its mask
    # F0 F0 00 00 twice at 80; the mode 8 version at 88, 4 units wide, has
    # that mask byte for byte (its pattern, two pixels a row, 20 80 00 00
    # and 80 C0 00 00, differs from mode 4's) and points back at it from
    # its field at 104:
    # 80 - 104 = -24. It stores its pattern alone: 120 bytes.
    assert both[72:88] == h("30C00000 C0C00000 F0F00000 F0F00000"), both[72:88].hex()
    assert both[88:] == h("0101 0000 0004 0002 0000 0000 0000000C FFFFFFE8 00000000"
                          "2080 0000 80C0 0000"), both[88:].hex()
    case(g, "ql4-8", "--ql 4,8", {".png": rgba_png(pairs)}, {".spr": both},
         "Both QL versions: the opaque image's mode 8 mask is its mode 4 mask byte\n"
         "for byte, so the mode 8 version points back at it.")
    img = (18, 2, [[c for c in [BLACK, BLUE, RED, (255, 0, 255, 255), GREEN, (0, 255, 255, 255),
                                (255, 255, 0, 255), WHITE, CLEAR] for _ in range(2)],
                   [c for c in [(250, 10, 10, 255), CLEAR, (10, 240, 240, 255), WHITE,
                                (20, 20, 20, 255), (255, 0, 255, 9), GREEN, BLUE, RED]
                    for _ in range(2)]])
    s = build_sprite(img, Options(mode=16, mask="bitmask"), "ql8")
    q = build_ql(img, 8, "ql8_ql8")
    case(g, "ql8", "-m 16 -k bitmask --ql 8", {".png": rgba_png(img)},
         {".spr": binary_file([s, q]), **soft_alpha_err("ql8.png", img, "bitmask")},
         "A mode 16 sprite and its QL mode 8 version: 18 pixels, 18 units wide, so\n"
         "9 mode 8 pixels each taking a pair of the image's; rows of 8 bytes, 4 for\n"
         "each 8 pixels.")
    s.name, q.name = "ql8_asm", "ql8_asm_ql8"
    case(g, "ql8-asm", "-m 16 -k bitmask --ql 8 -f asm", {".png": rgba_png(img)},
         {".asm": assembler_source([s, q], "--mode 16 --mask bitmask --ql 8 --format asm",
                                   "ql8-asm.png"),
          **soft_alpha_err("ql8-asm.png", img, "bitmask")},
         "The same as assembler source: the QL version's pattern and mask as words.")


def gif_cases():
    g = "gif"
    palette = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    rows = [[1, 2, 0], [4, 3, 1]]
    gif = gif_file(3, 2, palette, [(rows, 0, 0, 0)], loop=False)
    img = (3, 2, [[CLEAR if i == 0 else opaque(palette[i]) for i in row] for row in rows])
    case(g, "still", "--no-rle", {".gif": gif},
         {".spr": binary_file([build_sprite(img, Options(rle=False), "x")])},
         "A still GIF converts like a PNG: its palette's colours, the transparent\n"
         "index fully transparent.")

    frames = [([[1, 1], [2, 2]], 10, None, 1), ([[3, 4], [4, 3]], 20, None, 1),
              ([[4, 4], [4, 4]], 1, None, 1)]
    gif = gif_file(2, 2, palette, frames)
    sprites, version = [], 0
    for (rows, delay, _, _), polls in zip(frames, (5, 10, 5)):
        version += polls
        s = build_sprite((2, 2, [[opaque(palette[i]) for i in row] for row in rows]),
                         Options(), "x")
        s.version = version
        sprites.append(s)
    case(g, "animated", "", {".gif": gif}, {".spr": binary_file(sprites)},
         "An animated GIF becomes an animated pointer timed by its delays: 10/100 s\n"
         "is 5 polls, 20/100 s 10, and 1/100 s counts as 10/100: versions 5, 15, 20.")


def round_half_up(polls):
    """The polls of a duration: the nearest whole number, halves up, at least 1."""
    return max(1, int(math.floor(polls + 0.5)))


def aseprite_cases():
    g = "aseprite"
    # A still file of 3 x 2 whose slice puts the pivot at 1,1.
    img = (3, 2, [[RED, GREEN, CLEAR], [BLUE, WHITE, (10, 20, 30, 128)]])
    still = ase_file(3, 2, [(img[2], 100)], slices=[("hot", [(0, 0, 0, 3, 2, 1, 1)])])
    case(g, "still", "--no-rle", {".aseprite": still},
         {".spr": binary_file([build_sprite(img, Options(rle=False, origin=(1, 1)), "x")])},
         "An Aseprite file of one frame converts like a PNG; the pivot of its slice\n"
         "is the origin.")
    case(g, "still-origin", "--no-rle -x 2", {".aseprite": still},
         {".spr": binary_file([build_sprite(img, Options(rle=False, origin=(2, 1)), "x")])},
         "-x given: its coordinate stands, the pivot sets the other.")
    sheet = (4, 2, [[RED, RED, GREEN, BLUE], [RED, RED, WHITE, BLACK]])
    case(g, "sheet", "--frames 2x2 --no-rle", {".aseprite": ase_file(4, 2, [(sheet[2], 100)])},
         {"_%d.spr" % k: binary_file([build_sprite(
             (2, 2, [row[2 * k:2 * k + 2] for row in sheet[2]]), Options(rle=False), "x")])
          for k in (0, 1)},
         "A file of one frame cut into a file a frame, as a PNG is.")

    # Three frames shown 100, 60 and 250 ms: 5, 3 and 13 polls (12.5 rounded
    # away from zero).
    pictures = [[[RED, GREEN], [BLUE, WHITE]], [[GREEN, CLEAR], [CLEAR, GREEN]],
                [[(0, 0, 0, 0)] * 2, [BLUE, (200, 100, 50, 255)]]]
    durations = [100, 60, 250]
    tags = [("bounce", 0, 2, 2), ("back", 1, 2, 1)]
    walk = ase_file(2, 2, list(zip(pictures, durations)), tags)

    def chain(order, name, polls=None):
        sprites, version = [], 0
        for k, frame in enumerate(order):
            version += polls or round_half_up(durations[frame] / 20)
            s = build_sprite((2, 2, pictures[frame]), Options(), "%s_%d" % (name, k))
            s.version = version
            sprites.append(s)
        return sprites
    case(g, "animated", "", {".aseprite": walk}, {".spr": binary_file(chain([0, 1, 2], "x"))},
         "A file of three frames becomes an animated pointer timed by their\n"
         "durations: 5, 3 and 13 polls, versions 5, 8 and 21.")
    case(g, "tag-pingpong", "--tag bounce", {".aseprite": walk},
         {".spr": binary_file(chain([0, 1, 2, 1], "x"))},
         "A ping-pong tag there and back, the turning frames once: 0 1 2 1,\n"
         "versions 5, 8, 21 and 24.")
    case(g, "tag-pingpong-asm", "--tag bounce -f asm", {".aseprite": walk},
         {".asm": assembler_source(chain([0, 1, 2, 1], "tag_pingpong_asm"),
                                   "--mode 32 --mask alpha --tag bounce --animate --format asm",
                                   "tag-pingpong-asm.aseprite", head_name="tag_pingpong_asm")},
         "The same as assembler source: the file's label, then a sprite a frame.")
    case(g, "tag-reverse", "--tag back --animate 40", {".aseprite": walk},
         {".spr": binary_file(chain([2, 1], "x", polls=2))},
         "A reverse tag, its durations given instead: frames 2 and 1, 2 polls each.")
    case(g, "no-such-tag", "--tag run", {".aseprite": walk},
         {".err": b'png2spr: no-such-tag.aseprite: no tag "run"; its tags: "bounce", "back"\n'
                  b"converted 0 of 1 files\n"},
         "A tag the file does not have is refused naming those it has.")


def label_of(name):
    """A frame list's name as a label: its image ending left out, lower case,
    every character but ASCII letters, digits and _ as _."""
    if name.lower().endswith(".png") and len(name) > 4:
        name = name[:-4]
    return "".join(c if c.isascii() and (c.isalnum() or c == "_") else "_" for c in name.lower())


def atlases_cases():
    g = "atlases"
    # A packer's atlas: three frames named as Aseprite names them, the middle
    # one trimmed, with a ping-pong tag.
    sheet = (4, 2, [[RED, GREEN, BLUE, BLUE], [RED, GREEN, WHITE, BLACK]])
    atlas = {"frames": {
        "Walk 0.png": {"frame": {"x": 0, "y": 0, "w": 1, "h": 2}, "duration": 100},
        "Walk 1.png": {"frame": {"x": 1, "y": 0, "w": 1, "h": 1}, "duration": 60,
                       "trimmed": True, "spriteSourceSize": {"x": 0, "y": 1, "w": 1, "h": 1},
                       "sourceSize": {"w": 1, "h": 2}},
        "Walk 2.png": {"frame": {"x": 2, "y": 0, "w": 2, "h": 2}, "duration": 200}},
        "meta": {"frameTags": [{"name": "walk", "from": 0, "to": 2, "direction": "pingpong"}]}}
    pictures = {"Walk 0.png": (1, 2, [[RED], [RED]]),
                "Walk 1.png": (1, 2, [[CLEAR], [GREEN]]),
                "Walk 2.png": (2, 2, [[BLUE, BLUE], [WHITE, BLACK]])}
    order = ["Walk 0.png", "Walk 1.png", "Walk 2.png", "Walk 1.png"]

    def chain(names):
        sprites, version, used = [], 0, set()
        for k, frame in enumerate(order):
            version += round_half_up(atlas["frames"][frame]["duration"] / 20)
            label = label_of(frame) if names else "x"
            if label in used:
                label += "_%d" % k
            used.add(label)
            s = build_sprite(pictures[frame], Options(), label)
            s.version = version
            sprites.append(s)
        return sprites
    for name in ("named", "named-asm"):
        inputs = {".png": rgba_png(sheet),
                  ".json": json.dumps(atlas, indent=1).encode() + b"\n"}
        if name == "named":
            case(g, name, "--frames-from named.json --tag walk --animate", inputs,
                 {".spr": binary_file(chain(False))},
                 "A packer's atlas, its tag there and back, timed by the list: the trimmed\n"
                 "frame placed back in its source size; versions 5, 8, 18 and 21.")
        else:
            case(g, name, "--frames-from named-asm.json --tag walk --animate -f asm", inputs,
                 {".asm": assembler_source(
                     chain(True), "--mode 32 --mask alpha --frames-from named-asm.json "
                     "--tag walk --animate --format asm", "named-asm.png", head_name="named_asm")},
                 "The same as assembler source: each sprite labelled after its frame's\n"
                 "name, the frame shown again on the way back after its place as well.")


def error_cases():
    g = "errors"
    wide = (70000, 1, [[WHITE] * 70000])
    case(g, "too-wide", "", {".png": rgba_png(wide)},
         {".err": b"png2spr: too-wide.png: Image too large: a sprite of 70000 x 1 pixels does not "
                  b"fit the sprite header, which holds widths and heights up to 65535\n"
                  b"converted 0 of 1 files\n"},
         "A width the header cannot hold is refused, and nothing is written.")
    strip = (8, 2, [[RED] * 8] * 2)
    case(g, "not-whole-frames", "--frames 3x2 --chain", {".png": rgba_png(strip)},
         {".err": b"png2spr: not-whole-frames.png: an image of 8 x 2 pixels is not a whole number "
                  b"of frames of 3 x 2 pixels\nconverted 0 of 1 files\n"},
         "A sheet that is no whole number of frames.")
    case(g, "animation-too-long", "--frames 2x2 --animate 2000", {".png": rgba_png(strip)},
         {".err": b"png2spr: animation-too-long.png: an animation of 4 frames at 100 polls a frame "
                  b"needs 400 polls, more than the 255 of a cycle\nconverted 0 of 1 files\n"},
         "An animation longer than the 255 polls of a cycle, refused before a frame\n"
         "is built.")
    case(g, "shadow-bitmask", "-s -k bitmask", {".png": rgba_png(strip)},
         {".err": b"png2spr: --shadow needs the alpha mask (--mask alpha)\n"
                  b"Run 'png2spr --help' for more information.\n"},
         "The shadow needs the alpha mask: a usage error, status 2.")


def main():
    check_model()
    sprites_cases()
    frames_cases()
    gif_cases()
    aseprite_cases()
    atlases_cases()
    error_cases()
    check = "--check" in sys.argv
    differ = []
    for group, cases in CASES.items():
        folder = os.path.join(HERE, group)
        os.makedirs(folder, exist_ok=True)
        wanted = {name: data for files in cases.values() for name, data in files.items()}
        for name in sorted(os.listdir(folder)):
            if name != "README.md" and name not in wanted:
                differ.append(os.path.join(group, name) + " (no case makes it)")
                if not check:
                    os.remove(os.path.join(folder, name))
        for name, data in sorted(wanted.items()):
            path = os.path.join(folder, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    if f.read() == data:
                        continue
            differ.append(os.path.join(group, name))
            if not check:
                with open(path, "wb") as out:
                    out.write(data)
    for path in differ:
        print(("differs: " if check else "written: ") + path)
    print("%d cases in %d folders" % (sum(len(c) for c in CASES.values()), len(CASES)))
    if check and differ:
        sys.exit(1)


if __name__ == "__main__":
    main()
