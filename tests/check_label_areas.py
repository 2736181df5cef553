"""The index's areas against the pixels of its pages: for each run folder
given (its VARDOM01.BMP and VARDOM.HTM), the page is decoded with Pillow and
every pixel that is not the page colour must be an icon's square or its
label's ink, pixel for pixel as the font draws it; the ink of each label, a
group of its own, lies at its cell's label; and each cell's link covers, to
the pixel, its share of the grid with the icon square and the label's text
box: the ink widened by its glyphs' blank edges (the box is what the index
promises, not the ink), with as much room under the label as above the
icon. Prints "ok", or the failures.

    check_label_areas.py FOLDER...
"""

import html
import os
import re
import sys

from PIL import Image

import page_geometry as g

CELL_LINK = re.compile(r'<a class="cell" id="(cell\d+)" [^>]*style="left:([\d.]+)%;top:([\d.]+)%;'
                       r'width:([\d.]+)%;height:([\d.]+)%"></a>')
ROW = re.compile(r'<tr id="icon\d+" data-cell="(cell\d+)"><td class="pic">.*?</td><td class="number">'
                 r'<a href="#page(\d+)">\d+</a></td><td class="number">(\d+)</td><td class="number">(\d+)</td>'
                 r'<td class="name">([^<]*)\.ICO</td>')
# Blank picture columns that part two labels: more than any label holds
# between its glyphs (checked for each label below).
LABEL_GAP = 4


def pixels_of(value, whole):
    """A share of the picture as written, back in whole pixels."""
    exact = float(value) * whole / 100
    return round(exact) if abs(exact - round(exact)) < 0.01 else None


def ink_groups(ink, top):
    """The ink of one band of label rows from `top`, in groups parted by
    LABEL_GAP blank columns, left to right."""
    columns = sorted({x for x, y in ink if top <= y < top + g.GLYPH_ROWS})
    groups, last = [], None
    for x in columns:
        if last is None or x - last > LABEL_GAP:
            groups.append(set())
        groups[-1] |= {(x, y) for y in range(top, top + g.GLYPH_ROWS) if (x, y) in ink}
        last = x
    return groups


def widest_gap(ink):
    columns = sorted({x for x, _ in ink})
    return max((b - a - 1 for a, b in zip(columns, columns[1:])), default=0)


def box_of(points):
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def check(folder, failures):
    text = open(os.path.join(folder, "VARDOM.HTM"), encoding="utf-8").read()
    links = {m[0]: m[1:] for m in CELL_LINK.findall(text)}
    cells = []  # (k, short name, link)
    for cell, page, row, column, name in ROW.findall(text):
        if page != "1":
            failures.append(f"{folder}: {name} on page {page}: one page only")
            continue
        k = (int(row) - 1) * g.COLUMNS + int(column) - 1
        cells.append((k, html.unescape(name).encode("latin-1"), links.get(cell)))
    if not cells or len(cells) != len(links):
        failures.append(f"{folder}: {len(cells)} rows for {len(links)} cell links")
        return
    picture = Image.open(os.path.join(folder, "VARDOM01.BMP"))
    if picture.mode != "P" or picture.size != (g.WIDTH, g.HEIGHT):
        failures.append(f"{folder}: the page is {picture.mode} {picture.size}")
        return
    indices = picture.load()
    background = indices[0, 0]
    drawn = {(x, y) for y in range(g.HEIGHT) for x in range(g.WIDTH) if indices[x, y] != background}
    # Every pixel that is not the page colour, and no other, is an icon's or a label's.
    icons = {(x, y) for k, _, _ in cells for x0, y0 in [g.icon_origin(k)]
             for y in range(y0, y0 + g.CELL) for x in range(x0, x0 + g.CELL)}
    inks = {k: g.label_ink(name, k) for k, name, _ in cells}
    expected = icons.union(*inks.values())
    for x, y in sorted(drawn ^ expected)[:10]:
        failures.append(f"{folder}: pixel {x},{y} is {'drawn' if (x, y) in drawn else 'page colour'}")
    for k, name, link in cells:
        r = g.rects(name, k)
        left, top = g.icon_origin(k)
        # The icon's own pixels: its rows of its share of the grid.
        icon = box_of({(x, y) for x, y in drawn if r["share"][0] <= x < r["share"][2] and top <= y < top + g.CELL})
        # The label's ink: the group of its band that starts where the font's does.
        if widest_gap(inks[k]) > LABEL_GAP:
            failures.append(f"{name!r}: a gap inside the label wider than the one between labels")
        model = box_of(inks[k])
        ink = next((s for s in ink_groups(drawn, r["label"][1]) if box_of(s)[0] == model[0]), set())
        if ink != inks[k]:
            failures.append(f"{name!r} in cell {k}: its label's ink is not the font's at its place")
            continue
        ink_box = box_of(ink)
        # The text box: the ink widened by the blank edges of the glyphs.
        _, _, first, last, _ = g.label_place(name, k)
        box = (2 * first, r["label"][1], 2 * last, r["label"][3])
        if not (box[0] <= ink_box[0] and ink_box[2] <= box[2] and box[1] <= ink_box[1] and ink_box[3] <= box[3]):
            failures.append(f"{name!r} in cell {k}: ink {ink_box} outside its text box {box}")
        want = (min(r["share"][0], box[0]), icon[1] - g.ROOM_ABOVE, max(r["share"][2], box[2]),
                box[3] + g.ROOM_ABOVE)
        if icon != r["icon"] or want != r["area"]:
            failures.append(f"{name!r} in cell {k}: the model's rectangles {r} miss icon {icon}, label {box}")
        got = None if link is None else tuple(pixels_of(v, w) for v, w in zip(link, (g.WIDTH, g.HEIGHT) * 2))
        if got is None or None in got:
            failures.append(f"{name!r} in cell {k}: its link {link} is not in whole pixels")
            continue
        area = (got[0], got[1], got[0] + got[2], got[1] + got[3])
        if area != want:
            failures.append(f"{name!r} in cell {k}: its link covers {area}, its cell and label {want}")


def main():
    failures = []
    for folder in sys.argv[1:]:
        check(folder, failures)
    print("\n".join(failures) if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
