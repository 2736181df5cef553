#!/usr/bin/python3
"""Variants of sound icons, many and deterministic, for holding CHECK=ALL's
reader verdicts against the real readers (bench/reader_agreement.py
--generate).

    make_reader_cases.py --count N --seed S OUT_DIR

Writes N files OUT_DIR/cNNNN-<what>.ico, where <what> names the sound icon
the case started from and every change made to it, e.g.
`c0042-set-e3-bits-64.ico` (the third entry's bit count set to 64) or
`c0913-png256-dib1-used-300+png3-crc-idat.ico`. The same count and seed give
the same files, byte for byte (PNG streams are deflated by zlib at level 9,
so a zlib that deflates differently changes their bytes too, which the
recorded answers notice by their checksums).

The first cases (455 of them) are a fixed list: the sound icons, then every
value of every field that the changes below know, on the sound icons it
suits (a bitmap's fields at 4, 8 and 32 bits), then the arrangements of a
broken and a sound image, cursors and other formats. The rest are
drawn with a random.Random seeded by the seed and the case's number, so that
one case does not depend on the others: a sound icon, then one or two
changes, each a field and a value; or an icon of two images in which one is
broken and the other sound; or a cursor; or another format named .ico.

The sound icons (small, so that thousands of them ask the readers quickly):
  classic   one 32 x 32 4-bit bitmap with its mask, 16 colours
  set       16, 32 and 48, each at 4, 8 and 32 bits
  alpha     one 32 x 32 32-bit bitmap with soft alpha
  png256    16 and 32 at 32 bits and a 256 x 256 PNG-coded image
  pngonly   16 and 32, both PNG-coded
  cursor    type 2, one 32 x 32 4-bit bitmap, hotspot (15, 15)

Used as a module, cases(count, seed) gives (name, bytes) in order.
"""
import argparse
import dataclasses
import functools
import os
import random
import struct
import zlib

# ---------------------------------------------------------------- the picture
# One picture, drawn at every size an image needs: a disc of checkered
# colour with a soft edge, transparent outside. Indexed images use rings of
# their table's colours inside it, index 0 outside.


@functools.lru_cache(maxsize=None)
def picture(width, height):
    """Rows of (r, g, b, a), the top row first."""
    rows = []
    cx, cy = (width - 1) / 2, (height - 1) / 2
    radius = max(min(width, height) / 2, 0.5)
    cell = max(min(width, height) // 8, 2)
    for y in range(height):
        row = []
        for x in range(width):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 / radius
            if d >= 1:
                row.append((0, 0, 0, 0))
                continue
            alpha = 255 if d < 0.8 else int(255 * (1 - d) / 0.2)
            light = (x // cell + y // cell) % 2
            row.append((230 if light else 30, 120, 40 if light else 200, alpha))
        rows.append(tuple(row))
    return tuple(rows)


@functools.lru_cache(maxsize=None)
def indices(width, height, colours):
    """Rows of table indices: 0 outside the disc, rings of 1 .. colours-1
    inside (all 1 for two colours)."""
    rows = []
    for y, line in enumerate(picture(width, height)):
        row = []
        for x, (_, _, _, a) in enumerate(line):
            if a == 0 or colours < 2:
                row.append(0)
            else:
                ring = (abs(2 * x - width + 1) + abs(2 * y - height + 1)) // 3
                row.append(1 + ring % (colours - 1))
        rows.append(tuple(row))
    return tuple(rows)


def table_colours(count):
    """`count` distinct colours as (r, g, b): black first, then a cube."""
    out = [(0, 0, 0)]
    i = 1
    while len(out) < count:
        out.append(((i * 97) % 256, (i * 57 + 80) % 256, (i * 31 + 160) % 256))
        i += 1
    return out[:count]


# ---------------------------------------------------------------- bitmaps

@dataclasses.dataclass(frozen=True)
class Dib:
    """A bitmap image of an icon: every header field, the table and the mask.
    None in a field means the value a sound image has."""
    width: int = 32
    height: int = 32
    bits: int = 4
    bits_field: int = None     # the header's bit count when it is not the pixels'
    header: int = 40           # the header size field
    compression: int = 0
    width_field: int = None
    height_field: int = None   # sound: twice the height (negative when top-down)
    top_down: bool = False
    planes: int = 1
    size_image: int = None
    ppm: tuple = (0, 0)
    used: int = 0
    important: int = 0
    table: int = None          # entries written; sound: used, or all 2**bits
    index_colours: int = None  # the pixels' indices are below this; sound: the table's
    mask: str = "full"         # full, none or half
    alpha: str = "soft"        # soft, zero or opaque (32 bits)
    table_alpha: bool = False  # the table's reserved bytes 255

    def entry_colours(self):
        return (1 << self.bits) % 256 if self.bits < 8 else 0


def row_bytes(width, bits):
    return (max(width, 0) * bits + 31) // 32 * 4


def pack_indices(row, bits, width):
    line = bytearray(row_bytes(width, bits))
    per = 8 // bits
    for x, v in enumerate(row):
        line[x // per] |= (v & ((1 << bits) - 1)) << (8 - bits - (x % per) * bits)
    return line


def rle(rows, bits):
    """RLE8 or RLE4 of index rows, bottom-up, in runs of one index."""
    out = bytearray()
    for row in reversed(rows):
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and row[x + run] == row[x] and run < 255:
                run += 1
            value = row[x] if bits == 8 else (row[x] << 4) | row[x]
            out += bytes((run, value))
            x += run
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bytes(out)


@functools.lru_cache(maxsize=None)
def dib_bytes(spec):
    w, h, bits = spec.width, spec.height, spec.bits
    indexed = bits <= 8
    colours = 1 << bits if indexed else 0
    # a sound table holds what colours-used says, all 2**bits when it says 0;
    # past 1,024 entries it is not written whole (the field says 2**32 - 1)
    table_entries = spec.table if spec.table is not None else min(spec.used, 1024) or colours if indexed else 0
    limit = spec.index_colours or max(min(table_entries, colours), 1)
    rows = []
    if indexed:
        for row in indices(w, h, min(limit, colours)):
            rows.append(row)
    picture_rows = picture(w, h)
    order = list(range(h)) if spec.top_down else list(range(h - 1, -1, -1))

    runs = spec.compression in (1, 2) and bits == (8 if spec.compression == 1 else 4) and not spec.top_down
    if runs:
        pixels = rle(rows, bits)
    else:
        pixels = bytearray()
        for y in order:
            if indexed:
                pixels += pack_indices(rows[y], bits, w)
                continue
            line = bytearray(row_bytes(w, bits))
            for x, (r, g, b, a) in enumerate(picture_rows[y]):
                if bits == 16:
                    struct.pack_into("<H", line, 2 * x, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                elif bits == 24:
                    line[3 * x:3 * x + 3] = bytes((b, g, r))
                elif bits == 32:
                    a = {"soft": a, "zero": 0, "opaque": 255}[spec.alpha]
                    line[4 * x:4 * x + 4] = bytes((b, g, r, a))
            pixels += line
    mask = bytearray()
    for y in order:
        line = bytearray(row_bytes(w, 1))
        for x, (_, _, _, a) in enumerate(picture_rows[y]):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    if spec.mask == "none":
        mask = b""
    elif spec.mask == "half":
        mask = mask[:len(mask) // 2]

    masks = b""
    if spec.compression in (3, 6) and bits in (16, 32):
        rgb = (0x7C00, 0x03E0, 0x001F, 0) if bits == 16 else (0xFF0000, 0xFF00, 0xFF, 0xFF000000)
        masks = struct.pack("<IIII", *rgb)
    height_field = spec.height_field
    if height_field is None:
        height_field = -2 * h if spec.top_down else 2 * h
    width_field = w if spec.width_field is None else spec.width_field
    size_image = len(pixels) + len(mask) if spec.size_image is None else spec.size_image
    bits_field = bits if spec.bits_field is None else spec.bits_field

    if spec.header == 12:
        header = struct.pack("<IHHHH", 12, width_field & 0xFFFF, height_field & 0xFFFF, spec.planes, bits_field)
        table = b"".join(bytes((b, g, r)) for r, g, b in table_colours(table_entries))
    else:
        header = bytearray(struct.pack("<IiiHHIIiiII", spec.header & 0xFFFFFFFF, wrap32(width_field),
                                       wrap32(height_field), spec.planes, bits_field, spec.compression, size_image,
                                       spec.ppm[0], spec.ppm[1], spec.used, spec.important))
        length = spec.header if 16 <= spec.header <= 256 else 40
        if length < 40:
            header = header[:length]
        else:
            header += bytes(length - 40)
            if length >= 52 and masks:  # the bit masks belong to the header from 52 bytes on
                header[40:40 + min(16, length - 40)] = masks[:min(16, length - 40)]
                masks = b""
            if length >= 108:
                header[56:60] = b"BGRs"  # LCS_sRGB
            if length >= 124:
                struct.pack_into("<I", header, 108, 4)  # LCS_GM_IMAGES
        if masks:
            masks = masks[:16 if spec.compression == 6 else 12]
        alpha = 255 if spec.table_alpha else 0
        table = b"".join(bytes((b, g, r, alpha)) for r, g, b in table_colours(table_entries))
    return bytes(header) + masks + table + bytes(pixels) + bytes(mask)


def wrap32(v):
    """A signed 32-bit field's value for any integer."""
    return (v + 2 ** 31) % 2 ** 32 - 2 ** 31


# ---------------------------------------------------------------- PNG

COLOUR_TYPES = {"g": 0, "rgb": 2, "p": 3, "ga": 4, "rgba": 6}
LEGAL = [("g", 1), ("g", 2), ("g", 4), ("g", 8), ("g", 16), ("rgb", 8), ("rgb", 16), ("p", 1), ("p", 2),
         ("p", 4), ("p", 8), ("ga", 8), ("ga", 16), ("rgba", 8), ("rgba", 16)]
ILLEGAL = [("rgb", 4), ("p", 16), ("g", 3), ("rgba", 1), ("ga", 4), ("g", 0), (7, 8)]
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


@dataclasses.dataclass(frozen=True)
class Png:
    width: int = 32
    height: int = 32
    kind: object = "rgba"     # a key of COLOUR_TYPES, or a raw colour type
    depth: int = 8
    interlace: int = 0
    ihdr_width: int = None    # IHDR's fields when they are not the image's
    ihdr_height: int = None
    method: int = 0           # IHDR's compression and filter methods
    extra: tuple = ()         # chunks added: tEXt, gAMA, tIME, prIv, abCD, split, empty-idat, after-iend

    def entry_colours(self):
        return 0


def samples(pixel, kind, depth):
    r, g, b, a = pixel
    grey = (r * 30 + g * 59 + b * 11) // 100
    if kind == "g":
        values = [grey]
    elif kind == "rgb":
        values = [r, g, b]
    elif kind == "ga":
        values = [grey, a]
    elif kind == "p":
        # index 0 transparent, the rest by brightness
        colours = 1 << min(depth, 8)
        return [0 if a == 0 else 1 + grey * (colours - 1) // 256]
    else:
        values = [r, g, b, a]
    if depth == 16:
        return [v * 257 for v in values]
    return [v >> (8 - depth) if 0 < depth < 8 else v for v in values]


def scanline(pixels, kind, depth):
    if depth == 16:
        return b"".join(struct.pack(">" + "H" * len(s), *s) for s in (samples(p, kind, 16) for p in pixels))
    if depth >= 8 or depth <= 0:
        return bytes(v & 255 for p in pixels for v in samples(p, kind, 8))
    values = [v for p in pixels for v in samples(p, kind, depth)]
    line = bytearray((len(values) * depth + 7) // 8)
    per = 8 // depth
    for i, v in enumerate(values):
        line[i // per] |= v << (8 - depth - (i % per) * depth)
    return bytes(line)


@functools.lru_cache(maxsize=None)
def idat(width, height, kind, depth, interlace):
    """The deflated, unfiltered scanlines of the picture."""
    rows = picture(width, height)
    raw = bytearray()
    if interlace == 1:
        for x0, y0, dx, dy in ADAM7:
            xs = range(x0, width, dx)
            if not xs:
                continue
            for y in range(y0, height, dy):
                raw += b"\0" + scanline([rows[y][x] for x in xs], kind, depth)
    else:
        for row in rows:
            raw += b"\0" + scanline(row, kind, depth)
    return zlib.compress(bytes(raw), 9)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


@functools.lru_cache(maxsize=None)
def png_bytes(spec):
    kind, depth = spec.kind, spec.depth
    colour_type = COLOUR_TYPES.get(kind, kind)
    legal = (kind, depth) in LEGAL
    data = idat(spec.width, spec.height, kind if legal else "rgba", depth if legal else 8, spec.interlace % 2)
    width = spec.width if spec.ihdr_width is None else spec.ihdr_width
    height = spec.height if spec.ihdr_height is None else spec.ihdr_height
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width & 0xFFFFFFFF, height & 0xFFFFFFFF,
                                                            depth, colour_type, spec.method, spec.method,
                                                            spec.interlace))
    if "gAMA" in spec.extra:
        out += chunk(b"gAMA", struct.pack(">I", 45455))
    if kind == "p":
        entries = 1 << min(depth, 8)
        out += chunk(b"PLTE", b"".join(bytes(c) for c in table_colours(entries)))
        out += chunk(b"tRNS", b"\0")
    if "tEXt" in spec.extra:
        out += chunk(b"tEXt", b"Comment\0made for the reader cases")
    if "prIv" in spec.extra:
        out += chunk(b"prIv", b"an ancillary chunk no reader knows")
    if "abCD" in spec.extra:
        out += chunk(b"abCD", b"a critical chunk no reader knows")
    if "split" in spec.extra:
        half = len(data) // 2
        out += chunk(b"IDAT", data[:half]) + chunk(b"IDAT", data[half:])
    else:
        out += chunk(b"IDAT", data)
    if "empty-idat" in spec.extra:
        out += chunk(b"IDAT", b"")
    if "tIME" in spec.extra:
        out += chunk(b"tIME", struct.pack(">HBBBBB", 2024, 1, 2, 3, 4, 5))
    out += chunk(b"IEND", b"")
    if "after-iend" in spec.extra:
        out += chunk(b"tEXt", b"Comment\0after the end")
    return out


def chunks(stream):
    """(offset, kind, length) of every chunk of a PNG stream."""
    at, out = 8, []
    while at + 8 <= len(stream):
        length = struct.unpack_from(">I", stream, at)[0]
        out.append((at, stream[at + 4:at + 8], length))
        at += 12 + length
    return out


# ---------------------------------------------------------------- an icon file

class Entry:
    """One directory entry: its image's spec, the entry's fields where they
    are not the image's, and changes to the image's bytes once made."""

    def __init__(self, spec, **fields):
        self.spec = spec
        self.fields = fields   # width, height, colours, reserved, planes, bits, size, offset
        self.edits = []        # functions of the image's bytes
        self.gap = b""

    def copy(self):
        other = Entry(self.spec, **self.fields)
        other.edits, other.gap = list(self.edits), self.gap
        return other

    def data(self):
        data = dib_bytes(self.spec) if isinstance(self.spec, Dib) else png_bytes(self.spec)
        for edit in self.edits:
            data = edit(data)
        return data

    def is_png(self):
        return isinstance(self.spec, Png)


class Case:
    def __init__(self, base, entries, kind=1):
        self.labels = [base]
        self.reserved, self.type, self.count = 0, kind, None
        self.entries = entries
        self.trailing = b""
        self.after = []        # functions of the whole file's bytes
        self.hotspots = kind == 2  # a cursor's planes and bits are its hotspot

    def pack(self):
        datas = [e.data() for e in self.entries]
        at = 6 + 16 * len(self.entries)
        natural = []
        for e, d in zip(self.entries, datas):
            at += len(e.gap)
            natural.append(at)
            at += len(d)
        end = at + len(self.trailing)
        count = len(self.entries) if self.count is None else self.count
        head = bytearray(struct.pack("<HHH", self.reserved, self.type, count & 0xFFFF))
        body = bytearray()
        for i, (e, d) in enumerate(zip(self.entries, datas)):
            f = e.fields
            spec = e.spec
            cursor = self.hotspots
            values = {
                "width": spec.width % 256, "height": spec.height % 256, "colours": spec.entry_colours(),
                "reserved": 0,
                "planes": 15 if cursor else (1 if isinstance(spec, Png) else spec.planes),
                "bits": 15 if cursor else (32 if isinstance(spec, Png) else spec.bits),
                "size": len(d), "offset": natural[i],
            }
            for k, v in f.items():
                values[k] = v(natural, end, i, len(d)) if callable(v) else v
            head += struct.pack("<BBBBHHII", values["width"] & 255, values["height"] & 255, values["colours"] & 255,
                                values["reserved"] & 255, values["planes"] & 0xFFFF, values["bits"] & 0xFFFF,
                                values["size"] & 0xFFFFFFFF, values["offset"] & 0xFFFFFFFF)
            body += e.gap + d
        out = bytes(head + body + self.trailing)
        for change in self.after:
            out = change(out)
        return out

    def name(self):
        return "-".join(self.labels)


# ---------------------------------------------------------------- the sound icons

def classic():
    return Case("classic", [Entry(Dib(bits=4, size_image=640), planes=0)])


def icon_set():
    return Case("set", [Entry(Dib(width=s, height=s, bits=b)) for s in (16, 32, 48) for b in (4, 8, 32)])


def alpha():
    return Case("alpha", [Entry(Dib(bits=32))])


def png256():
    return Case("png256", [Entry(Dib(width=16, height=16, bits=32)), Entry(Dib(bits=32)),
                           Entry(Png(width=256, height=256))])


def png_only():
    return Case("pngonly", [Entry(Png(width=16, height=16)), Entry(Png())])


def cursor():
    return Case("cursor", [Entry(Dib(bits=4))], kind=2)


BASES = {"classic": classic, "set": icon_set, "alpha": alpha, "png256": png256, "pngonly": png_only,
         "cursor": cursor}


# ---------------------------------------------------------------- the changes
# A change takes a case, the entry it changes (1 .. n, 0 for the file), a
# value from its list and the case's random source; it says what it did as a
# label, or None when it does not fit the case. Each family's values are its
# boundaries; a value None is drawn at random.

def number(v):
    """A value in a file name: small ones in decimal, m for minus, large ones in hex."""
    if v < 0:
        return "m" + number(-v)
    return str(v) if v < 10000 else "%x" % v


def hexlabel(v):
    return "%x" % v if v > 9 else str(v)


def file_reserved(case, _, value, rng):
    case.reserved = value if value is not None else rng.randrange(1, 0x10000)
    return "file-reserved-" + hexlabel(case.reserved)


def file_type(case, _, value, rng):
    case.type = value if value is not None else rng.randrange(4, 0x10000)
    return "file-type-" + hexlabel(case.type)


def file_count(case, _, value, rng):
    n = len(case.entries)
    counts = {"0": 0, "1": 1, "less": max(n - 1, 0), "more": n + 1, "huge": 0xFFFF, None: rng.randrange(n + 2, 300)}
    if value == "less" and n < 2:
        return None
    case.count = counts[value]
    return "file-count-" + (value or str(case.count))


def entry_field(field, boundary):
    """The entry's field set to a value; `boundary` maps a value's label to the
    value or to a function of (natural offsets, file end, entry, data length)."""
    def change(case, k, value, rng):
        e = case.entries[k - 1]
        if value is None:
            value = rng.choice(list(boundary))
        v = boundary[value]
        if getattr(v, "needs_other", False) and len(case.entries) < 2:
            return None
        e.fields[field] = v
        return f"e{k}-{field}-{value}"
    return change


def overlap(natural, end, i, length):
    return natural[i - 1] if i > 0 else natural[1]


overlap.needs_other = True


def mismatch_side(field):
    def change(case, k, value, rng):
        e = case.entries[k - 1]
        side = getattr(e.spec, field) % 256
        e.fields[field] = (side + rng.choice([1, 8, 16, 100])) % 256
        return f"e{k}-{field}-mismatch-{e.fields[field]}"
    return change


ENTRY_SIDE = {"0": 0, "1": 1, "255": 255}
ENTRY_COLOURS = {"0": 0, "1": 1, "2": 2, "16": 16, "255": 255}
ENTRY_RESERVED = {"1": 1, "255": 255}
ENTRY_PLANES = {"0": 0, "1": 1, "2": 2, "ffff": 0xFFFF}
ENTRY_BITS = {str(b): b for b in (0, 1, 4, 8, 24, 32, 64, 7)} | {"ffff": 0xFFFF}
ENTRY_SIZE = {"0": 0, "minus1": lambda n, end, i, length: length - 1,
              "half": lambda n, end, i, length: length // 2,
              "plus1": lambda n, end, i, length: length + 1,
              "plus4096": lambda n, end, i, length: length + 4096,
              "past-end": lambda n, end, i, length: end - n[i] + 1,
              "huge": 0xFFFFFFFF}
ENTRY_OFFSET = {"0": 0, "dir": 6, "dir-end": lambda n, end, i, length: n[0] - 2,
                "plus1": lambda n, end, i, length: n[i] + 1,
                "minus1": lambda n, end, i, length: n[i] - 1,
                "past-end": lambda n, end, i, length: end + 100,
                "at-end": lambda n, end, i, length: end,
                "overlap": overlap, "huge": 0xFFFFFFF0}


def dib_field(name, values, fits=lambda spec, value: True):
    """A field of a bitmap's header (or its spec) set to a value."""
    def change(case, k, value, rng):
        e = case.entries[k - 1]
        if e.is_png():
            return None
        if value is None:
            value = rng.choice(values)
        v = value(e.spec, rng) if callable(value) else value
        if not fits(e.spec, v):
            return None
        e.spec = dataclasses.replace(e.spec, **{name: v})
        label = "-".join(number(n) for n in (v if isinstance(v, tuple) else (v,)))
        return f"dib{k}-{name.replace('_', '')}-{label}"
    return change


def recoded(name, values, fits=lambda spec, value: True):
    """The image made anew with another sound shape: its entry follows it."""
    def change(case, k, value, rng):
        e = case.entries[k - 1]
        if e.is_png():
            return None
        v = value if value is not None else rng.choice(values)
        if not fits(e.spec, v):
            return None
        replace = {name: v}
        if name == "bits":
            # a sound table for the new depth, and no colours-used it cannot hold
            replace.update(used=0, table=None, index_colours=None)
        e.spec = dataclasses.replace(e.spec, **replace)
        if name in ("width", "height"):
            e.fields.pop(name, None)
        return f"dib{k}-{name}-{v}"
    return change


def dib_sides(case, k, value, rng):
    """Width and height of a bitmap's header at their boundaries."""
    e = case.entries[k - 1]
    if e.is_png():
        return None
    s = e.spec
    choices = {
        "width-0": dict(width_field=0), "width-neg": dict(width_field=-s.width),
        "width-huge": dict(width_field=100000), "width-max": dict(width_field=0x7FFFFFFF),
        "height-0": dict(height_field=0), "height-neg": dict(height_field=-2 * s.height),
        "height-single": dict(height_field=s.height), "height-odd": dict(height_field=2 * s.height + 1),
        "height-huge": dict(height_field=0x7FFFFFFF), "height-min": dict(height_field=-0x80000000),
        "top-down": dict(top_down=True), "width-double": dict(width_field=2 * s.width),
    }
    value = value or rng.choice(sorted(choices))
    e.spec = dataclasses.replace(s, **choices[value])
    return f"dib{k}-{value}"


def dib_odd(case, k, value, rng):
    """An image of an odd or unequal size, header and entry agreeing."""
    e = case.entries[k - 1]
    if e.is_png():
        return None
    sizes = {"17": (17, 17), "31": (31, 31), "1": (1, 1), "33x16": (33, 16), "16x32": (16, 32), "24": (24, 24)}
    value = value or rng.choice(sorted(sizes))
    w, h = sizes[value]
    e.spec = dataclasses.replace(e.spec, width=w, height=h)
    return f"dib{k}-size-{value}"


def dib_table(case, k, value, rng):
    """The colour table: used small with a short table, the table cut short
    under a full header, indices beyond a short table, alpha in it."""
    e = case.entries[k - 1]
    if e.is_png() or e.spec.bits > 8:
        return None
    full = 1 << e.spec.bits
    n = rng.randrange(2, full) if full > 2 else 1
    choices = {
        "small": dict(used=n, table=n),
        "cut": dict(table=n),
        "index-beyond": dict(used=n, table=n, index_colours=full),
        "cut-index-beyond": dict(table=n, index_colours=full),
        "alpha": dict(table_alpha=True),
        "used-past-table": dict(used=full, table=n),
    }
    value = value or rng.choice(sorted(choices))
    e.spec = dataclasses.replace(e.spec, **choices[value])
    return f"dib{k}-table-{value}" + ("" if value == "alpha" else f"-{n}")


def dib_mask(case, k, value, rng):
    e = case.entries[k - 1]
    if e.is_png():
        return None
    choices = ["none", "half"] + (["alpha-zero", "alpha-opaque"] if e.spec.bits == 32 else [])
    value = value or rng.choice(choices)
    if value not in choices:
        return None
    if value.startswith("alpha"):
        e.spec = dataclasses.replace(e.spec, alpha=value[6:])
        return f"dib{k}-{value}"
    e.spec = dataclasses.replace(e.spec, mask=value)
    return f"dib{k}-mask-{value}"


def png_format(case, k, value, rng):
    """A small PNG-coded image coded at another bit depth and colour type."""
    e = case.entries[k - 1]
    if not e.is_png() or e.spec.width > 64:
        return None
    kind, depth = value or rng.choice(LEGAL + ILLEGAL[:3])
    interlace = rng.choice([0, 1]) if value is None else 0
    e.spec = dataclasses.replace(e.spec, kind=kind, depth=depth, interlace=interlace)
    return f"png{k}-{kind}{depth}" + ("-interlaced" if interlace else "")


def png_ihdr(case, k, value, rng):
    e = case.entries[k - 1]
    if not e.is_png():
        return None
    s = e.spec
    choices = {
        "width-0": dict(ihdr_width=0), "height-0": dict(ihdr_height=0),
        "width-more": dict(ihdr_width=s.width * 2), "height-less": dict(ihdr_height=s.height // 2),
        "width-huge": dict(ihdr_width=0x7FFFFFFF), "interlace-2": dict(interlace=2),
        "method-1": dict(method=1), "interlaced": dict(interlace=1),
    }
    if value is None:
        value = rng.choice(sorted(choices))
    if value == "interlaced" and s.width > 64:
        return None
    e.spec = dataclasses.replace(s, **choices[value])
    return f"png{k}-ihdr-{value}"


def png_illegal(case, k, value, rng):
    e = case.entries[k - 1]
    if not e.is_png() or e.spec.width > 64:
        return None
    kind, depth = value or rng.choice(ILLEGAL)
    e.spec = dataclasses.replace(e.spec, kind=kind, depth=depth)
    return f"png{k}-illegal-{kind}{depth}"


def png_extra(case, k, value, rng):
    e = case.entries[k - 1]
    if not e.is_png():
        return None
    value = value or rng.choice(["tEXt", "gAMA", "tIME", "prIv", "abCD", "split", "empty-idat", "after-iend"])
    e.spec = dataclasses.replace(e.spec, extra=tuple(sorted(set(e.spec.extra) | {value})))
    return f"png{k}-chunk-{value.lower()}"


def flip_crc(kind):
    def edit(data):
        data = bytearray(data)
        for at, k, length in chunks(data):
            if k == kind or (kind == b"anc" and k[0:1].islower()):
                data[at + 8 + length] ^= 0x5A
                break
        return bytes(data)
    return edit


def png_stream(case, k, value, rng):
    """The stream's bytes: a CRC wrong, IEND gone, cut in IDAT, a bad signature."""
    e = case.entries[k - 1]
    if not e.is_png():
        return None
    value = value or rng.choice(["crc-ihdr", "crc-ancillary", "crc-idat", "no-iend", "cut-idat", "signature",
                                 "ihdr-length"])
    if value == "crc-ancillary":
        e.spec = dataclasses.replace(e.spec, extra=tuple(sorted(set(e.spec.extra) | {"tEXt"})))
    edits = {
        "crc-ihdr": flip_crc(b"IHDR"), "crc-ancillary": flip_crc(b"anc"), "crc-idat": flip_crc(b"IDAT"),
        "no-iend": lambda d: d[:-12],
        "cut-idat": lambda d: d[:[c for c in chunks(d) if c[1] == b"IDAT"][0][0] + 8
                                + [c for c in chunks(d) if c[1] == b"IDAT"][0][2] // 2],
        "signature": lambda d: b"\x89PNG\r\n\x1a\x00" + d[8:],
        "ihdr-length": lambda d: d[:8] + struct.pack(">I", 14) + d[12:],
    }
    e.edits.append(edits[value])
    return f"png{k}-{value}"


def file_cut(case, _, value, rng):
    """The whole file cut short: in the header, the directory, an image."""
    whole = len(case.pack())
    n = len(case.entries)
    points = {"header": rng.randrange(1, 6), "directory": rng.randrange(6, 6 + 16 * n),
              "image": rng.randrange(6 + 16 * n, whole), "last-byte": whole - 1}
    value = value or rng.choice(sorted(points))
    at = points[value]
    case.after.append(lambda d: d[:at])
    return f"cut-{value}-{at}"


def file_tail(case, _, value, rng):
    choices = {"trailing": bytes(32), "trailing-ff": b"\xff" * 7}
    value = value or rng.choice(sorted(choices) + ["gap"])
    if value == "gap":
        if len(case.entries) < 2:
            return None
        case.entries[-1].gap = bytes(16)
    else:
        case.trailing = choices[value]
    return value


def duplicate(case, k, value, rng):
    case.entries.append(case.entries[k - 1].copy())
    return f"e{k}-duplicated"


def reorder(case, _, value, rng):
    if len(case.entries) < 2:
        return None
    rng.shuffle(case.entries)
    return "shuffled"


# family name, change, where (file, any entry, a bitmap entry, a PNG entry), fixed values
FAMILIES = [
    ("file-reserved", file_reserved, "file", [1, 0xFFFF]),
    ("file-type", file_type, "file", [0, 2, 3, 0xFFFF]),
    ("file-count", file_count, "file", ["0", "1", "less", "more", "huge"]),
    ("file-cut", file_cut, "file", ["header", "directory", "image", "last-byte"]),
    ("file-tail", file_tail, "file", ["trailing", "trailing-ff", "gap"]),
    ("file-order", reorder, "file", [None]),
    ("entry-width", entry_field("width", ENTRY_SIDE), "entry", list(ENTRY_SIDE)),
    ("entry-height", entry_field("height", ENTRY_SIDE), "entry", list(ENTRY_SIDE)),
    ("entry-width-mismatch", mismatch_side("width"), "entry", [None]),
    ("entry-height-mismatch", mismatch_side("height"), "entry", [None]),
    ("entry-colours", entry_field("colours", ENTRY_COLOURS), "entry", list(ENTRY_COLOURS)),
    ("entry-reserved", entry_field("reserved", ENTRY_RESERVED), "entry", list(ENTRY_RESERVED)),
    ("entry-planes", entry_field("planes", ENTRY_PLANES), "entry", list(ENTRY_PLANES)),
    ("entry-bits", entry_field("bits", ENTRY_BITS), "entry", list(ENTRY_BITS)),
    ("entry-size", entry_field("size", ENTRY_SIZE), "entry", list(ENTRY_SIZE)),
    ("entry-offset", entry_field("offset", ENTRY_OFFSET), "entry", list(ENTRY_OFFSET)),
    ("entry-duplicate", duplicate, "entry", [None]),
    ("dib-header", dib_field("header", [12, 16, 40, 52, 56, 64, 108, 124, 0, 20, 41, 44, 200, 0xFFFFFFFF]),
     "bitmap", [12, 16, 40, 52, 56, 64, 108, 124, 0, 41, 200, 0xFFFFFFFF]),
    ("dib-sides", dib_sides, "bitmap", ["width-0", "width-neg", "width-huge", "width-max", "height-0",
                                        "height-neg", "height-single", "height-odd", "height-huge",
                                        "height-min", "top-down", "width-double"]),
    ("dib-size", dib_odd, "bitmap", ["17", "31", "1", "33x16", "16x32", "24"]),
    ("dib-planes", dib_field("planes", [0, 2, 3, 0xFFFF]), "bitmap", [0, 2, 0xFFFF]),
    ("dib-bits", recoded("bits", [1, 2, 4, 8, 16, 24, 32]), "bitmap", [1, 2, 4, 8, 16, 24, 32]),
    ("dib-bits-field", dib_field("bits_field", [0, 3, 5, 7, 12, 48, 64, 0xFFFF]), "bitmap", [0, 3, 7, 64, 0xFFFF]),
    ("dib-compression", dib_field("compression", [0, 1, 2, 3, 4, 5, 6, 7, 11, 0xFFFFFFFF]), "bitmap",
     [1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFF]),
    ("dib-size-image", dib_field("size_image", [0, 1, 100, 0x7FFFFFFF,
                                                lambda s, r: r.randrange(1, 5000)]), "bitmap",
     [0, 1, 0x7FFFFFFF]),
    ("dib-ppm", dib_field("ppm", [(2835, 2835), (-1, -1), (0x7FFFFFFF, 1), (1, 0)]), "bitmap",
     [(2835, 2835), (-1, -1)]),
    ("dib-used", dib_field("used", [0, 1, 2, 16, 256, 257, 1000, 0xFFFFFFFF,
                                    lambda s, r: r.randrange(1, 300)]), "bitmap",
     [1, 16, 256, 257, 0xFFFFFFFF]),
    ("dib-important", dib_field("important", [1, 16, 256, 300, 0xFFFFFFFF]), "bitmap", [1, 16, 300]),
    ("dib-table", dib_table, "indexed", ["small", "cut", "index-beyond", "cut-index-beyond", "alpha",
                                         "used-past-table"]),
    ("dib-mask", dib_mask, "bitmap", ["none", "half", "alpha-zero", "alpha-opaque"]),
    ("png-format", png_format, "png", LEGAL),
    ("png-illegal", png_illegal, "png", ILLEGAL),
    ("png-ihdr", png_ihdr, "png", ["width-0", "height-0", "width-more", "height-less", "width-huge",
                                   "interlace-2", "method-1", "interlaced"]),
    ("png-chunk", png_extra, "png", ["tEXt", "gAMA", "tIME", "prIv", "abCD", "split", "empty-idat",
                                     "after-iend"]),
    ("png-stream", png_stream, "png", ["crc-ihdr", "crc-ancillary", "crc-idat", "no-iend", "cut-idat",
                                       "signature", "ihdr-length"]),
]

# The sound icons, and the entry in each, that each family's fixed values
# are tried on: a bitmap's fields at 4 bits, 8 bits (the set's second image)
# and 32 bits, so that run-length and bit-field coding are met where they
# belong.
FIXED_BASES = {"file": [("classic", 0), ("set", 0)], "entry": [("set", 2)],
               "bitmap": [("classic", 1), ("set", 2), ("alpha", 1)], "indexed": [("classic", 1), ("set", 2)],
               "png": [("pngonly", 2)]}


def targets(case, where):
    if where == "file":
        return [0]
    if where == "entry":
        return list(range(1, len(case.entries) + 1))
    if where == "png":
        return [k for k, e in enumerate(case.entries, 1) if e.is_png()]
    if where == "indexed":
        return [k for k, e in enumerate(case.entries, 1) if not e.is_png() and e.spec.bits <= 8]
    return [k for k, e in enumerate(case.entries, 1) if not e.is_png()]


def apply(case, family, value, rng, target=None):
    """Applies one family's change to the case; False when it does not fit."""
    _, change, where, _ = family
    places = targets(case, where)
    if not places:
        return False
    k = target if target in places else rng.choice(places)
    label = change(case, k, value, rng)
    if label is None:
        return False
    case.labels.append(label)
    return True


# ---------------------------------------------------------------- other formats

JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123251d283a33"
    "3d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb0043011112121815182f1a1a2f6342"
    "38426363636363636363636363636363636363636363636363636363636363636363636363636363636363636363636363636363ff"
    "c00011080008000803012200021101031101ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc4"
    "00b5100002010303020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c11552d1f02433"
    "627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778"
    "797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8"
    "d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffc4001f0100030101010101010101010000000000000102030405060708090a"
    "0bffc400b51100020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c109233352"
    "f0156272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a636465666768696a7374"
    "75767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3"
    "d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f00a14514579a7d11ffd9")
GIF = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")


def os2_icon(kind, hotspot=(16, 16)):
    """An OS/2 icon or pointer: `IC` (mono: AND and XOR in one 1-bit bitmap of
    twice the height), `CI` (that, then the colour bitmap), `BA` (an array
    holding one CI)."""
    rows = indices(32, 32, 2)
    mono = bytearray()
    for half in range(2):  # the AND half, then the XOR half, each bottom-up
        for row in reversed(rows):
            mono += pack_indices([1 - v if half == 0 else v for v in row], 1, 32)
    mono_header = struct.pack("<IHHHH", 12, 32, 64, 1, 1) + b"\0\0\0\xff\xff\xff"
    colour = b"".join(pack_indices(r, 4, 32) for r in reversed(indices(32, 32, 16)))
    colour_header = struct.pack("<IHHHH", 12, 32, 32, 1, 4) + b"".join(
        bytes((b, g, r)) for r, g, b in table_colours(16))
    if kind == "IC":
        offset = 14 + len(mono_header)
        return b"IC" + struct.pack("<IhhI", offset + len(mono), *hotspot, offset) + mono_header + mono
    headers = 2 * 14 + len(mono_header) + len(colour_header)
    ci = (b"CI" + struct.pack("<IhhI", headers, *hotspot, headers) + mono_header
          + b"CI" + struct.pack("<IhhI", headers, *hotspot, headers + len(mono)) + colour_header + mono + colour)
    if kind == "CI":
        return ci
    shifted = bytearray(ci)  # in an array every offset counts from the file's start, 14 bytes on
    for at in (10, 14 + len(mono_header) + 10):
        struct.pack_into("<I", shifted, at, struct.unpack_from("<I", shifted, at)[0] + 14)
    return b"BA" + struct.pack("<IIHH", 14, 0, 1024, 768) + bytes(shifted)


def bmp_file():
    data = dib_bytes(Dib(bits=24, mask="none", height_field=32))
    return b"BM" + struct.pack("<IHHI", 14 + len(data), 0, 0, 14 + 40) + data


def other(rng):
    choices = {
        "png": lambda: png_bytes(Png()),
        "bmp": bmp_file,
        "gif": lambda: GIF,
        "jpeg": lambda: JPEG,
        "os2-ic": lambda: os2_icon("IC"),
        "os2-ci": lambda: os2_icon("CI"),
        "os2-ba": lambda: os2_icon("BA"),
        "garbage": lambda: bytes(rng.randrange(256) for _ in range(rng.randrange(1, 400))),
        "empty": lambda: b"",
        "html": lambda: b"<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body></body></html>\n",
        "zeros": lambda: bytes(rng.randrange(6, 200)),
    }
    return choices


# ---------------------------------------------------------------- the cases

def fixed_cases():
    """(labels, bytes) of the fixed list: every family's values once, then the
    arrangements of a broken and a sound image, cursors, other formats."""
    out = []
    rng = random.Random("fixed")
    for base in BASES:
        out.append(BASES[base]())
    for family in FAMILIES:
        _, _, where, values = family
        for base, target in FIXED_BASES[where]:
            for value in values:
                case = BASES[base]()
                if apply(case, family, value, rng, target):
                    out.append(case)
    # the same changes on the PNG-coded 256 and beside it
    for value in ["crc-ihdr", "crc-ancillary", "crc-idat", "no-iend", "cut-idat", "signature", "ihdr-length"]:
        case = png256()
        apply(case, FAMILIES[[f[0] for f in FAMILIES].index("png-stream")], value, rng, 3)
        out.append(case)
    for make in pairs(rng, fixed=True):
        out.append(make)
    for sides in (16, 32, 48):
        for png in (False, True):
            out.append(cursor_case(rng, sides, png, (sides // 2, sides // 2)))
    out.append(cursor_case(rng, 32, False, (0, 0)))
    out.append(cursor_case(rng, 32, False, (200, 300)))
    others = other(rng)
    for kind in sorted(others):
        out.append(("other-" + kind, others[kind]()))
    return out


def cursor_case(rng, side, png, hotspot):
    spec = Png(width=side, height=side) if png else Dib(width=side, height=side, bits=rng.choice([1, 4, 8, 32]))
    case = Case("cursor", [Entry(spec, planes=hotspot[0], bits=hotspot[1])], kind=2)
    case.labels.append(f"{side}-{'png' if png else 'bmp%d' % spec.bits}-hotspot-{hotspot[0]}-{hotspot[1]}")
    return case


IMAGE_FAMILIES = [f for f in FAMILIES if f[2] in ("entry", "bitmap", "indexed", "png")
                  and f[0] not in ("entry-duplicate",)]


def pairs(rng, fixed=False):
    """Two images, one broken and one sound: the broken one small or large,
    equal sizes at two depths in both orders, exact duplicates with one copy
    broken."""
    made = []
    shapes = [
        ("small-broken", [Dib(width=16, height=16, bits=32), Dib(bits=32)], 1),
        ("large-broken", [Dib(width=16, height=16, bits=32), Dib(bits=32)], 2),
        ("depth-8-32-first-broken", [Dib(bits=8), Dib(bits=32)], 1),
        ("depth-8-32-second-broken", [Dib(bits=8), Dib(bits=32)], 2),
        ("depth-32-8-first-broken", [Dib(bits=32), Dib(bits=8)], 1),
        ("depth-32-8-second-broken", [Dib(bits=32), Dib(bits=8)], 2),
        ("same-first-broken", [Dib(bits=32), Dib(bits=32)], 1),
        ("same-second-broken", [Dib(bits=32), Dib(bits=32)], 2),
        ("png-large-broken", [Dib(width=16, height=16, bits=32), Png()], 2),
        ("png-small-broken", [Png(width=16, height=16), Dib(bits=32)], 1),
    ]
    chosen = shapes if fixed else [rng.choice(shapes)]
    for name, specs, broken in chosen:
        for _ in range(8 if fixed else 1):
            case = Case("pair-" + name, [Entry(s) for s in specs])
            families = [f for f in IMAGE_FAMILIES if targets(case, f[2]) and broken in targets(case, f[2])]
            for _ in range(20):
                family = rng.choice(families)
                trial = Case(case.labels[0], [e.copy() for e in case.entries])
                if apply(trial, family, None, rng, broken):
                    made.append(trial)
                    break
    return made


def random_case(rng):
    roll = rng.random()
    if roll < 0.02:
        # other formats are the same bytes each time but for garbage's
        others = other(rng)
        kind = rng.choice(sorted(others) + ["garbage"] * 4)
        return ("other-" + kind, others[kind]())
    if roll < 0.15:
        return pairs(rng)[0]
    if roll < 0.22:
        case = cursor_case(rng, rng.choice([16, 32, 48]), rng.random() < 0.3,
                           (rng.randrange(0, 48), rng.randrange(0, 48)))
        apply_random(case, rng, rng.choice([0, 1]))
        return case
    case = BASES[rng.choice(sorted(set(BASES) - {"cursor"}))]()
    apply_random(case, rng, 1 if roll < 0.55 else 2)
    return case


def apply_random(case, rng, changes):
    done, tries = 0, 0
    while done < changes and tries < 50:
        tries += 1
        if apply(case, rng.choice(FAMILIES), None, rng):
            done += 1


def cases(count, seed):
    """(file name, bytes) of `count` cases, the fixed list first."""
    fixed = fixed_cases()
    width = max(4, len(str(count)))
    out = []
    for i in range(count):
        made = fixed[i] if i < len(fixed) else random_case(random.Random(f"{seed}/{i}"))
        name, data = made if isinstance(made, tuple) else (made.name(), made.pack())
        out.append((f"c{i + 1:0{width}d}-{name}.ico", data))
    return out


def write(count, seed, folder):
    os.makedirs(folder, exist_ok=True)
    made = cases(count, seed)
    for name, data in made:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return [name for name, _ in made]


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("folder")
    args = parser.parse_args()
    if args.count < 1:
        parser.error("--count takes a number from 1")
    write(args.count, args.seed, args.folder)


if __name__ == "__main__":
    main()
