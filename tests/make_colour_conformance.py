#!/usr/bin/python3
"""Makes a folder of small icons that reach every colour rule of RENDER=ALL.

    make_colour_conformance.py DIRECTORY [GROUP...]

Each group is a subfolder of DIRECTORY: flat colours over a grid of the
colour cube, the page colours and each one step off; every alpha value over
flat and over mixed colours; long blends; noise; one-pixel strokes;
saturated and pale flat cells that drive the diffusion's error to its
bounds; a cell whose refinement changes a pixel in its last allowed pass.
The icons are 32-bit DIBs and PNGs in ICO files, of sizes drawn as they are
(32 x 32), enlarged (16 x 16, 24 x 24) and reduced (48 x 48, 64 x 64). The
same bytes every run: the noise comes from fixed seeds.
"""

import io
import os
import struct
import sys

import numpy as np
from PIL import Image

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
           (0, 255, 255), (255, 255, 255)]
OPAQUE = 255
CUBE_LEVELS = (0, 64, 128, 192, 255)


def dib(rgba):
    """A 32-bit DIB with its AND mask (set where alpha is 0), rows from the bottom."""
    h, w, _ = rgba.shape
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = rgba[::-1][:, :, [2, 1, 0, 3]].astype(np.uint8).tobytes()
    mask_row = (w + 31) // 32 * 4
    mask = bytearray()
    for line in rgba[::-1]:
        bits = np.packbits(line[:, 3] == 0)
        mask += bits.tobytes() + bytes(mask_row - len(bits))
    return header + pixels + bytes(mask)


def png(rgba):
    out = io.BytesIO()
    Image.fromarray(rgba.astype(np.uint8), "RGBA").save(out, "PNG")
    return out.getvalue()


def ico(rgba, coding):
    """One image in an icon file, coded as a DIB ("bmp") or a PNG."""
    h, w, _ = rgba.shape
    data = dib(rgba) if coding == "bmp" else png(rgba)
    entry = struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + data


def canvas(w, h=None, colour=(0, 0, 0), alpha=OPAQUE):
    image = np.zeros((h or w, w, 4), dtype=np.int32)
    image[:, :] = (*colour, alpha)
    return image


def tiles(colours, size):
    """Up to nine flat colours in a 3 x 3 grid of tiles, the rest clear."""
    image = canvas(size, alpha=0)
    bounds = [size * k // 3 for k in range(4)]
    for n, colour in enumerate(colours):
        ty, tx = divmod(n, 3)
        image[bounds[ty]:bounds[ty + 1], bounds[tx]:bounds[tx + 1]] = (*colour, OPAQUE)
    return image


# Sizes and codings taken in turn: drawn as it is, enlarged, reduced.
FORMS = ((32, "bmp"), (16, "png"), (48, "bmp"), (32, "png"), (64, "png"), (24, "bmp"), (64, "bmp"), (48, "png"))


def flat_group():
    off = []
    for colour in PALETTE:
        for step in (-1, 1):
            off.append(tuple(min(255, max(0, c + step)) for c in colour))
            for c in range(3):
                moved = list(colour)
                moved[c] = min(255, max(0, moved[c] + step))
                off.append(tuple(moved))
    cube = [(r, g, b) for r in CUBE_LEVELS for g in CUBE_LEVELS for b in CUBE_LEVELS]
    colours = list(dict.fromkeys(cube + PALETTE + off))
    icons = {}
    for n in range(0, len(colours), 9):
        size, coding = FORMS[n // 9 % len(FORMS)]
        icons[f"tiles{n // 9:02d}-{coding}{size}"] = ico(tiles(colours[n:n + 9], size), coding)
    # Whole cells of one page colour are drawn exactly.
    for i in (0, 7, 8, 12, 15):
        icons[f"page{i:02d}"] = ico(canvas(32, colour=PALETTE[i]), "bmp")
    return icons


def mixed_colours(size, seed):
    rng = np.random.RandomState(seed)
    return rng.randint(0, 256, (size, size, 3))


def alpha_group():
    icons = {}
    every = np.arange(256).reshape(16, 16)
    blocks = np.kron(every, np.ones((2, 2), dtype=np.int64))
    for n, colour in enumerate(((100, 150, 200), (255, 255, 255), (0, 0, 0), (255, 0, 0), (128, 128, 128))):
        image = canvas(32, colour=colour)
        image[:, :, 3] = blocks
        icons[f"alpha-flat{n}-{'bmp' if n % 2 == 0 else 'png'}32"] = ico(image, "bmp" if n % 2 == 0 else "png")
    # Every alpha on one pixel each, enlarged.
    image = canvas(16, colour=(40, 200, 90))
    image[:, :, 3] = every
    icons["alpha-flat-png16"] = ico(image, "png")
    # Every alpha four times over mixed colours, as it is and reduced.
    for size, coding, seed in ((32, "bmp", 1), (32, "png", 2), (64, "bmp", 3), (48, "png", 4), (48, "bmp", 5)):
        image = canvas(size)
        image[:, :, :3] = mixed_colours(size, seed)
        image[:, :, 3] = (np.arange(size * size).reshape(size, size) * 7) % 256
        icons[f"alpha-mixed-{coding}{size}-{seed}"] = ico(image, coding)
    # A soft-edged disc, reduced: cell pixels partly covered and partly clear.
    for size, coding in ((64, "png"), (48, "bmp")):
        yy, xx = np.mgrid[0:size, 0:size]
        r = np.hypot(xx - (size - 1) / 2, yy - (size - 1) / 2) / (size / 2)
        image = canvas(size, colour=(230, 120, 20))
        image[:, :, 3] = np.clip((1.0 - r) * 4 * 255, 0, 255).astype(np.int32)
        icons[f"alpha-disc-{coding}{size}"] = ico(image, coding)
    return icons


BLEND_PAIRS = (((0, 0, 0), (255, 255, 255)), ((255, 0, 0), (255, 255, 0)), ((0, 0, 128), (0, 255, 255)),
               ((128, 128, 128), (192, 192, 192)), ((0, 128, 0), (255, 0, 255)), ((30, 60, 90), (220, 180, 40)),
               ((200, 100, 50), (50, 100, 200)), ((10, 10, 10), (245, 245, 245)), ((255, 128, 0), (0, 128, 255)))
BLEND_FORMS = ((32, "bmp"), (48, "png"), (64, "bmp"))


def blend(a, b, size, direction):
    yy, xx = np.mgrid[0:size, 0:size]
    t = {"h": xx, "v": yy, "d": xx + yy}[direction]
    t = t / t.max()
    image = canvas(size)
    for c in range(3):
        image[:, :, c] = np.rint(a[c] + (b[c] - a[c]) * t).astype(np.int32)
    return image


def blends_group():
    icons = {}
    for n, (a, b) in enumerate(BLEND_PAIRS):
        for k, (size, coding) in enumerate(BLEND_FORMS):
            direction = "hvd"[(n + k) % 3]
            icons[f"blend{n}-{direction}-{coding}{size}"] = ico(blend(a, b, size, direction), coding)
    return icons


def noise_group():
    icons = {}
    for size, coding, seed in ((32, "bmp", 11), (48, "png", 12), (16, "bmp", 13)):
        image = canvas(size)
        image[:, :, :3] = mixed_colours(size, seed)
        icons[f"noise-{coding}{size}"] = ico(image, coding)
    rng = np.random.RandomState(14)
    image = canvas(32)
    image[:, :, :3] = rng.randint(0, 256, (32, 32, 3))
    image[:, :, 3] = rng.randint(0, 256, (32, 32))
    icons["noise-alpha-png32"] = ico(image, "png")
    # Faint noise about a colour between the page's: flat areas that must mix.
    for n, (colour, coding) in enumerate((((160, 160, 160), "bmp"), ((64, 100, 180), "png"), ((220, 60, 60), "bmp"))):
        rng = np.random.RandomState(20 + n)
        image = canvas(32, colour=colour)
        image[:, :, :3] += rng.randint(-1, 2, (32, 32, 3))
        icons[f"noise-faint{n}-{coding}32"] = ico(image, coding)
    return icons


def strokes(size, ground, ground_alpha, colours):
    """One-pixel lines across the image: a row, a column and both diagonals."""
    image = canvas(size, colour=ground, alpha=ground_alpha)
    line = np.arange(size)
    image[size // 3, :] = (*colours[0], OPAQUE)
    image[:, size // 2] = (*colours[1], OPAQUE)
    image[line, line] = (*colours[2], OPAQUE)
    image[line, size - 1 - line] = (*colours[3], OPAQUE)
    return image


def strokes_group():
    icons = {}
    inks = [((255, 255, 0), (200, 30, 30), (20, 20, 200), (250, 250, 250)),
            ((0, 0, 0), (128, 0, 0), (100, 100, 100), (0, 255, 128))]
    for n, (size, coding, ground, alpha) in enumerate(((32, "bmp", (0, 0, 0), 0), (32, "png", (180, 180, 170), 255),
                                                       (16, "png", (90, 140, 210), 255), (64, "bmp", (0, 0, 0), 0),
                                                       (48, "png", (240, 230, 200), 255), (24, "bmp", (0, 0, 0), 0))):
        icons[f"strokes{n}-{coding}{size}"] = ico(strokes(size, ground, alpha, inks[n % 2]), coding)
    return icons


# Flat cells whose diffused error grows past a whole colour range: pale and
# saturated colours between the page's, which the nearest colour never
# balances in every channel.
SATURATED = ((255, 255, 204), (255, 204, 255), (204, 255, 255), (238, 204, 255), (255, 0, 100), (100, 255, 0),
             (0, 100, 255), (255, 160, 0), (160, 0, 255))


def saturated_group():
    icons = {}
    for n, colour in enumerate(SATURATED):
        size, coding = FORMS[n % len(FORMS)]
        icons[f"saturated{n}-{coding}{size}"] = ico(canvas(size, colour=colour), coding)
    # Saturated blends between them.
    icons["saturated-blend-bmp32"] = ico(blend(SATURATED[0], SATURATED[4], 32, "d"), "bmp")
    icons["saturated-blend-png64"] = ico(blend(SATURATED[5], SATURATED[8], 64, "h"), "png")
    return icons


# Cells whose refinement still changes a pixel in its sixteenth pass, the
# last it may make (found by counting the passes of many diagonal blends and
# faintly noisy flats).
def passes_group():
    icons = {"passes-blend-bmp32": ico(blend((56, 61, 67), (160, 68, 238), 32, "d"), "bmp")}
    image = canvas(32, colour=(138, 65, 64))
    image[:, :, :3] += np.random.RandomState(36).randint(-3, 4, (32, 32, 3))
    icons["passes-noise-png32"] = ico(image, "png")
    return icons


GROUPS = {"flat": flat_group, "alpha": alpha_group, "blends": blends_group, "noise": noise_group,
          "strokes": strokes_group, "saturated": saturated_group, "passes": passes_group}


def main():
    directory = sys.argv[1]
    for group in sys.argv[2:] or list(GROUPS):
        os.makedirs(os.path.join(directory, group), exist_ok=True)
        for name, data in GROUPS[group]().items():
            with open(os.path.join(directory, group, name + ".ico"), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
