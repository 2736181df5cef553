#!/usr/bin/python3
"""Icons made by real tools (icoutils' icotool, ImageMagick), catalogued by
vardomel, and the pages read back by two independent decoders (Pillow and
ImageMagick): in every cell each opaque pixel must show the page palette's
colour for the index the icon stores, and each transparent one that index
ORed with the background's.

    check_real_tool_icons.py VARDOMEL WORKDIR
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

import page_geometry as g

PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BACKGROUNDS = {"WHITE": 15, "BLUE": 12, "BLACK": 0, "D-GRAY": 7}


def make_pngs(directory):
    """Twelve 32 x 32 pictures of at most 16 colours, with transparent parts."""
    names = []
    for k in range(12):
        im = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
        for y in range(32):
            for x in range(32):
                inside = (x - 16) ** 2 + (y - 16) ** 2 < 120 + 20 * (k % 4)
                if inside or (k % 3 == 0 and y < 4):
                    i = (x // (2 + k % 3) + y // 4 + k) % 16
                    im.putpixel((x, y), PAL[i] + (255,))
        name = os.path.join(directory, "pic%02d.png" % k)
        im.save(name)
        names.append(name)
    return names


def fixed_position_model(data, r, x):
    """Colour index and mask bit of pixel x of icon line r (0 = top), read
    from the fixed positions; bytes past the end read as 0."""
    def byte(offset):
        return data[offset] if offset < len(data) else 0
    pixel = byte(622 - 16 * r + x // 2)
    index = pixel >> 4 if x % 2 == 0 else pixel & 0x0F
    transparent = byte(762 - 4 * r + x // 8) & (0x80 >> (x % 8))
    return index, bool(transparent)


def magick_rgb(path):
    """The page as RGB rows, decoded by ImageMagick (binary PPM)."""
    ppm = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    parts = ppm.split(b"\n", 3)
    assert parts[0] == b"P6" and parts[1] == b"640 480" and parts[2] == b"255", parts[:3]
    raw = parts[3]
    return lambda x, y: tuple(raw[3 * (640 * y + x):3 * (640 * y + x) + 3])


def main():
    vardomel, work = sys.argv[1], sys.argv[2]
    pngs = os.path.join(work, "png")
    icons = os.path.join(work, "icons")
    os.makedirs(pngs)
    os.makedirs(icons)
    for k, png in enumerate(make_pngs(pngs)):
        subprocess.run(["icotool", "-c", "-b", "4", "-o", os.path.join(icons, "ico%02d.ico" % k), png], check=True)
        subprocess.run(["/usr/bin/convert", png, "-colors", "16", os.path.join(icons, "mag%02d.ico" % k)], check=True)
    # A defective copy of a tool's icon: the tools' header differs from the
    # accepted form, so it cannot be repaired.
    defect = bytearray(open(os.path.join(icons, "ico00.ico"), "rb").read())
    defect[14:16] = b"\xd8\x02"
    open(os.path.join(icons, "zdefect.ico"), "wb").write(defect)

    names = sorted(os.listdir(icons))
    before = {n: open(os.path.join(icons, n), "rb").read() for n in names}
    for colour, background in BACKGROUNDS.items():
        run_dir = os.path.join(work, "run-" + colour)
        os.makedirs(run_dir)
        result = subprocess.run([vardomel, "PATH=../icons/", "REPAIR=YES", "COLOR=" + colour], cwd=run_dir,
                                stdin=subprocess.DEVNULL, capture_output=True, check=False)
        assert result.returncode == 0, result
        lines = result.stdout.decode("latin-1").split("\r\n")
        icon_lines = [l for l in lines if l.startswith("../ICONS/")]
        assert icon_lines == ["../ICONS/" + n.upper() for n in names[:-1]] + \
            ["../ICONS/ZDEFECT.ICO     Cannot be Repaired - Do not use it."], icon_lines
        decoded = {}
        for k, name in enumerate(names):
            data = before[name]
            page = os.path.join(run_dir, "VARDOM%02d.BMP" % (k // g.CELLS_A_PAGE + 1))
            if page not in decoded:
                pillow = Image.open(page)
                assert pillow.mode == "P" and pillow.size == (640, 480)
                decoded[page] = (pillow, pillow.convert("RGB"), magick_rgb(page))
            pillow, pillow_rgb, magick = decoded[page]
            left, top = g.icon_origin(k % g.CELLS_A_PAGE)
            for r in range(g.CELL):
                line = top + r
                for x in range(g.CELL):
                    index, transparent = fixed_position_model(data, r, x)
                    expected = index | background if transparent else index
                    column = left + x
                    assert pillow.getpixel((column, line)) == expected, (colour, name, r, x)
                    assert pillow_rgb.getpixel((column, line)) == PAL[expected], (colour, name, r, x)
                    assert magick(column, line) == PAL[expected], (colour, name, r, x)
    for n in names:
        assert open(os.path.join(icons, n), "rb").read() == before[n], n
    print("ok")


if __name__ == "__main__":
    main()
