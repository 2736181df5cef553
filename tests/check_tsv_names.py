#!/usr/bin/python3
"""The names in CHECK=ALL's table, read back as a spreadsheet or a script
would read them.

    check_tsv_names.py FOLDER TSV

Reads TSV with Python's csv module twice, tab-separated both times: without
quoting (no escape character: a tab, newline or carriage return left raw in
a field breaks its row there), and in the default dialect, which quotes
with the double quote; both must give the same rows. Checks: the file is
UTF-8; split at every line end Python knows (U+2028 and U+2029 among them)
it has exactly the rows the csv module reads; the header is the program's
seven columns; every row has exactly seven fields; no field begins with a
character that makes a spreadsheet read it as a formula (=, +, -, @; a
lone "-", the repair column's mark, is text); every
name field is made only of printable text without the double quote, U+2028
and U+2029, and the escapes \\t, \\n, \\\\ and \\xHH, and every row's name
is one of the icons; the names of the reader rows, decoded, are exactly the
folder's *.ico files (any letter case, no hidden files, regular files
only), each joined to FOLDER as given, which must be the folder as the
program prints it relative to the current directory; for FOLDER "." the
bare file name, or "./" and the name where it begins with =, +, -, @, tab or
carriage return; each icon has exactly one row from each of the five
readers. Prints "ok" or the failures, and exits 1 on a failure.
"""
import collections
import csv
import io
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import readers  # noqa: E402

HEADER = ["name", "image", "kind", "code", "value", "detail", "repair"]
FORMULA = "=+-@"
RAW_NEVER = "\"\u2028\u2029"
ESCAPE = re.compile(r"\\(?:t|n|\\|x[0-9A-F]{2})")


def decode(field):
    """The bytes a name field stands for, or None when it holds a raw
    control character or a backslash that starts no escape."""
    out, at = bytearray(), 0
    while at < len(field):
        c = field[at]
        if c == "\\":
            m = ESCAPE.match(field, at)
            if not m:
                return None
            e = m.group(0)
            out += {"\\t": b"\t", "\\n": b"\n", "\\\\": b"\\"}.get(e) or bytes([int(e[2:], 16)])
            at = m.end()
            continue
        if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F or c in RAW_NEVER:
            return None
        out += c.encode("utf-8")
        at += 1
    return bytes(out)


def as_listed(raw, name):
    if raw != b".":
        return os.path.join(raw, name)
    return b"./" + name if name[:1] in (b"=", b"+", b"-", b"@", b"\t", b"\r") else name


def folder_icons(folder):
    raw = os.fsencode(folder)
    return {as_listed(raw, n) for n in os.listdir(raw)
            if n.lower().endswith(b".ico") and not n.startswith(b".") and os.path.isfile(os.path.join(raw, n))}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_tsv_names.py FOLDER TSV")
    folder, table = sys.argv[1], sys.argv[2]
    failures = []
    expected = folder_icons(folder)
    try:
        with open(table, encoding="utf-8", newline="") as f:
            text = f.read()
    except UnicodeDecodeError as e:
        print(f"{table} is not UTF-8: {e}")
        sys.exit(1)
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter="\t", quoting=csv.QUOTE_NONE, escapechar=None))
    quoted = list(csv.reader(io.StringIO(text, newline=""), delimiter="\t"))
    if quoted != rows:
        failures.append(f"the default dialect reads {len(quoted)} rows, not the {len(rows)} read without quoting")
    lines = text.splitlines()
    if len(lines) != len(rows):
        failures.append(f"{len(lines)} lines split at every line end, {len(rows)} rows")
    if not rows or rows[0] != HEADER:
        failures.append(f"header {rows[0] if rows else None!r}")
    readers_of = collections.defaultdict(list)
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(HEADER):
            failures.append(f"row {number}: {len(row)} fields: {row!r}")
            continue
        for cell in row:
            if cell[:1] in tuple(FORMULA) and cell != "-":
                failures.append(f"row {number}: field {cell!r} begins as a formula")
        name = decode(row[0])
        if name is None:
            failures.append(f"row {number}: name field {row[0]!r} is not escaped")
            continue
        if name not in expected:
            failures.append(f"row {number}: {name!r} is no icon of {folder}")
        if row[2] == "reader":
            readers_of[name].append(row[3])
    named = set(readers_of)
    for name in sorted(expected - named):
        failures.append(f"no reader rows for {name!r}")
    for name in sorted(named & expected):
        if sorted(readers_of[name]) != sorted(readers.READERS):
            failures.append(f"{name!r}: reader rows {readers_of[name]!r}")
    if failures:
        print("\n".join(failures[:40]))
        if len(failures) > 40:
            print(f"... and {len(failures) - 40} more")
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
