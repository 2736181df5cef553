#!/usr/bin/python3
"""Checks the cells of RENDER=ALL pages against a model of its rules.

    check_render_all.py VARDOMEL WORKDIR DIRECTORY...
    check_render_all.py --make-tool-icons DIRECTORY

The first form catalogues every .ico file under the directories, 56 to a
page, with and without RENDER=ALL, on a blue and on a white page, and checks
every cell; it prints "ok", or one line per cell that differs in any pixel. The second makes
icons with Pillow, icoutils' icotool and ImageMagick. The model chooses an
image from each file's own headers, has Pillow decode its colours (PNG, or the
DIB as a BMP file), takes transparency from the alpha bytes or the AND mask,
passes over an image with no alpha above 0, reduces by exact area averaging
or enlarges by a whole factor, draws every pixel with some alpha over the
page background, and dithers it or maps it to the nearest page colour. A file the model cannot
decode must show exactly what the classic drawing shows.
"""

import io
import math
import os
import shutil
import struct
import subprocess
import sys
from fractions import Fraction

import numpy as np
from PIL import Image

import page_geometry as g

CELL = g.CELL
PNG = b"\x89PNG\r\n\x1a\n"
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
           (0, 255, 255), (255, 255, 255)]


def offered(data, offset):
    """(offset, coding, width, height, depth) of an admitted image, or None."""
    d = data[offset:]
    if d[:8] == PNG:
        if len(d) < 24 or d[12:16] != b"IHDR":
            return None
        w, h = struct.unpack(">II", d[16:24])
        return (offset, "png", w, h, 32) if 1 <= w <= 1024 and 1 <= h <= 1024 else None
    if len(d) < 40:
        return None
    size, w, h2, _, bits, comp = struct.unpack("<IiiHHI", d[:20])
    used = struct.unpack("<I", d[32:36])[0]
    h = int(h2 / 2)
    if size not in (40, 108, 124) or not (1 <= w <= 1024 and 1 <= h <= 1024) or comp != 0:
        return None
    if bits not in (1, 4, 8, 24, 32):
        return None
    table = (used or 2 ** bits) if bits <= 8 else used
    pixels_at = size + 4 * table
    mask_at = pixels_at + (w * bits + 31) // 32 * 4 * h
    end = mask_at + (w + 31) // 32 * 4 * h
    if (mask_at if bits == 32 else end) > len(d):
        return None
    return (offset, "dib", w, h, bits)


def images(data):
    if data[:8] == PNG:
        image = offered(data, 0)
        return [image] if image else []
    if len(data) < 6 or struct.unpack("<HHH", data[:6])[:2] != (0, 1):
        return []
    count = struct.unpack("<H", data[4:6])[0]
    if 6 + 16 * count > len(data):
        return []
    found = []
    for i in range(count):
        offset = struct.unpack("<I", data[6 + 16 * i + 12:6 + 16 * i + 16])[0]
        if offset < len(data):
            image = offered(data, offset)
            if image:
                found.append(image)
    return found


def choose(found):
    exact = [i for i in found if i[2] == CELL and i[3] == CELL]
    if exact:
        best = max(i[4] for i in exact)
        return next(i for i in exact if i[4] == best)
    big = [i for i in found if i[2] >= CELL and i[3] >= CELL]
    if big:
        least = min(i[2] * i[3] for i in big)
        return next(i for i in big if i[2] * i[3] == least)
    if found:
        most = max(i[2] * i[3] for i in found)
        return next(i for i in found if i[2] * i[3] == most)
    return None


def has_content(rows):
    return any(p[3] > 0 for line in rows for p in line)


def choose_and_decode(data):
    """(image, rows) of the image drawn: the rule's choice, passing over a
    wholly clear image for the rule's choice among the rest; None when
    nothing is admitted or the chosen image fails to decode."""
    found = images(data) if len(data) <= 16 * 1024 * 1024 else []
    while True:
        image = choose(found)
        if image is None:
            return None
        rows = decode(data, image)
        if rows is None:
            return None
        if has_content(rows):
            return image, rows
        found = [i for i in found if i is not image]


def decode(data, image):
    """Rows of (r, g, b, a) from the top, or None."""
    offset, coding, w, h, bits = image
    d = data[offset:]
    if coding == "png":
        try:
            im = Image.open(io.BytesIO(d))
            im.load()
            im = im.convert("RGBA")
        except Exception:
            return None
        return [[im.getpixel((x, y)) for x in range(w)] for y in range(h)]
    size = struct.unpack("<I", d[:4])[0]
    used = struct.unpack("<I", d[32:36])[0]
    table = (used or 2 ** bits) if bits <= 8 else used
    pixels_at = size + 4 * table
    row = (w * bits + 31) // 32 * 4
    mask_at = pixels_at + row * h
    mask_row = (w + 31) // 32 * 4
    # The DIB as a BMP file of the image's own height, for Pillow.
    header = bytearray(d[:40])
    header[0:4] = struct.pack("<I", 40)
    header[8:12] = struct.pack("<i", h)
    body = bytes(header) + d[size:mask_at]
    bmp = b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 14 + 40 + 4 * table) + body
    im = Image.open(io.BytesIO(bmp)).convert("RGB")
    rows = [[im.getpixel((x, y)) + (255,) for x in range(w)] for y in range(h)]
    alpha_zero = True
    if bits == 32:
        for y in range(h):
            line = d[pixels_at + row * (h - 1 - y):]
            for x in range(w):
                rows[y][x] = rows[y][x][:3] + (line[4 * x + 3],)
                alpha_zero = alpha_zero and line[4 * x + 3] == 0
    if bits != 32 or alpha_zero:
        there = mask_at + mask_row * h <= len(d)
        for y in range(h):
            line = d[mask_at + mask_row * (h - 1 - y):]
            for x in range(w):
                clear = there and (line[x // 8] >> (7 - x % 8)) & 1
                rows[y][x] = rows[y][x][:3] + (0 if clear else 255,)
    return rows


def nearest(colour):
    return min(range(16), key=lambda i: (sum((c - p) ** 2 for c, p in zip(colour, PALETTE[i])), i))


def cell_sums(rows):
    """Per cell pixel the alpha-weighted colour sums, their alpha sum and the
    area covered, exact, or None where nothing with alpha above 0 covers it."""
    h, w = len(rows), len(rows[0])
    cell = [[None] * CELL for _ in range(CELL)]
    if w <= CELL and h <= CELL:
        f = min(CELL // w, CELL // h)
        left, top = (CELL - f * w) // 2, (CELL - f * h) // 2
        for y in range(f * h):
            for x in range(f * w):
                r, g, b, a = rows[y // f][x // f]
                if a > 0:
                    cell[top + y][left + x] = (a * r, a * g, a * b, a, 1)
        return cell
    scale = Fraction(CELL, max(w, h))
    left, top = (CELL - w * scale) / 2, (CELL - h * scale) / 2
    for cy in range(CELL):
        for cx in range(CELL):
            covered = alpha = 0
            rgb = [0, 0, 0]
            ys = range(max(0, int((cy - top) / scale)), min(h, int((cy + 1 - top) / scale) + 1))
            xs = range(max(0, int((cx - left) / scale)), min(w, int((cx + 1 - left) / scale) + 1))
            for iy in ys:
                oy = min(cy + 1, top + (iy + 1) * scale) - max(cy, top + iy * scale)
                if oy <= 0:
                    continue
                for ix in xs:
                    ox = min(cx + 1, left + (ix + 1) * scale) - max(cx, left + ix * scale)
                    if ox <= 0:
                        continue
                    r, g, b, a = rows[iy][ix]
                    covered += ox * oy
                    alpha += ox * oy * a
                    rgb = [s + ox * oy * a * c for s, c in zip(rgb, (r, g, b))]
            if covered > 0 and alpha > 0:
                cell[cy][cx] = (*rgb, alpha, covered)
    return cell


def over(p, background):
    """A pixel's colour over the background in 8 bits: the composite
    (S + (255 n - A) b) / (255 n) rounded half up."""
    *sums, alpha, covered = p
    whole = 255 * covered
    return tuple(math.floor(Fraction(s + (whole - alpha) * b, whole) + Fraction(1, 2))
                 for s, b in zip(sums, PALETTE[background]))


def cell_of(rows, background):
    """The cell of DITHER=NO: a fully opaque pixel the nearest colour to its
    mean, a partly clear one the nearest to its colour over the background."""
    def colour(p):
        if p is None:
            return background
        if p[3] == 255 * p[4]:
            return nearest(tuple(float(Fraction(s) / p[3]) for s in p[:3]))
        return nearest(over(p, background))
    return [[colour(p) for p in line] for line in cell_sums(rows)]


def true_colour(rows, background):
    """The cell in true colour: each pixel with some alpha its colour over the
    background in 8 bits; None where no alpha covers it."""
    return [[None if p is None else over(p, background) for p in line] for line in cell_sums(rows)]


def diffuse(colours, background):
    """Serpentine Floyd-Steinberg in sixteenths of a step, as the rule says."""
    carried = [[[0, 0, 0] for _ in range(CELL)] for _ in range(CELL + 1)]
    cell = [[background] * CELL for _ in range(CELL)]

    def give(x, y, amounts):
        if 0 <= x < CELL and y < CELL and colours[y][x] is not None:
            carried[y][x] = [c + a for c, a in zip(carried[y][x], amounts)]

    for y in range(CELL):
        ahead = 1 if y % 2 == 0 else -1
        for x in (range(CELL) if ahead > 0 else range(CELL - 1, -1, -1)):
            if colours[y][x] is None:
                continue
            v = [16 * c + e for c, e in zip(colours[y][x], carried[y][x])]
            i = nearest(tuple(min(255, max(0, (c + 8) // 16)) for c in v))
            cell[y][x] = i
            e = [max(-4080, min(4080, c - 16 * p)) for c, p in zip(v, PALETTE[i])]
            trunc = [[int(k * c / 16) for c in e] for k in (7, 3, 1)]
            give(x + ahead, y, trunc[0])
            give(x - ahead, y + 1, trunc[1])
            give(x + ahead, y + 1, trunc[2])
            give(x, y + 1, [c - a - b - d for c, a, b, d in zip(e, *trunc)])
    return cell


# The refinement's two eyes: (kernel in 64ths for distances 0, 1, 2, ...,
# linear light or not, weight of its squared blurred error in the cost).
EYES = (([64, 23], True, 1), ([64, 9], False, 600))
# Each lone pixel of a flat area (none of its four neighbours of its colour) costs this much.
LONE_COST = 2 ** 48
FLAT_SPREAD = 2


def linear_light(level):
    """An 8-bit sRGB level in linear light on a scale of 4,095, rounded."""
    v = level / 255
    return round(4095 * (v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4))


LIGHT = np.array([linear_light(v) for v in range(256)], dtype=np.int64)


def blur_weights(kernel):
    """M[r][q]: the weight of column (or row) q on blurred output r, edges replicated."""
    reach = len(kernel) - 1
    m = np.zeros((CELL, CELL), dtype=np.int64)
    for r in range(CELL):
        for t in range(r - reach, r + reach + 1):
            m[r][min(CELL - 1, max(0, t))] += kernel[abs(r - t)]
    return m


def seen(values, linear):
    values = np.asarray(values, dtype=np.int64)
    return LIGHT[values] if linear else values


def blurred_error(colours, cell, m, linear):
    """E per channel: the blur of the drawn cell minus the true colours, as one eye sees them."""
    e = np.zeros((CELL, CELL, 3), dtype=np.int64)
    for y in range(CELL):
        for x in range(CELL):
            if colours[y][x] is not None:
                e[y, x] = seen(PALETTE[cell[y][x]], linear) - seen(colours[y][x], linear)
    return np.stack([m @ e[:, :, c] @ m.T for c in range(3)], axis=2)


def flat_pixels(colours):
    flat = [[False] * CELL for _ in range(CELL)]
    for y in range(1, CELL - 1):
        for x in range(1, CELL - 1):
            block = [colours[y + dy][x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
            flat[y][x] = all(b is not None for b in block) and all(
                max(b[c] for b in block) - min(b[c] for b in block) <= FLAT_SPREAD for c in range(3))
    return flat


def salt_near(flat, cell, px, py):
    """The lone flat pixels among (px, py) and its four neighbours: those
    whose colour none of their four neighbours has."""
    count = 0
    for x, y in ((px, py), (px, py - 1), (px, py + 1), (px - 1, py), (px + 1, py)):
        if 0 <= x < CELL and 0 <= y < CELL and flat[y][x]:
            count += cell[y][x] not in (cell[y - 1][x], cell[y + 1][x], cell[y][x - 1], cell[y][x + 1])
    return count


def refine(colours, cell, passes=16):
    """The direct binary search on the cost, the eyes' blurred errors E kept
    in full; returns the passes made."""
    eyes = [(blur_weights(k), linear, weight, len(k) - 1) for k, linear, weight in EYES]
    errors = [blurred_error(colours, cell, m, linear) for m, linear, _, _ in eyes]
    palettes = [seen(PALETTE, linear) for _, linear, _, _ in eyes]
    flat = flat_pixels(colours)
    made = 0
    while made < passes:
        made += 1
        changed = False
        for py in range(CELL):
            for px in range(CELL):
                if colours[py][px] is None:
                    continue
                j = cell[py][px]
                delta = np.zeros(16, dtype=np.int64)
                steps = []
                for (m, _, weight, reach), E, palette in zip(eyes, errors, palettes):
                    ys, xs = slice(max(0, py - reach), py + reach + 1), slice(max(0, px - reach), px + reach + 1)
                    h = np.outer(m[ys, py], m[xs, px])
                    c = np.einsum("ij,ijc->c", h, E[ys, xs])
                    d = palette - palette[j]
                    delta += weight * (2 * (d @ c) + (d * d).sum(axis=1) * int((h * h).sum()))
                    steps.append((ys, xs, h, d))
                if any(flat[y][x] for x, y in ((px, py), (px, py - 1), (px, py + 1), (px - 1, py), (px + 1, py))
                       if 0 <= x < CELL and 0 <= y < CELL):
                    before = salt_near(flat, cell, px, py)
                    for i in range(16):
                        cell[py][px] = i
                        delta[i] += LONE_COST * (salt_near(flat, cell, px, py) - before)
                    cell[py][px] = j
                delta[j] = np.iinfo(np.int64).max
                i = int(np.argmin(delta))  # the first of equals: the lower index
                if delta[i] < 0:
                    cell[py][px] = i
                    for E, (ys, xs, h, d) in zip(errors, steps):
                        E[ys, xs] += h[:, :, None] * d[i]
                    changed = True
        if not changed:
            break
    return made


def dithered_cell(rows, background):
    colours = true_colour(rows, background)
    cell = diffuse(colours, background)
    refine(colours, cell)
    return cell


def page_cell(page, n):
    """The 32 x 32 indices of cell n (0 to 55) of a page file's pixels."""
    return [[v for byte in line for v in (byte >> 4, byte & 15)] for line in g.icon_lines(page, n)]


def check_page(pages, background, paths):
    """The failures of one page's cells, for the icons in cell order: the
    dithered page against the model's dithering, the DITHER=NO page against
    nearest colours; an icon the model cannot decode as the classic drawing."""
    failures = []
    for n, path in enumerate(paths):
        data = open(path, "rb").read()
        drawn = choose_and_decode(data)
        image, rows = drawn if drawn else (None, None)
        if rows is None:
            for mode in ("dithered", "nearest"):
                if page_cell(pages[mode], n) != page_cell(pages["classic"], n):
                    failures.append(f"{path}: not decodable, but not drawn as the classic drawing ({mode})")
            continue
        for mode, model in (("nearest", cell_of), ("dithered", dithered_cell)):
            got, want = page_cell(pages[mode], n), model(rows, background)
            differing = sum(1 for y in range(CELL) for x in range(CELL) if got[y][x] != want[y][x])
            if differing:
                failures.append(f"{path}: {differing} pixels differ from the {mode} model "
                                f"({image[1]} {image[2]}x{image[3]} {image[4]} bits)")
    return failures


RUNS = {"dithered": ["RENDER=ALL"], "nearest": ["RENDER=ALL", "DITHER=NO"], "classic": []}


# The pages checked, with their background's palette index: soft edges are
# drawn over it.
PAGES = (("BLUE", 12), ("WHITE", 15))


def catalogue(vardomel, work, directories, colour, background):
    files = sorted(os.path.join(root, name) for d in directories for root, _, names in os.walk(d)
                   for name in names if name.lower().endswith(".ico"))
    failures = []
    for start in range(0, len(files), 56):
        batch = files[start:start + 56]
        run = os.path.join(work, f"page{start // 56}")
        os.makedirs(os.path.join(run, "icons"))
        for i, path in enumerate(batch):
            shutil.copy(path, os.path.join(run, "icons", f"i{i:02d}.ico"))
        pages = {}
        for mode, extra in RUNS.items():
            subprocess.run([vardomel, "PATH=icons/", f"COLOR={colour}"] + extra, cwd=run, check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            pages[mode] = open(os.path.join(run, "VARDOM01.BMP"), "rb").read()
        failures += check_page(pages, background, batch)
    return files, failures


def picture(n, colours=None):
    """A disc with a stem and a square, on transparency, n pixels square."""
    from PIL import ImageDraw
    im = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.ellipse([n * 0.1, n * 0.1, n * 0.9, n * 0.9], fill=(200, 30, 30, 255))
    d.rectangle([n * 0.4, n * 0.05, n * 0.6, n * 0.5], fill=(20, 140, 40, 255))
    d.rectangle([n * 0.2, n * 0.6, n * 0.35, n * 0.75], fill=(40, 40, 230, 160))
    d.line([0, n - 1, n - 1, 0], fill=(250, 250, 90, 255), width=max(1, n // 16))
    # Soft edges: a faint band and a nearly clear corner, below half alpha.
    d.rectangle([n * 0.7, n * 0.55, n * 0.95, n * 0.7], fill=(250, 160, 200, 60))
    d.rectangle([0, 0, n * 0.15, n * 0.15], fill=(255, 255, 255, 1))
    return im


def make_tool_icons(directory):
    os.makedirs(directory, exist_ok=True)
    sized = {}
    for n in (16, 24, 32, 48, 64, 256):
        sized[n] = os.path.join(directory, f"pic{n}.png")
        picture(n).save(sized[n])
    picture(48).save(os.path.join(directory, "pillow-multi.ico"), sizes=[(16, 16), (32, 32), (48, 48)])
    picture(48).save(os.path.join(directory, "pillow-48.ico"), sizes=[(48, 48)])
    picture(256).save(os.path.join(directory, "pillow-256.ico"), sizes=[(256, 256)])
    picture(64).save(os.path.join(directory, "pillow-bmp.ico"), sizes=[(16, 16), (32, 32), (64, 64)],
                     bitmap_format="bmp")
    picture(24).save(os.path.join(directory, "pillow-24.ico"), sizes=[(24, 24)], bitmap_format="bmp")
    picture(48).resize((48, 30)).save(os.path.join(directory, "pillow-wide.ico"), sizes=[(48, 30)])
    for bits in (1, 4, 8, 24, 32):
        # icotool takes palettes as they come: a picture of few colours for the small depths.
        source = sized[32]
        if bits <= 8:
            source = os.path.join(directory, f"pic32-{bits}.png")
            picture(32).convert("RGB").quantize(2 ** min(bits, 8)).convert("RGBA").save(source)
        subprocess.run(["icotool", "-c", "-b", str(bits), "-o", os.path.join(directory, f"icotool-{bits}.ico"),
                        source], check=True, stderr=subprocess.DEVNULL)
    subprocess.run(["icotool", "-c", "-o", os.path.join(directory, "icotool-sizes.ico"), sized[16], sized[32],
                    sized[48]], check=True)
    subprocess.run(["icotool", "-c", "-r", sized[256], "-o", os.path.join(directory, "icotool-raw.ico")],
                   check=True)
    # A wholly clear 32 x 32 image first: the 16 x 16 one is drawn.
    clear = os.path.join(directory, "clear32.png")
    Image.new("RGBA", (32, 32), (0, 0, 0, 0)).save(clear)
    subprocess.run(["icotool", "-c", "-o", os.path.join(directory, "icotool-clear-first.ico"), clear, sized[16]],
                   check=True)
    os.remove(clear)
    subprocess.run(["convert", sized[64], sized[48], sized[16], os.path.join(directory, "magick.ico")], check=True)
    subprocess.run(["convert", sized[32], "-colors", "16", os.path.join(directory, "magick-16.ico")], check=True)
    for png in list(sized.values()) + [os.path.join(directory, f"pic32-{b}.png") for b in (1, 4, 8)]:
        os.remove(png)


def main():
    if sys.argv[1] == "--make-tool-icons":
        make_tool_icons(sys.argv[2])
        return
    failures = []
    for colour, background in PAGES:
        files, found = catalogue(sys.argv[1], os.path.join(sys.argv[2], colour), sys.argv[3:], colour, background)
        failures += [f"{colour} page: {line}" for line in found]
    if not files:
        print("no icons")
        sys.exit(1)
    for line in failures:
        print(line)
    print("ok" if not failures else f"{len(failures)} of {len(files)} cells differ")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
