"""The page's geometry for the checkers, as the program has it
(label/label_geometry.* and page/grid_layout.h): where a page's bytes lie,
where cell k's icon stands, and the rectangles of its cell and label in
picture pixels (left, top, right, bottom; right and bottom just outside).
The label font's glyphs are read from the program's own table. Run as a
script it prints the rectangles for the cells and names it is given, so
that a test can hold them against the program's (tests/cell_geometry_test.cc).
"""

import os
import re
import sys

WIDTH, HEIGHT = 640, 480
HEADER_BYTES = 118
ROW_BYTES = WIDTH // 2
CELL = 32  # an icon's side
CELL_BYTES = 39  # bytes of a page row per cell
COLUMNS = ROW_BYTES // CELL_BYTES
ROW_PITCH = CELL + 32  # an icon and the file rows under it for its label
GRID_ROWS = HEIGHT // ROW_PITCH
CELLS_A_PAGE = COLUMNS * GRID_ROWS
ICON_TOP_ROW_OFFSET = 10
ICON_INDENT = 6
LABEL_GAP = 40  # file rows from the icon's top line to its label's
LABEL_CENTRE_OFFSET = 8
GLYPH_ROWS = 8
ROOM_ABOVE = (ROW_PITCH - LABEL_GAP - GLYPH_ROWS) // 2

FONT_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "label", "label_font.cc")


def _glyphs():
    """{code: rows of '#' and '.'}, the fallback glyph under -1."""
    table = {}
    for code, pattern in re.findall(r'\{\s*(-?\d+),\s*"([.# ]+)"\}', open(FONT_SOURCE).read()):
        rows = pattern.split(" ")
        assert len(rows) == GLYPH_ROWS and len(set(map(len, rows))) == 1, code
        table[int(code)] = rows
    return table


GLYPHS = _glyphs()


def glyph(byte):
    """The rows of the glyph a name's byte is drawn with: printable ASCII in
    capitals, anything else and any code without a glyph the fallback."""
    if 33 <= byte <= 126:
        return GLYPHS.get(ord(chr(byte).upper()), GLYPHS[-1])
    return GLYPHS[-1]


def cell_of(k):
    """(column, grid row) of cell k: 0 at the top left, row by row; grid
    rows count from 1 at the bottom."""
    return k % COLUMNS, GRID_ROWS - k // COLUMNS


def cell_x(column):
    """The byte of a page row where a cell's icon lines start."""
    return CELL_BYTES * column + CELL_BYTES // 2 - ICON_INDENT


def cell_y(grid_row):
    """The file row (from the bottom) of a cell's top icon line."""
    return ROW_PITCH * grid_row + ICON_TOP_ROW_OFFSET


def position(file_row, byte):
    """The offset in a page file of a byte of a file row."""
    return HEADER_BYTES + ROW_BYTES * file_row + byte


def cell_number(row, column):
    """k of the cell the index calls row `row`, column `column` (from 1)."""
    return COLUMNS * (row - 1) + column - 1


def icon_lines(page, k):
    """The page file's bytes of cell k's icon, its 32 lines from the top."""
    column, grid_row = cell_of(k)
    return [page[position(cell_y(grid_row) - r, cell_x(column)):][:CELL // 2] for r in range(CELL)]


def icon_origin(k):
    """The icon square's top left in picture pixels."""
    column, grid_row = cell_of(k)
    return 2 * cell_x(column), HEIGHT - 1 - cell_y(grid_row)


def label_place(name, k):
    """(start, width, from, to, top file row) of a label in page bytes."""
    column, grid_row = cell_of(k)
    width = sum(len(glyph(b)[0]) // 2 for b in name)
    start = cell_x(column) + LABEL_CENTRE_OFFSET - 2 * len(name)
    return start, width, max(start, 0), min(start + width, ROW_BYTES), cell_y(grid_row) - LABEL_GAP


def rects(name, k):
    """{share, icon, label, area} of cell k with the label `name` (bytes)."""
    column, _ = cell_of(k)
    left, top = icon_origin(k)
    out = {"icon": (left, top, left + CELL, top + CELL)}
    share_top = top - ROOM_ABOVE
    out["share"] = (2 * CELL_BYTES * column, share_top, 2 * CELL_BYTES * (column + 1), share_top + ROW_PITCH)
    _, _, first, last, top_row = label_place(name, k)
    label_top = HEIGHT - 1 - top_row
    out["label"] = (2 * first, label_top, 2 * last, label_top + GLYPH_ROWS) if last > first else (0, 0, 0, 0)
    parts = [out["share"], out["icon"]] + ([out["label"]] if last > first else [])
    out["area"] = (min(p[0] for p in parts), min(p[1] for p in parts), max(p[2] for p in parts),
                   max(p[3] for p in parts))
    return out


def label_ink(name, k):
    """The set of picture pixels (x, y) the label's glyphs ink, clipped as
    the label is."""
    start, _, first, last, top_row = label_place(name, k)
    ink, x = set(), 2 * start
    for b in name:
        rows = glyph(b)
        for y, line in enumerate(rows):
            for i, c in enumerate(line):
                if c == "#" and 2 * first <= x + i < 2 * last:
                    ink.add((x + i, HEIGHT - 1 - top_row + y))
        x += len(rows[0])
    return ink


def _print_rects():
    """Lines "k name" in, the name in hex or "-" for none; lines "k name
    share icon label area" out."""
    for line in sys.stdin:
        k, name = line.split()
        r = rects(b"" if name == "-" else bytes.fromhex(name), int(k))
        print(k, name, *(",".join(map(str, r[p])) for p in ("share", "icon", "label", "area")))


if __name__ == "__main__":
    _print_rects()
