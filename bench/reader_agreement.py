#!/usr/bin/python3
"""The five real readers' verdicts on a folder's icons, and how well the
program's CHECK=ALL predicts them.

    reader_agreement.py FOLDER [--recursive] [--verdicts TSV | --program VARDOMEL]
                        [--matrix OUT.tsv] [--require PERCENT [--require-each]]

Runs the readers of bench/readers.py over every *.ico (any case) in FOLDER
(and below it with --recursive) and prints a table of their verdicts. With
--verdicts, reads the program's TSV (its reader rows: kind `reader`, code the
reader's name, value the predicted verdict; names relative to the current
folder) and prints the agreement per reader and in all, as the share of
(icon, reader) pairs whose verdicts are equal, then every disagreement. With
--program instead, runs `VARDOMEL PATH=FOLDER/ CHECK=ALL` in a temporary
folder and reads the VARDOM.TSV it leaves there. --matrix writes every
verdict as file, reader, verdict, message (file relative to FOLDER).

--require PERCENT makes the exit status 1 when the agreement in all is below
PERCENT; with --require-each also when any one icon has a reader whose
verdict the program did not predict. Otherwise the exit status is 0 once
the table is printed.
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readers  # noqa: E402

SHORT = {"reads": "reads", "warns": "WARNS", "refuses": "REFUSES"}


def icons(folder, recursive):
    found = []
    if recursive:
        for top, dirs, files in os.walk(folder):
            dirs.sort()
            found += [os.path.join(top, f) for f in files if f.lower().endswith(".ico")]
    else:
        found = [os.path.join(folder, f) for f in os.listdir(folder)
                 if f.lower().endswith(".ico") and os.path.isfile(os.path.join(folder, f))]
    return sorted(found, key=os.fsencode)


def encode_name(raw):
    """A file name's bytes as the program's TSV writes them: tab, newline and
    backslash as \\t, \\n, \\\\, every byte that is not printable UTF-8 as \\xHH."""
    out, i = [], 0
    while i < len(raw):
        for length in (1, 2, 3, 4):
            try:
                ch = raw[i:i + length].decode("utf-8")
                break
            except UnicodeDecodeError:
                ch = None
        if ch is None:
            out.append("\\x%02X" % raw[i])
            i += 1
            continue
        i += len(ch.encode("utf-8"))
        if ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\\":
            out.append("\\\\")
        elif not ch.isprintable() and ch != " ":
            out.append("".join("\\x%02X" % b for b in ch.encode("utf-8")))
        else:
            out.append(ch)
    return "".join(out)


def decode_name(text):
    """The bytes of a name as the program's TSV writes it."""
    out, i = bytearray(), 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "t":
                out += b"\t"
                i += 2
                continue
            if n == "n":
                out += b"\n"
                i += 2
                continue
            if n == "\\":
                out += b"\\"
                i += 2
                continue
            if n == "x" and i + 3 < len(text):
                try:
                    out.append(int(text[i + 2:i + 4], 16))
                    i += 4
                    continue
                except ValueError:
                    pass
        out += c.encode("utf-8")
        i += 1
    return bytes(out)


def read_program_tsv(path, base):
    """{(real path, reader): verdict} of the program's reader rows; names are
    taken relative to `base`."""
    predicted = {}
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    header = lines[0].rstrip("\r").split("\t")
    if header[:7] != ["name", "image", "kind", "code", "value", "detail", "repair"]:
        sys.exit(f"{path}: not the program's check table (header {header!r})")
    for line in lines[1:]:
        if not line.strip():
            continue
        fields = line.rstrip("\r").split("\t")
        if len(fields) < 5 or fields[2] != "reader":
            continue
        name = decode_name(fields[0])
        full = name if os.path.isabs(name) else os.path.join(os.fsencode(base), name)
        predicted.setdefault((os.path.realpath(full), fields[3]), fields[4])
    return predicted


def run_program(program, folder):
    with tempfile.TemporaryDirectory(prefix="reader-agreement-") as work:
        out = subprocess.run([os.path.abspath(program), "PATH=" + os.path.abspath(folder).rstrip("/") + "/",
                              "CHECK=ALL"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True)
        tsv = os.path.join(work, "VARDOM.TSV")
        if not os.path.exists(tsv):
            sys.exit(f"{program} left no VARDOM.TSV (exit status {out.returncode}): "
                     + out.stderr.decode("utf-8", "replace")[-500:])
        return read_program_tsv(tsv, work)


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--recursive", action="store_true")
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--verdicts", help="the program's CHECK=ALL table (VARDOM.TSV)")
    source.add_argument("--program", help="the program, run with CHECK=ALL over FOLDER")
    parser.add_argument("--matrix", help="write file, reader, verdict, message here")
    parser.add_argument("--require", type=float, metavar="PERCENT",
                        help="exit 1 when the agreement in all is below PERCENT")
    parser.add_argument("--require-each", action="store_true",
                        help="with --require: exit 1 also when any one icon disagrees")
    args = parser.parse_args()
    if args.require is not None and not (args.verdicts or args.program):
        parser.error("--require needs --verdicts or --program")
    if args.require is not None and not 0 <= args.require <= 100:
        parser.error("--require takes a percentage from 0 to 100")
    if args.require_each and args.require is None:
        parser.error("--require-each needs --require")

    paths = icons(args.folder, args.recursive)
    if not paths:
        sys.exit(f"no *.ico in {args.folder}")
    verdicts = readers.ask_all(paths)
    names = {p: encode_name(os.fsencode(os.path.relpath(p, args.folder))) for p in paths}

    if args.matrix:
        with open(args.matrix, "w", encoding="utf-8") as f:
            f.write("file\treader\tverdict\tmessage\n")
            for p in paths:
                for r in readers.READERS:
                    v = verdicts[(p, r)]
                    f.write(f"{names[p]}\t{r}\t{v.verdict}\t{readers.clean(v.message)}\n")

    width = max(len(n) for n in names.values())
    print(f"{'icon':{width}}  " + "  ".join(f"{r:11}" for r in readers.READERS))
    for p in paths:
        print(f"{names[p]:{width}}  " + "  ".join(f"{SHORT[verdicts[(p, r)].verdict]:11}" for r in readers.READERS))
    counts = {r: {k: sum(verdicts[(p, r)].verdict == k for p in paths) for k in SHORT} for r in readers.READERS}
    print(f"{len(paths)} icons; " + "; ".join(
        f"{r}: {c['reads']} reads, {c['warns']} warns, {c['refuses']} refuses" for r, c in counts.items()))

    if not (args.verdicts or args.program):
        return
    if args.program:
        # One run per folder that holds icons, as the program catalogues one.
        predicted = {}
        for folder in sorted({os.path.dirname(p) for p in paths}):
            predicted.update(run_program(args.program, folder))
    else:
        predicted = read_program_tsv(args.verdicts, os.getcwd())
    real = {p: os.path.realpath(os.fsencode(p)) for p in paths}
    disagreements = []
    total = 0
    print("\nagreement with the program's verdicts:")
    for r in readers.READERS:
        agree = 0
        for p in paths:
            said = predicted.get((real[p], r), "none")
            if said == verdicts[(p, r)].verdict:
                agree += 1
            else:
                disagreements.append((p, r, said))
        total += agree
        print(f"  {r:12} {agree}/{len(paths)} ({100 * agree / len(paths):.1f}%)")
    pairs = len(paths) * len(readers.READERS)
    print(f"  {'in all':12} {total}/{pairs} ({100 * total / pairs:.1f}%)")
    if disagreements:
        print(f"\n{len(disagreements)} disagreements (icon, reader: the reader's verdict, the program's):")
        for p, r, said in disagreements:
            v = verdicts[(p, r)]
            message = f" ({v.message})" if v.message else ""
            print(f"  {names[p]}, {r}: {v.verdict}{message}; the program says {said}")
    if args.require is None:
        sys.exit(0)
    failed = []
    # Compared without the rounding of the printed share.
    if 100 * total < args.require * pairs:
        failed.append(f"agreement in all {100 * total / pairs:.1f}% is below the {args.require:g}% required")
    if args.require_each:
        disagreeing = sorted({p for p, _, _ in disagreements}, key=os.fsencode)
        if disagreeing:
            failed.append(f"{len(disagreeing)} icons disagree: " + ", ".join(names[p] for p in disagreeing))
    sys.stdout.flush()
    for reason in failed:
        print(f"{os.path.basename(sys.argv[0])}: {reason}", file=sys.stderr)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
