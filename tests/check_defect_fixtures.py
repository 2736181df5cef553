#!/usr/bin/python3
"""The committed defect fixtures (tests/fixtures/defects/) are exactly what
tests/make_defect_fixtures.py writes, file for file and byte for byte, and
every finding code has its own fixture that lists it first.

    check_defect_fixtures.py

Prints "ok", or each difference and exits 1.
"""
import filecmp
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COMMITTED = os.path.join(HERE, "fixtures", "defects")
CODES = """entry-size entry-255 entry-bits entry-planes entry-colours entry-bytes entry-reserved
entry-offset image-overlap gap-bytes trailing-bytes file-reserved file-type file-count-zero file-cut
image-cut image-missing dib-header-unknown dib-header-size dib-size dib-bits dib-compressed dib-planes dib-fields
dib-colours-used dib-table-short pixel-index table-alpha mask-missing alpha-zero dib-height png-format
png-small png-only png-crc png-cut png-no-iend not-square duplicate-image not-icon-png not-icon sizes-missing
not-icon-bmp not-icon-gif not-icon-jpeg dib-top-down dib-bits-16""".split()


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="defect-fixtures-") as fresh:
        subprocess.run([sys.executable, os.path.join(HERE, "make_defect_fixtures.py"), fresh], check=True)
        made, kept = sorted(os.listdir(fresh)), sorted(os.listdir(COMMITTED))
        for name in sorted(set(made) - set(kept)):
            failures.append(f"{name}: written by the generator, not committed")
        for name in sorted(set(kept) - set(made)):
            failures.append(f"{name}: committed, not written by the generator")
        for name in sorted(set(made) & set(kept)):
            if not filecmp.cmp(os.path.join(fresh, name), os.path.join(COMMITTED, name), shallow=False):
                failures.append(f"{name}: the generator's bytes differ from the committed file's")
        with open(os.path.join(fresh, "fixtures.tsv"), encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f][1:]
    listed = {row[0]: row[1].split() for row in rows}
    for name in made:
        if name.endswith(".ico") and name not in listed:
            failures.append(f"{name}: not in fixtures.tsv")
    for code in CODES:
        codes = listed.get(code + ".ico")
        if not codes or codes[0] != code:
            failures.append(f"{code}: no {code}.ico listing it first")
    for name, codes in listed.items():
        unknown = [c for c in codes if c not in CODES]
        if unknown:
            failures.append(f"{name}: unknown codes {' '.join(unknown)}")
        if not name.startswith("sound-") and not codes:
            failures.append(f"{name}: a defect fixture with no code")
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
