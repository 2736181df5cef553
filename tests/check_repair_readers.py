#!/usr/bin/python3
"""REPAIR=ALL against the five real readers: copies FOLDER's icons twice,
repairs one copy with the program, asks every reader about both, and checks
that each repaired file reads at least as well as before with every reader,
and is read by all of them where the program now says every reader reads it;
that Pillow decodes every image of it to the same colours as before (and
the same alpha, but where the entry's bit count or size told it wrong); and
that every file the program left alone is byte for byte as it was.

    check_repair_readers.py FOLDER VARDOMEL
    check_repair_readers.py --generate N --seed S VARDOMEL

The second form repairs the N icons tests/make_reader_cases.py makes from the
seed S instead of a folder's. Only the files the repair changed are asked
of the readers. Prints one line per repaired file and the counts of
refusals before and after; exits 1 on any failure.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import readers  # noqa: E402

RANK = {"refuses": 0, "warns": 1, "reads": 2}


def pillow_pixels(path):
    """Every image Pillow decodes of an icon file, by where it starts (the
    repair moves none), as its size and RGBA bytes; None when Pillow cannot
    read the file. An image it cannot decode is left out."""
    from PIL import Image
    try:
        with Image.open(path) as im:
            if im.format != "ICO":
                return {0: (im.size, im.convert("RGBA").tobytes())}
            pixels = {}
            for index, entry in enumerate(im.ico.entry):
                try:
                    frame = im.ico.frame(index).convert("RGBA")
                except Exception:  # that image's failure, not the file's
                    continue
                pixels[entry["offset"]] = (frame.size, frame.tobytes())
            return pixels
    except Exception:  # a reader's failure, not the test's
        return None


def rgb(rgba):
    """The colour channels of RGBA bytes, without alpha."""
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


def table_rows(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f][1:]


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--generate", type=int)
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()
    if len(options.paths) != (1 if options.generate else 2):
        sys.exit(__doc__)
    program = os.path.abspath(options.paths[-1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="repair-readers-") as work:
        before_dir, after_dir = os.path.join(work, "before"), os.path.join(work, "after")
        if options.generate:
            sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
            import make_reader_cases  # noqa: E402
            subprocess.run([sys.executable, make_reader_cases.__file__, "--count", str(options.generate),
                            "--seed", str(options.seed), before_dir], check=True, capture_output=True)
            names = sorted(n for n in os.listdir(before_dir) if n.lower().endswith(".ico"))
        else:
            folder = options.paths[0]
            names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".ico"))
            os.makedirs(before_dir)
            for name in names:
                shutil.copyfile(os.path.join(folder, name), os.path.join(before_dir, name))
        shutil.copytree(before_dir, after_dir)
        run = subprocess.run([program, "PATH=" + after_dir + "/", "REPAIR=ALL"], cwd=work,
                             stdin=subprocess.DEVNULL, capture_output=True)
        if run.returncode not in (0, 3):
            sys.exit(f"the program ended with status {run.returncode}")
        rows = table_rows(os.path.join(work, "VARDOM.TSV"))
        mended = {os.path.basename(r[0]) for r in rows if r[2] == "finding" and r[6] == "repaired"}
        # Left with nothing any reader trips on, by the program's own word
        # (its reader rows are of the files as the repair left them).
        clean = {n for n in mended
                 if all(r[4] == "reads" for r in rows if os.path.basename(r[0]) == n and r[2] == "reader")}
        changed = [n for n in names if open(os.path.join(before_dir, n), "rb").read() !=
                   open(os.path.join(after_dir, n), "rb").read()]
        verdicts = readers.ask_all([os.path.join(d, n) for d in (before_dir, after_dir) for n in sorted(set(changed) | mended)])
        refusals = {"before": 0, "after": 0}
        warnings = {"before": 0, "after": 0}
        for name in names:
            old, new = os.path.join(before_dir, name), os.path.join(after_dir, name)
            same = name not in changed
            if name not in mended:
                if not same:
                    failures.append(f"{name}: changed, though the table says nothing was repaired")
                continue
            for r in readers.READERS:
                refusals["before"] += verdicts[(old, r)].verdict == "refuses"
                refusals["after"] += verdicts[(new, r)].verdict == "refuses"
                warnings["before"] += verdicts[(old, r)].verdict == "warns"
                warnings["after"] += verdicts[(new, r)].verdict == "warns"
            if same:
                failures.append(f"{name}: said repaired, but its bytes are as before")
            said = []
            for r in readers.READERS:
                was, now = verdicts[(old, r)].verdict, verdicts[(new, r)].verdict
                said.append(f"{r} {was}->{now}")
                if RANK[now] < RANK[was]:
                    failures.append(f"{name}: {r} {was} before, {now} after ({verdicts[(new, r)].message})")
                if name in clean and now != "reads":
                    failures.append(f"{name}: said to read now, but {r} {now} ({verdicts[(new, r)].message})")
            # Pillow takes an image's alpha from the entry's bit count and
            # places its mask by the entry's bytes-in-resource: where those
            # were mended, its alpha may come out right now; its colours
            # never change.
            alpha_from_entry = {r[3] for r in rows if os.path.basename(r[0]) == name and r[6] == "repaired"} & {
                "entry-bits", "entry-bytes"}
            pixels_before, pixels_after = pillow_pixels(old), pillow_pixels(new)
            if pixels_before is not None and pixels_after is not None:
                for offset, (size, data) in pixels_before.items():
                    now = pixels_after.get(offset, (size, data))[1]
                    colours_same = rgb(now) == rgb(data)
                    if not colours_same or (now != data and not alpha_from_entry):
                        failures.append(f"{name}: Pillow decodes the {size[0]} x {size[1]} image at {offset} to other "
                                        + ("colours" if not colours_same else "alpha"))
            print(f"{name}: repaired; " + ", ".join(said))
        print(f"{len(mended)} repaired of {len(names)}; of those, refusals {refusals['before']} before, "
              f"{refusals['after']} after; warnings {warnings['before']} before, {warnings['after']} after")
        if refusals["after"] > refusals["before"]:
            failures.append("more refusals after the repair than before")
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
