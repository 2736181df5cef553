#!/usr/bin/python3
"""Icon files with one known defect each, made from a few sound icons this
script builds itself, and the table of the finding codes each is meant to show.

    make_defect_fixtures.py OUTDIR

Writes OUTDIR/<code>.ico (and <code>-2.ico, ... for variants), the sound icons
themselves (sound-*.ico) and OUTDIR/fixtures.tsv: a header line
`file<TAB>codes`, then one line per file with the codes it is meant to show,
space-separated (empty for a file with none). Every defect is a named
transformation of a sound icon; where it cannot help causing another finding
too, that code is listed as well. `sizes-missing` (a note) is listed for every
icon whose images' own sizes lack one of 16, 32, 48 and 256 once the file is
otherwise read as an icon. The output is the same bytes on every run.

The sound icons:
  sound-classic.ico  one 32 x 32 4-bit image in the classic 766-byte form
                     (entry planes 0, bit count 4, 16 colours; the header's
                     image size 640, colours-used 0); the picture uses
                     indices 0 to 11 only, the table holds all 16 colours
  sound-set.ico      16, 32 and 48 x 48 32-bit BGRA images with AND masks
  sound-png.ico      one 256 x 256 PNG-coded image, 8-bit RGBA
  sound-full.ico     sound-set's three images and sound-png's
"""
import os
import struct
import sys
import zlib

CLASSIC_TABLE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
                 (0, 128, 128), (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0),
                 (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


# ---------------------------------------------------------------- the model

class Image:
    """One directory entry and its bytes. `data` is the image's resource;
    the entry's fields are kept apart so that a transformation can make
    them disagree with it."""

    def __init__(self, data, width, height, colours, planes, bits):
        self.data = bytearray(data)
        self.width, self.height, self.colours = width, height, colours
        self.reserved, self.planes, self.bits = 0, planes, bits
        self.size = None     # bytes-in-resource; None: len(data)
        self.offset = None   # None: where the image is laid out
        self.gap = b""       # bytes put before the image

    def copy(self):
        other = Image(self.data, self.width, self.height, self.colours, self.planes, self.bits)
        other.reserved, other.size, other.offset, other.gap = self.reserved, self.size, self.offset, self.gap
        return other


class Icon:
    def __init__(self, images):
        self.reserved, self.type = 0, 1
        self.images = images
        self.count = None    # None: len(images)
        self.trailing = b""

    def copy(self):
        other = Icon([im.copy() for im in self.images])
        other.reserved, other.type, other.count, other.trailing = self.reserved, self.type, self.count, self.trailing
        return other

    def pack(self):
        count = len(self.images) if self.count is None else self.count
        head = bytearray(struct.pack("<HHH", self.reserved, self.type, count))
        body = bytearray()
        at = 6 + 16 * len(self.images)
        for im in self.images:
            body += im.gap
            at += len(im.gap)
            offset = at if im.offset is None else im.offset
            size = len(im.data) if im.size is None else im.size
            head += struct.pack("<BBBBHHII", im.width % 256, im.height % 256, im.colours, im.reserved,
                                im.planes, im.bits, size, offset)
            body += im.data
            at += len(im.data)
        return bytes(head + body + self.trailing)


# ---------------------------------------------------------------- images

def dib(width, height, bits, pixel, transparent, table=(), size_image=None):
    """A BITMAPINFOHEADER image: header, colour table, pixels bottom-up, AND
    mask. `pixel(x, y)` (y from the top) is a table index for up to 8 bits
    and a (r, g, b, a) for 32."""
    row = (width * bits + 31) // 32 * 4
    mask_row = (width + 31) // 32 * 4
    pixels = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray(row)
        for x in range(width):
            if bits <= 8:
                per = 8 // bits
                line[x // per] |= pixel(x, y) << (8 - bits - (x % per) * bits)
            else:
                r, g, b, a = pixel(x, y)
                line[4 * x:4 * x + 4] = bytes((b, g, r, a))
        pixels += line
    mask = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray(mask_row)
        for x in range(width):
            if transparent(x, y):
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    if size_image is None:
        size_image = len(pixels) + len(mask)
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, size_image, 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in table)
    return bytes(header + colours + pixels + mask)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, rows, colour_type=6, depth=8, palette=None):
    """A PNG stream; `rows` are the filtered-free scanlines' bytes."""
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if palette is not None:
        out += png_chunk(b"PLTE", b"".join(bytes(c[:3]) for c in palette))
        out += png_chunk(b"tRNS", bytes(c[3] for c in palette))
    return out + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b"")


def classic_index(x, y):
    """Rings of indices 1 to 11 around the centre; 0 outside (transparent)."""
    d = (2 * x - 31) ** 2 + (2 * y - 31) ** 2
    return 0 if d >= 31 * 31 else 1 + (d // 90) % 11


def classic_transparent(x, y):
    return classic_index(x, y) == 0


def disc_rgba(side):
    """A disc of checkered colour with a soft edge, fully transparent outside."""
    def pixel(x, y):
        c = (side - 1) / 2
        d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5 / (side / 2)
        if d >= 1:
            return (0, 0, 0, 0)
        alpha = 255 if d < 0.8 else int(255 * (1 - d) / 0.2)
        cell = max(side // 8, 2)
        light = (x // cell + y // cell) % 2
        return (230 if light else 30, 120, 40 if light else 200, alpha)
    return pixel


def bgra_image(side):
    pixel = disc_rgba(side)
    return Image(dib(side, side, 32, pixel, lambda x, y: pixel(x, y)[3] == 0), side, side, 0, 1, 32)


def rgba_rows(side):
    pixel = disc_rgba(side)
    return [b"".join(bytes(pixel(x, y)) for x in range(side)) for y in range(side)]


def png_image(side, stream=None):
    if stream is None:
        stream = png(side, side, rgba_rows(side))
    return Image(stream, side, side, 0, 1, 32)


def sound_classic():
    data = dib(32, 32, 4, classic_index, classic_transparent, CLASSIC_TABLE, size_image=640)
    return Icon([Image(data, 32, 32, 16, 0, 4)])


def sound_set():
    return Icon([bgra_image(16), bgra_image(32), bgra_image(48)])


def sound_png():
    return Icon([png_image(256)])


def sound_full():
    return Icon(sound_set().images + sound_png().images)


# ---------------------------------------------------------------- transformations
# Each takes a sound icon and returns the defective file's bytes.

def header_field(image, offset, fmt, value):
    struct.pack_into(fmt, image.data, offset, value)


def dib_parts(data):
    """(header, table, pixels, mask) of a 40-byte-header image of data."""
    size, width, height2, _, bits = struct.unpack_from("<IiiHH", data, 0)
    height = height2 // 2
    table = 4 * (1 << bits) if bits <= 8 else 0
    row = (width * bits + 31) // 32 * 4
    mask_row = (width + 31) // 32 * 4
    a = size + table
    b = a + row * height
    return data[:size], data[size:a], data[a:b], data[b:b + mask_row * height]


def entry_size(icon):
    icon.images[0].width = icon.images[0].height = 48
    return icon.pack()


def entry_255(icon):
    icon.images[-1].width = icon.images[-1].height = 255
    return icon.pack()


def entry_bits(bits):
    def change(icon):
        icon.images[-1].bits = bits
        return icon.pack()
    return change


def entry_planes(icon):
    icon.images[0].planes = 2
    return icon.pack()


def entry_colours(count):
    def change(icon):
        icon.images[0].colours = count
        return icon.pack()
    return change


def entry_bytes_past_end(icon):
    icon.images[-1].size = len(icon.images[-1].data) + 4096
    return icon.pack()


def entry_bytes_728(icon):
    icon.images[0].size = 728
    return icon.pack()


def entry_reserved(icon):
    icon.images[0].reserved = 255
    return icon.pack()


def offset_into_directory(icon):
    """The image said to begin at the directory's first entry; its
    bytes-in-resource reaches the file's end."""
    icon.images[0].offset = 6
    icon.images[0].size = len(icon.pack()) - 6
    return icon.pack()


def offset_past_end(icon):
    """The image said to begin past the file's end: no header is there."""
    icon.images[0].offset = len(icon.pack()) + 100
    return icon.pack()


def overlap(icon):
    """The 48 x 48 image moved back over the 32 x 32 image's AND mask: its
    first bytes are that mask's bytes too. Every header and extent holds."""
    middle = icon.images[1]
    mask = dib_parts(middle.data)[3]
    middle.size = len(middle.data)
    middle.data = middle.data[:len(middle.data) - len(mask)]
    return icon.pack()


def gap(icon):
    icon.images[1].gap = bytes(16)
    return icon.pack()


def trailing(icon):
    icon.trailing = bytes(32)
    return icon.pack()


def file_reserved(icon):
    icon.reserved = 1
    return icon.pack()


def file_type_cursor(icon):
    icon.type = 2
    return icon.pack()


def count_zero(icon):
    icon.images, icon.count = [], 0
    return icon.pack()


def cut_at(length):
    def cut(icon):
        return icon.pack()[:length]
    return cut


def v5_header(icon):
    """The 40-byte header extended to a BITMAPV5HEADER: no bit masks (BI_RGB),
    colour space sRGB, intent 4 (LCS_GM_IMAGES), no profile."""
    im = icon.images[0]
    header, table, pixels, mask = dib_parts(im.data)
    extra = struct.pack("<IIII", 0, 0, 0, 0) + b"BGRs" + bytes(36) + bytes(12) + struct.pack("<IIII", 4, 0, 0, 0)
    header = struct.pack("<I", 124) + header[4:] + extra
    im.data = bytearray(header + table + pixels + mask)
    return icon.pack()


def core_header(icon):
    """The header turned into a 12-byte BITMAPCOREHEADER, its colour table
    into 3-byte entries."""
    im = icon.images[0]
    header, table, pixels, mask = dib_parts(im.data)
    _, width, height2, planes, bits = struct.unpack_from("<IiiHH", header)
    core = struct.pack("<IHHHH", 12, width, height2, planes, bits)
    triples = b"".join(table[i:i + 3] for i in range(0, len(table), 4))
    im.data = bytearray(core + triples + pixels + mask)
    return icon.pack()


def bitfields(icon):
    """The 48 x 48 32-bit image as BI_BITFIELDS with its three masks."""
    im = icon.images[-1]
    header, _, pixels, mask = dib_parts(im.data)
    header = bytearray(header)
    struct.pack_into("<I", header, 16, 3)
    im.data = bytearray(header + struct.pack("<III", 0x00FF0000, 0x0000FF00, 0x000000FF) + pixels + mask)
    return icon.pack()


def rle8(icon):
    """The classic image as an 8-bit BI_RLE8 image: the same indices in runs,
    the table padded to 256 entries, the same mask."""
    im = icon.images[0]
    header, table, _, mask = dib_parts(im.data)
    coded = bytearray()
    for y in range(31, -1, -1):
        line = [classic_index(x, y) for x in range(32)]
        x = 0
        while x < 32:
            run = 1
            while x + run < 32 and line[x + run] == line[x]:
                run += 1
            coded += bytes((run, line[x]))
            x += run
        coded += b"\0\0"
    coded[-2:] = b"\0\1"
    header = bytearray(header)
    struct.pack_into("<HII", header, 14, 8, 1, len(coded))
    im.data = bytearray(header + table + bytes(4 * 240) + coded + mask)
    im.bits, im.colours = 8, 0
    return icon.pack()


def dib_planes(icon):
    header_field(icon.images[0], 12, "<H", 2)
    return icon.pack()


def dib_header_unknown(icon):
    header_field(icon.images[0], 0, "<I", 48)
    return icon.pack()


def longer_header(size):
    """The 40-byte header extended to `size` bytes with zeros, the table and
    pixels after it: a version 2 or 3 header (52, 56) or OS/2's (64)."""
    def change(icon):
        im = icon.images[0]
        header, table, pixels, mask = dib_parts(im.data)
        im.data = bytearray(struct.pack("<I", size) + header[4:] + bytes(size - 40) + table + pixels + mask)
        return icon.pack()
    return change


def top_down(icon):
    """The classic image's rows stored from the top, its height negative."""
    im = icon.images[0]
    header, table, pixels, mask = dib_parts(im.data)
    row, mask_row = len(pixels) // 32, len(mask) // 32
    flip = lambda data, size: b"".join(data[i * size:(i + 1) * size] for i in range(31, -1, -1))
    header = bytearray(header)
    struct.pack_into("<i", header, 8, -64)
    im.data = bytearray(header + table + flip(pixels, row) + flip(mask, mask_row))
    return icon.pack()


def high_colour(icon):
    """The 32 x 32 image re-coded as 16 bits a pixel (5 bits a channel)."""
    im = icon.images[1]
    header, _, pixels, mask = dib_parts(im.data)
    packed = bytearray()
    for i in range(0, len(pixels), 4):
        b, g, r = pixels[i:i + 3]
        packed += struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
    header = bytearray(header)
    struct.pack_into("<HI", header, 14, 16, 0)
    struct.pack_into("<I", header, 20, len(packed) + len(mask))
    im.data = bytearray(header + packed + mask)
    im.bits = 16
    return icon.pack()


def table_of(count):
    """Colours-used set to `count`, more than 4 bits index, and the table
    that long: every reader reads that many colours."""
    def change(icon):
        im = icon.images[0]
        header, table, pixels, mask = dib_parts(im.data)
        header = bytearray(header)
        struct.pack_into("<I", header, 32, count)
        im.data = bytearray(header + table + bytes(4 * (count - 16)) + pixels + mask)
        return icon.pack()
    return change


def smaller_image(icon):
    """A 16 x 16 image under an entry of 32 x 32."""
    icon.images = [icon.images[0]]
    icon.images[0].width = icon.images[0].height = 32
    return icon.pack()


def png_sized(side):
    def change(icon):
        icon.images = [png_image(side)]
        return icon.pack()
    return change


def png_grey_alpha(icon):
    """The 256 x 256 image re-coded as 8-bit grey and alpha, listed as 32 bits."""
    rows = [bytes(b for x in range(0, len(line), 4) for b in (line[x + 1], line[x + 3])) for line in rgba_rows(256)]
    icon.images[0] = png_image(256, png(256, 256, rows, colour_type=4))
    return icon.pack()


def png_palette_listed(icon):
    """The palette PNG listed with its own depth, 8 bits."""
    png_palette(icon)
    icon.images[0].bits = 8
    return icon.pack()


def png_no_iend_before_bitmap(icon):
    """The PNG without its IEND, a bitmap right after it."""
    icon.images = [png_image(256), bgra_image(32)]
    icon.images[0].data = icon.images[0].data[:-12]
    return icon.pack()


def equal_images_one_broken(broken_last):
    """Two 32 x 32 32-bit images, one of them with a bit count of 3."""
    def change(icon):
        good, bad = bgra_image(32), bgra_image(32)
        header_field(bad, 14, "<H", 3)
        icon.images = [good, bad] if broken_last else [bad, good]
        return icon.pack()
    return change


def png_ancillary_bad_crc(icon):
    """A tEXt chunk before IDAT whose CRC is wrong."""
    im = icon.images[-1]
    at = [c for c in chunks(im.data) if c[1] == b"IDAT"][0][0]
    text = bytearray(png_chunk(b"tEXt", b"Comment\0made here"))
    text[-1] ^= 0xFF
    im.data = bytearray(im.data[:at] + text + im.data[at:])
    return icon.pack()


def other_format(kind):
    """A picture of another format named as an icon: a 32 x 32 24-bit BMP
    file, or the made cases' own small GIF and JPEG."""
    def change(icon):
        if kind == "BMP":
            pixel = disc_rgba(32)
            header, _, pixels, _ = dib_parts(dib(32, 32, 32, pixel, lambda x, y: False))
            header = bytearray(header)
            struct.pack_into("<i", header, 8, 32)
            return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels
        from make_reader_cases import GIF, JPEG
        return GIF if kind == "GIF" else JPEG
    return change


def dib_width_zero(icon):
    header_field(icon.images[0], 4, "<i", 0)
    return icon.pack()


def dib_bits(icon):
    header_field(icon.images[0], 14, "<H", 3)
    return icon.pack()


def pixels_per_metre(icon):
    header_field(icon.images[0], 24, "<i", 2835)
    header_field(icon.images[0], 28, "<i", 2835)
    return icon.pack()


def important_colours(icon):
    header_field(icon.images[0], 36, "<I", 16)
    return icon.pack()


def colours_used(count):
    def change(icon):
        header_field(icon.images[0], 32, "<I", count)
        return icon.pack()
    return change


def table_cut_to(count):
    """Colours-used set to `count` and the table cut to that many entries."""
    def change(icon):
        im = icon.images[0]
        header, table, pixels, mask = dib_parts(im.data)
        header = bytearray(header)
        struct.pack_into("<I", header, 32, count)
        im.data = bytearray(header + table[:4 * count] + pixels + mask)
        return icon.pack()
    return change


def table_alpha(icon):
    im = icon.images[0]
    for i in range(16):
        im.data[40 + 4 * i + 3] = 255
    return icon.pack()


def drop_mask(index):
    def change(icon):
        im = icon.images[index]
        mask = dib_parts(im.data)[3]
        im.data = im.data[:len(im.data) - len(mask)]
        return icon.pack()
    return change


def alpha_zero(icon):
    im = icon.images[-1]
    header, _, pixels, mask = dib_parts(im.data)
    pixels = bytearray(pixels)
    pixels[3::4] = bytes(len(pixels) // 4)
    im.data = bytearray(header + pixels + mask)
    return icon.pack()


def header_height_single(icon):
    header_field(icon.images[0], 8, "<i", 32)
    return icon.pack()


def png_palette(icon):
    """The 256 x 256 image re-coded as an 8-bit palette PNG with tRNS: its
    colours quantised to a 6 x 6 x 6 cube, alpha to 0 or 255."""
    levels = lambda v: (v * 5 + 127) // 255
    palette = [(r * 51, g * 51, b * 51, 255) for r in range(6) for g in range(6) for b in range(6)] + [(0, 0, 0, 0)]
    rows = []
    for line in rgba_rows(256):
        row = bytearray()
        for x in range(0, len(line), 4):
            r, g, b, a = line[x:x + 4]
            row.append(216 if a < 128 else 36 * levels(r) + 6 * levels(g) + levels(b))
        rows.append(row)
    icon.images[0] = png_image(256, png(256, 256, rows, colour_type=3, palette=palette))
    return icon.pack()


def png_16bit(icon):
    """The 256 x 256 image re-coded as 16-bit RGBA (each byte doubled)."""
    rows = [bytes(b for v in line for b in (v, v)) for line in rgba_rows(256)]
    icon.images[0] = png_image(256, png(256, 256, rows, depth=16))
    return icon.pack()


def png_48(icon):
    """The 48 x 48 image coded as PNG instead of BMP."""
    icon.images[-1] = png_image(48)
    return icon.pack()


def chunks(stream):
    at, out = 8, []
    while at < len(stream):
        length = struct.unpack_from(">I", stream, at)[0]
        out.append((at, stream[at + 4:at + 8], length))
        at += 12 + length
    return out


def png_bad_crc(icon):
    im = icon.images[-1]
    at, _, length = [c for c in chunks(im.data) if c[1] == b"IDAT"][0]
    im.data[at + 8 + length] ^= 0xFF
    return icon.pack()


def png_no_iend(icon):
    im = icon.images[-1]
    im.data = im.data[:-12]
    return icon.pack()


def png_cut_in_idat(icon):
    """The stream cut in the middle of its IDAT chunk; the entry and the file
    end there."""
    im = icon.images[-1]
    at, _, length = [c for c in chunks(im.data) if c[1] == b"IDAT"][0]
    im.data = im.data[:at + 8 + length // 2]
    return icon.pack()


def crop_rows(icon):
    """The classic image's bottom 16 rows removed: 32 wide, 16 high."""
    im = icon.images[0]
    header, table, pixels, mask = dib_parts(im.data)
    header = bytearray(header)
    struct.pack_into("<i", header, 8, 32)
    struct.pack_into("<I", header, 20, 320)
    im.data = bytearray(header + table + pixels[16 * 16:] + mask[16 * 4:])
    im.height = 16
    return icon.pack()


def duplicate(icon):
    icon.images.append(icon.images[1].copy())
    return icon.pack()


def bare_png(icon):
    return bytes(icon.images[0].data)


def html_page(_):
    return (b"<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
            b"<body><h1>Not Found</h1><p>The requested URL /favicon.ico was not found on this server.</p>"
            b"</body></html>\n")


def drop_48(icon):
    icon.images = [im for im in icon.images if im.width != 48]
    return icon.pack()


# file, sound icon, transformation, codes
FIXTURES = [
    ("sound-classic.ico", sound_classic, Icon.pack, "sizes-missing"),
    ("sound-set.ico", sound_set, Icon.pack, "sizes-missing"),
    ("png-only.ico", sound_png, Icon.pack, "png-only sizes-missing"),
    ("sound-full.ico", sound_full, Icon.pack, ""),
    ("entry-size.ico", sound_classic, entry_size, "entry-size sizes-missing"),
    ("entry-255.ico", sound_full, entry_255, "entry-255"),
    ("entry-bits.ico", sound_set, entry_bits(24), "entry-bits sizes-missing"),
    ("entry-bits-2.ico", sound_set, entry_bits(0), "entry-bits sizes-missing"),
    ("entry-planes.ico", sound_classic, entry_planes, "entry-planes sizes-missing"),
    ("entry-colours.ico", sound_classic, entry_colours(8), "entry-colours sizes-missing"),
    ("entry-colours-2.ico", sound_classic, entry_colours(0), "entry-colours sizes-missing"),
    ("entry-bytes.ico", sound_png, entry_bytes_past_end, "entry-bytes png-only sizes-missing"),
    ("entry-bytes-2.ico", sound_classic, entry_bytes_728, "entry-bytes sizes-missing"),
    ("entry-reserved.ico", sound_classic, entry_reserved, "entry-reserved sizes-missing"),
    ("entry-offset.ico", sound_classic, offset_into_directory, "entry-offset"),
    ("image-overlap.ico", sound_set, overlap, "image-overlap sizes-missing"),
    ("gap-bytes.ico", sound_set, gap, "gap-bytes sizes-missing"),
    ("trailing-bytes.ico", sound_classic, trailing, "trailing-bytes sizes-missing"),
    ("file-reserved.ico", sound_classic, file_reserved, "file-reserved"),
    ("file-type.ico", sound_classic, file_type_cursor, "file-type"),
    ("file-count-zero.ico", sound_classic, count_zero, "file-count-zero"),
    ("file-cut.ico", sound_classic, cut_at(14), "file-cut"),
    ("image-cut.ico", sound_classic, cut_at(400), "image-cut"),
    ("image-missing.ico", sound_classic, offset_past_end, "image-missing"),
    ("dib-header-size.ico", sound_classic, v5_header, "dib-header-size sizes-missing"),
    ("dib-header-size-2.ico", sound_classic, core_header, "dib-header-size sizes-missing"),
    ("dib-compressed.ico", sound_set, bitfields, "dib-compressed sizes-missing"),
    ("dib-compressed-2.ico", sound_classic, rle8, "dib-compressed sizes-missing"),
    ("dib-planes.ico", sound_classic, dib_planes, "dib-planes sizes-missing"),
    ("dib-header-unknown.ico", sound_classic, dib_header_unknown, "dib-header-unknown sizes-missing"),
    ("dib-size.ico", sound_classic, dib_width_zero, "dib-size sizes-missing"),
    ("dib-bits.ico", sound_classic, dib_bits, "dib-bits sizes-missing"),
    ("dib-fields.ico", sound_classic, pixels_per_metre, "dib-fields sizes-missing"),
    ("dib-fields-2.ico", sound_classic, important_colours, "dib-fields sizes-missing"),
    ("dib-colours-used.ico", sound_classic, colours_used(32), "dib-colours-used table-alpha mask-missing sizes-missing"),
    ("dib-table-short.ico", sound_classic, table_cut_to(12), "dib-table-short sizes-missing"),
    ("pixel-index.ico", sound_classic, table_cut_to(8), "pixel-index dib-table-short sizes-missing"),
    ("table-alpha.ico", sound_classic, table_alpha, "table-alpha sizes-missing"),
    ("mask-missing.ico", sound_classic, drop_mask(0), "mask-missing sizes-missing"),
    ("mask-missing-2.ico", sound_set, drop_mask(2), "mask-missing sizes-missing"),
    ("alpha-zero.ico", sound_set, alpha_zero, "alpha-zero sizes-missing"),
    ("dib-height.ico", sound_classic, header_height_single, "dib-height sizes-missing"),
    ("png-format.ico", sound_png, png_palette, "png-format entry-bits png-only sizes-missing"),
    ("png-format-2.ico", sound_png, png_16bit, "png-format entry-bits png-only sizes-missing"),
    ("png-small.ico", sound_set, png_48, "png-small sizes-missing"),
    ("png-crc.ico", sound_png, png_bad_crc, "png-crc png-only sizes-missing"),
    ("png-no-iend.ico", sound_png, png_no_iend, "png-no-iend png-only sizes-missing"),
    ("png-cut.ico", sound_png, png_cut_in_idat, "png-cut png-only sizes-missing"),
    ("not-square.ico", sound_classic, crop_rows, "not-square sizes-missing"),
    ("duplicate-image.ico", sound_set, duplicate, "duplicate-image sizes-missing"),
    ("not-icon-png.ico", sound_png, bare_png, "not-icon-png"),
    ("not-icon.ico", sound_classic, html_page, "not-icon"),
    ("not-icon-bmp.ico", sound_classic, other_format("BMP"), "not-icon-bmp"),
    ("not-icon-gif.ico", sound_classic, other_format("GIF"), "not-icon-gif"),
    ("not-icon-jpeg.ico", sound_classic, other_format("JPEG"), "not-icon-jpeg"),
    ("dib-top-down.ico", sound_classic, top_down, "dib-top-down sizes-missing"),
    ("dib-bits-16.ico", sound_set, high_colour, "dib-bits-16 sizes-missing"),
    ("dib-header-size-3.ico", sound_classic, longer_header(52), "dib-header-size sizes-missing"),
    ("dib-header-size-4.ico", sound_classic, longer_header(64), "dib-header-size sizes-missing"),
    ("dib-colours-used-2.ico", sound_classic, table_of(32), "dib-colours-used sizes-missing"),
    ("entry-size-2.ico", sound_set, smaller_image, "entry-size sizes-missing"),
    ("entry-size-3.ico", sound_png, png_sized(512), "entry-size png-only sizes-missing"),
    ("entry-bits-3.ico", sound_png, png_grey_alpha, "entry-bits png-format png-only sizes-missing"),
    ("png-format-3.ico", sound_png, png_palette_listed, "png-format png-only sizes-missing"),
    ("png-no-iend-2.ico", sound_png, png_no_iend_before_bitmap, "png-no-iend sizes-missing"),
    ("png-crc-2.ico", sound_png, png_ancillary_bad_crc, "png-crc png-only sizes-missing"),
    ("duplicate-image-2.ico", sound_set, equal_images_one_broken(True), "dib-bits sizes-missing"),
    ("duplicate-image-3.ico", sound_set, equal_images_one_broken(False), "dib-bits sizes-missing"),
    ("sizes-missing.ico", sound_full, drop_48, "sizes-missing"),
]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_defect_fixtures.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ["file\tcodes"]
    for name, sound, transform, codes in FIXTURES:
        with open(os.path.join(out, name), "wb") as f:
            f.write(transform(sound()))
        lines.append(f"{name}\t{codes}")
    with open(os.path.join(out, "fixtures.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
