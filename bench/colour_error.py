#!/usr/bin/python3
"""How near RENDER=ALL's cells come to the icons' own colours, as a person
sees them, beside nearest colours (DITHER=NO) and ImageMagick's remap.

    colour_error.py VARDOMEL WORKDIR DIRECTORY... [--convert /usr/bin/convert] [--list]
                    [--picture OUT.png --show PATH_END,PATH_END,...]

For every .ico file under the directories that RENDER=ALL decodes, the
reduced true-colour cell (tests/check_render_all.py's model of the image
choice, decoding and area-averaging reduction, each opaque mean rounded to
8 bits, transparent pixels the white page background) is set against:

  dithered   the cell vardomel draws with RENDER=ALL
  nearest    the cell vardomel draws with RENDER=ALL DITHER=NO
  magick     convert cell.png -dither FloydSteinberg -remap vga16.png out.png

The measure of a drawn cell: each RGB channel of it and of the true-colour
cell blurred by a Gaussian of sigma 1 pixel (scipy.ndimage.gaussian_filter,
mode 'nearest'), both converted from sRGB to CIELAB, the mean CIEDE2000 over
the 1,024 pixels (scikit-image). Lower is better. Prints the mean measure of
each, the share of icons where dithered is better than magick among those
whose cells differ, and how many icons hold only page colours and whether
they are drawn exactly. With --picture, the icons whose paths end as
--show names them are drawn 4 x enlarged in rows: true colour, nearest,
magick, dithered. Needs python3-numpy, python3-scipy, python3-skimage,
python3-pil and imagemagick.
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import check_render_all as model  # noqa: E402

BACKGROUND = 15  # white, the default page colour
PAGE_CELLS = 56


def measure(true_cell, drawn):
    """Mean CIEDE2000 of the blurred cells; both 32 x 32 x 3 arrays of 0..255."""
    def seen(rgb):
        blurred = np.stack([gaussian_filter(rgb[:, :, c].astype(np.float64), sigma=1, mode="nearest")
                            for c in range(3)], axis=2)
        return rgb2lab(np.clip(blurred / 255.0, 0, 1))
    return float(np.mean(deltaE_ciede2000(seen(true_cell), seen(drawn))))


def colours_of(cell):
    return np.array([[model.PALETTE[i] for i in line] for line in cell], dtype=np.uint8)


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


ENLARGED = 4
GAP = 8


def picture(out, columns):
    """Rows: true colour, nearest, magick, dithered; one column per icon."""
    side = ENLARGED * model.CELL
    width, height = len(columns) * (side + GAP) + GAP, 4 * (side + GAP) + GAP
    sheet = Image.new("RGB", (width, height), (192, 192, 192))
    for n, cells in enumerate(columns):
        for row, cell in enumerate(cells):
            big = Image.fromarray(cell).resize((side, side), Image.NEAREST)
            sheet.paste(big, (GAP + n * (side + GAP), GAP + row * (side + GAP)))
    sheet.save(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vardomel")
    parser.add_argument("work")
    parser.add_argument("directories", nargs="+")
    parser.add_argument("--convert", default="/usr/bin/convert")
    parser.add_argument("--list", action="store_true", help="one line per icon")
    parser.add_argument("--picture", default="")
    parser.add_argument("--show", default="", help="comma-separated path ends of the icons to draw")
    args = parser.parse_args()
    vardomel = os.path.abspath(args.vardomel)
    os.makedirs(args.work, exist_ok=True)
    files = sorted(os.path.join(root, name) for d in args.directories for root, _, names in os.walk(d)
                   for name in names if name.lower().endswith(".ico"))
    icons = []  # (path, true-colour cell as an array, whether it holds page colours only)
    for path in files:
        data = open(path, "rb").read()
        drawn = model.choose_and_decode(data)
        rows = drawn[1] if drawn else None
        if rows is None:
            continue  # drawn as the classic drawing
        colours = model.true_colour(rows)
        white = model.PALETTE[BACKGROUND]
        cell = np.array([[white if c is None else c for c in line] for line in colours], dtype=np.uint8)
        in_page_colours = all(c is None or c in model.PALETTE for line in colours for c in line)
        icons.append((path, cell, in_page_colours))
    if not icons:
        raise SystemExit("no icons")
    scores = {"dithered": [], "nearest": [], "magick": []}
    differ = better = exact = page_coloured = 0
    show = [name for name in args.show.split(",") if name]
    shown = {}
    for start in range(0, len(icons), PAGE_CELLS):
        batch = icons[start:start + PAGE_CELLS]
        paths = [i[0] for i in batch]
        dithered = drawn_cells(vardomel, args.work, paths, ["RENDER=ALL"])
        nearest = drawn_cells(vardomel, args.work, paths, ["RENDER=ALL", "DITHER=NO"])
        for (path, cell, in_page_colours), d, n in zip(batch, dithered, nearest):
            drawn = {"dithered": colours_of(d), "nearest": colours_of(n),
                     "magick": magick_cell(args.convert, args.work, cell)}
            got = {k: measure(cell, v) for k, v in drawn.items()}
            for k, v in got.items():
                scores[k].append(v)
            if not np.array_equal(drawn["dithered"], drawn["magick"]):
                differ += 1
                better += got["dithered"] < got["magick"]
            if in_page_colours:
                page_coloured += 1
                exact += np.array_equal(drawn["dithered"], cell)
            for name in show:
                if path.endswith(name) and name not in shown:
                    shown[name] = [cell, drawn["nearest"], drawn["magick"], drawn["dithered"]]
            if args.list:
                print("%-70s dithered %.3f nearest %.3f magick %.3f" % (path, got["dithered"], got["nearest"],
                                                                         got["magick"]))
    print("%d icons (%d files, %d not decoded)" % (len(icons), len(files), len(files) - len(icons)))
    for k, v in scores.items():
        print("  %-9s mean measure %.3f" % (k, float(np.mean(v))))
    print("  dithered better than magick on %d of %d icons whose cells differ (%.1f %%)" %
          (better, differ, 100.0 * better / max(1, differ)))
    print("  icons in page colours only: %d, drawn exactly: %d" % (page_coloured, exact))
    if args.picture:
        missing = [name for name in show if name not in shown]
        if missing:
            raise SystemExit("not found: " + ", ".join(missing))
        picture(args.picture, [shown[name] for name in show])


if __name__ == "__main__":
    main()
