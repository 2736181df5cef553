#!/usr/bin/python3
"""How near RENDER=ALL's cells come to the icons' own colours, as a person
sees them, beside nearest colours (DITHER=NO), ImageMagick's remap and
Pillow's Floyd-Steinberg, on a blue and on a white page.

    colour_error.py VARDOMEL WORKDIR DIRECTORY... [--convert /usr/bin/convert] [--list]
                    [--picture OUT.png --show PATH_END,PATH_END,...]

For every .ico file under the directories that RENDER=ALL decodes, and for
each page, the reduced true-colour cell (tests/check_render_all.py's model of
the image choice, decoding and area-averaging reduction, every pixel with some
alpha over the page background in 8 bits, the others the background) is set
against:

  dithered   the cell vardomel draws with RENDER=ALL
  nearest    the cell vardomel draws with RENDER=ALL DITHER=NO
  magick     convert cell.png -dither FloydSteinberg -remap vga16.png out.png
  pillow     Image.quantize(palette=the 16 page colours, dither=FLOYDSTEINBERG)

Four measures of a drawn cell against the true-colour one:

  (a) linear  both blurred by a Gaussian of sigma 1 pixel in linear light
              (sRGB decoded, blurred, encoded again), converted to CIELAB,
              the mean CIEDE2000 over the 1,024 pixels; lower is better
  (b) sharp   the same with a Gaussian of sigma 0.5 in sRGB; lower is better
  (c) ssim    SSIM of CIELAB L* (scikit-image, data range 100); higher is better
  (d) salt    isolated pixels per 1,000 in flat areas: a pixel whose four
              neighbours share one palette index other than its own, where
              the true-colour cell varies by at most 2 in each channel over
              its 3 x 3 neighbourhood, counted over the pixels whose 3 x 3
              neighbourhood lies in the cell and is all drawn (clear areas
              are the page for every method); lower is better

The blurs are scipy.ndimage.gaussian_filter with mode 'nearest'. Prints, per
page and for both, the mean of each measure for each method (the salt over
the icons with any flat pixel), how often dithered is better than magick by
(a) among icons whose cells differ, and how many icons hold only page
colours and whether they are drawn exactly. With --picture, the icons whose
paths end as --show names them, on the white page, in rows at 4 x and again
at 1 x: true colour, nearest, magick, pillow, dithered. Needs python3-numpy,
python3-scipy, python3-skimage, python3-pil and imagemagick.
"""
import argparse
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image
from scipy.ndimage import gaussian_filter
from skimage.color import deltaE_ciede2000, rgb2lab
from skimage.metrics import structural_similarity

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import check_render_all as model  # noqa: E402

PAGES = (("BLUE", 12), ("WHITE", 15))
PAGE_CELLS = 56
METHODS = ("dithered", "nearest", "magick", "pillow")
MEASURES = ("linear", "sharp", "ssim", "salt")
FLAT = 2  # the most a flat area's true colours vary in a channel


def to_linear(srgb):
    c = srgb / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(linear):
    c = np.clip(linear, 0, 1)
    return np.where(c <= 0.0031308, 12.92 * c, 1.055 * c ** (1 / 2.4) - 0.055)


def blurred(rgb, sigma):
    return np.stack([gaussian_filter(rgb[:, :, c], sigma=sigma, mode="nearest") for c in range(3)], axis=2)


def linear_measure(true_cell, drawn):
    def seen(rgb):
        return rgb2lab(to_srgb(blurred(to_linear(rgb.astype(np.float64)), 1.0)))
    return float(np.mean(deltaE_ciede2000(seen(true_cell), seen(drawn))))


def sharp_measure(true_cell, drawn):
    def seen(rgb):
        return rgb2lab(np.clip(blurred(rgb.astype(np.float64), 0.5) / 255.0, 0, 1))
    return float(np.mean(deltaE_ciede2000(seen(true_cell), seen(drawn))))


def ssim_measure(true_cell, drawn):
    lightness = [rgb2lab(c.astype(np.float64) / 255.0)[:, :, 0] for c in (true_cell, drawn)]
    return float(structural_similarity(lightness[0], lightness[1], data_range=100.0))


def salt_measure(true_cell, indices, drawn_mask):
    """(isolated pixels in flat areas, flat pixels)."""
    t = true_cell.astype(np.int32)
    isolated = flat = 0
    for y in range(1, model.CELL - 1):
        for x in range(1, model.CELL - 1):
            if not drawn_mask[y - 1:y + 2, x - 1:x + 2].all():
                continue
            block = t[y - 1:y + 2, x - 1:x + 2].reshape(9, 3)
            if (block.max(axis=0) - block.min(axis=0)).max() > FLAT:
                continue
            flat += 1
            around = {indices[y - 1][x], indices[y + 1][x], indices[y][x - 1], indices[y][x + 1]}
            isolated += len(around) == 1 and indices[y][x] not in around
    return isolated, flat


def colours_of(cell):
    return np.array([[model.PALETTE[i] for i in line] for line in cell], dtype=np.uint8)


PALETTE_INDEX = {colour: i for i, colour in enumerate(model.PALETTE)}


def indices_of(rgb):
    return [[PALETTE_INDEX[tuple(int(v) for v in p)] for p in line] for line in rgb]


def drawn_cells(vardomel, work, batch, extra):
    """The cells vardomel draws for the files in `batch`, in order."""
    run = os.path.join(work, "run")
    shutil.rmtree(run, ignore_errors=True)
    os.makedirs(os.path.join(run, "icons"))
    for i, path in enumerate(batch):
        shutil.copy(path, os.path.join(run, "icons", f"i{i:02d}.ico"))
    subprocess.run([vardomel, "PATH=icons/"] + extra, cwd=run, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    page = open(os.path.join(run, "VARDOM01.BMP"), "rb").read()
    return [model.page_cell(page, n) for n in range(len(batch))]


def magick_cell(convert, work, true_cell):
    cell_png, palette_png, out_png = (os.path.join(work, n) for n in ("cell.png", "vga16.png", "out.png"))
    if not os.path.exists(palette_png):
        Image.fromarray(np.array([model.PALETTE], dtype=np.uint8)).save(palette_png)
    Image.fromarray(true_cell).save(cell_png)
    subprocess.run([convert, cell_png, "-dither", "FloydSteinberg", "-remap", palette_png, out_png], check=True)
    return np.array(Image.open(out_png).convert("RGB"), dtype=np.uint8)


def pillow_cell(true_cell):
    palette = Image.new("P", (1, 1))
    flat = [v for colour in model.PALETTE for v in colour]
    palette.putpalette(flat + flat[:3] * (256 - len(model.PALETTE)))  # the rest repeat black
    out = Image.fromarray(true_cell).quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)
    return np.array(out.convert("RGB"), dtype=np.uint8)


ENLARGED = 4
GAP = 8
ROWS = ("true", "nearest", "magick", "pillow", "dithered")


def picture(out, columns):
    """Rows at 4 x, then the same rows at 1 x: true colour, nearest, magick,
    pillow, dithered; one column per icon."""
    big, small = ENLARGED * model.CELL, model.CELL
    width = len(columns) * (big + GAP) + GAP
    height = len(ROWS) * (big + GAP) + GAP + len(ROWS) * (small + GAP) + GAP
    sheet = Image.new("RGB", (width, height), (192, 192, 192))
    for n, cells in enumerate(columns):
        for row, cell in enumerate(cells):
            image = Image.fromarray(cell)
            left = GAP + n * (big + GAP)
            sheet.paste(image.resize((big, big), Image.NEAREST), (left, GAP + row * (big + GAP)))
            top = len(ROWS) * (big + GAP) + GAP + row * (small + GAP)
            sheet.paste(image, (left + (big - small) // 2, top))
    sheet.save(out)


def true_cells(files, background):
    """(path, true-colour cell, drawn mask, whether in page colours only) of
    every icon RENDER=ALL decodes."""
    icons = []
    for path in files:
        data = open(path, "rb").read()
        drawn = model.choose_and_decode(data)
        if drawn is None:
            continue  # drawn as the classic drawing
        colours = model.true_colour(drawn[1], background)
        page = model.PALETTE[background]
        cell = np.array([[page if c is None else c for c in line] for line in colours], dtype=np.uint8)
        mask = np.array([[c is not None for c in line] for line in colours])
        in_page_colours = all(c is None or c in model.PALETTE for line in colours for c in line)
        icons.append((path, cell, mask, in_page_colours))
    return icons


def measure_page(args, vardomel, files, colour, background, shown, show):
    icons = true_cells(files, background)
    scores = {m: {k: [] for k in MEASURES} for m in METHODS}
    tally = {"icons": len(icons), "differ": 0, "better": 0, "page_coloured": 0, "exact": 0}
    for start in range(0, len(icons), PAGE_CELLS):
        batch = icons[start:start + PAGE_CELLS]
        paths = [i[0] for i in batch]
        page = [f"COLOR={colour}"]
        dithered = drawn_cells(vardomel, args.work, paths, page + ["RENDER=ALL"])
        nearest = drawn_cells(vardomel, args.work, paths, page + ["RENDER=ALL", "DITHER=NO"])
        for (path, cell, mask, in_page_colours), d, n in zip(batch, dithered, nearest):
            drawn = {"dithered": colours_of(d), "nearest": colours_of(n),
                     "magick": magick_cell(args.convert, args.work, cell), "pillow": pillow_cell(cell)}
            got = {}
            for method, rgb in drawn.items():
                isolated, flat = salt_measure(cell, indices_of(rgb), mask)
                got[method] = {"linear": linear_measure(cell, rgb), "sharp": sharp_measure(cell, rgb),
                               "ssim": ssim_measure(cell, rgb), "salt": 1000.0 * isolated / flat if flat else None}
                for k, v in got[method].items():
                    if v is not None:
                        scores[method][k].append(v)
            if not np.array_equal(drawn["dithered"], drawn["magick"]):
                tally["differ"] += 1
                tally["better"] += got["dithered"]["linear"] < got["magick"]["linear"]
            if in_page_colours:
                tally["page_coloured"] += 1
                tally["exact"] += np.array_equal(drawn["dithered"], cell)
            if colour == "WHITE":
                for name in show:
                    if path.endswith(name) and name not in shown:
                        shown[name] = [cell, drawn["nearest"], drawn["magick"], drawn["pillow"], drawn["dithered"]]
            if args.list:
                print("%-5s %-66s " % (colour, path) + " ".join(
                    "%s %s" % (m, "/".join("-" if got[m][k] is None else "%.3f" % got[m][k] for k in MEASURES))
                    for m in METHODS))
    return scores, tally


def report(title, scores, tally):
    print("%s: %d icons" % (title, tally["icons"]))
    print("  %-9s %8s %8s %8s %8s" % ("", "(a)", "(b)", "(c)", "(d)"))
    for method in METHODS:
        print("  %-9s " % method + " ".join("%8.3f" % float(np.mean(scores[method][k])) for k in MEASURES))
    print("  dithered better than magick by (a) on %d of %d icons whose cells differ (%.1f %%)" %
          (tally["better"], tally["differ"], 100.0 * tally["better"] / max(1, tally["differ"])))
    print("  icons in page colours only: %d, drawn exactly: %d" % (tally["page_coloured"], tally["exact"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vardomel")
    parser.add_argument("work")
    parser.add_argument("directories", nargs="+")
    parser.add_argument("--convert", default="/usr/bin/convert")
    parser.add_argument("--list", action="store_true", help="one line per icon and page")
    parser.add_argument("--picture", default="")
    parser.add_argument("--show", default="", help="comma-separated path ends of the icons to draw")
    args = parser.parse_args()
    vardomel = os.path.abspath(args.vardomel)
    os.makedirs(args.work, exist_ok=True)
    files = sorted(os.path.join(root, name) for d in args.directories for root, _, names in os.walk(d)
                   for name in names if name.lower().endswith(".ico"))
    show = [name for name in args.show.split(",") if name]
    shown = {}
    both = ({m: {k: [] for k in MEASURES} for m in METHODS}, {})
    print("%d files" % len(files))
    for colour, background in PAGES:
        scores, tally = measure_page(args, vardomel, files, colour, background, shown, show)
        if not tally["icons"]:
            raise SystemExit("no icons")
        report(colour.lower() + " page", scores, tally)
        for m in METHODS:
            for k in MEASURES:
                both[0][m][k] += scores[m][k]
        for k, v in tally.items():
            both[1][k] = both[1].get(k, 0) + v
    report("both pages", *both)
    if args.picture:
        missing = [name for name in show if name not in shown]
        if missing:
            raise SystemExit("not found: " + ", ".join(missing))
        picture(args.picture, [shown[name] for name in show])


if __name__ == "__main__":
    main()
