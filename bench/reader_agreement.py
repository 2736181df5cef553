#!/usr/bin/python3
"""The five real readers' verdicts on a folder's icons, and how well the
program's CHECK=ALL predicts them.

    reader_agreement.py FOLDER [--recursive] [--verdicts TSV | --program VARDOMEL]
                        [--matrix OUT.tsv] [--require PERCENT [--require-each]]
                        [--require-each-reader PERCENT] [--known TSV] [--answers DIR]
    reader_agreement.py --generate N [--seed S] [--record] [--program VARDOMEL] ...

Runs the readers of bench/readers.py over every *.ico (any case) in FOLDER
(and below it with --recursive) and prints a table of their verdicts. With
--verdicts, reads the program's TSV (its reader rows: kind `reader`, code the
reader's name, value the predicted verdict; names relative to the current
folder) and prints the agreement per reader and in all, as the share of
(icon, reader) pairs whose verdicts are equal, then every disagreement. With
--program instead, runs `VARDOMEL PATH=FOLDER/ CHECK=ALL` in a temporary
folder and reads the VARDOM.TSV it leaves there. --matrix writes every
verdict as file, reader, verdict, message (file relative to FOLDER).

--generate N makes N cases with tests/make_reader_cases.py (--seed S, 1 by
default) in a temporary folder and takes them instead of FOLDER; the table
of verdicts is left out, the counts stay.

The readers' answers are recorded in DIR (tests/reader_answers/ by default),
one READER.tsv each: the line `# READER VERSION` (its Debian package's
version), the line `# recorded by: COMMAND`, then one row per file: name,
SHA-256 of its bytes, verdict, message. A reader whose installed version is
the recorded one is not asked about a file whose name and bytes are in its
record: the recorded answer is taken. Any other file, and every file of a
reader whose version differs, is asked anew; for such a reader a line names
both versions, the files whose verdict changed, and the command that records
the new answers. --record (with --generate) asks every reader anew about
the generated cases and the committed defect fixtures, and writes DIR.

--require PERCENT makes the exit status 1 when the agreement in all is below
PERCENT; with --require-each also when any one icon has a reader whose
verdict the program did not predict. --require-each-reader PERCENT makes it
1 when any one reader's agreement is below PERCENT. --known TSV (lines of
icon and reader, tab-separated; # starts a comment) names the disagreements
known to stay: any other makes the exit status 1, and so does a known one
that now agrees, so that the list stays exact. Otherwise the exit status is
0 once the table is printed.
"""
import argparse
import hashlib
import os
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOP, "tests"))
import make_reader_cases  # noqa: E402
import readers  # noqa: E402

ANSWERS = os.path.join(TOP, "tests", "reader_answers")
FIXTURES = os.path.join(TOP, "tests", "fixtures", "defects")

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


# ---------------------------------------------------------------- recorded answers

def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def key(path, digests):
    """A file's place in the record: its name and its bytes' SHA-256. The
    answer is the bytes' (the message names the file), so the folder the
    file is in does not count."""
    return (os.fsencode(os.path.basename(path)).decode("utf-8", "surrogateescape"), digests[path])


def record_command(count, seed, answers):
    """The command that records the answers, as the record keeps it: from
    the top of the source tree."""
    command = ["bench/reader_agreement.py", "--generate", str(count), "--seed", str(seed), "--record"]
    if os.path.abspath(answers) != ANSWERS:
        command += ["--answers", os.path.abspath(answers)]
    return shlex.join(command)


def runnable(command):
    """A kept command as one to type anywhere."""
    return "cd " + shlex.quote(TOP) + " && /usr/bin/python3 " + command


def read_record(answers, reader):
    """(version, command, {(name, sha256): (verdict, message)}) of a reader's
    record, or None when there is none."""
    path = os.path.join(answers, reader + ".tsv")
    if not os.path.exists(path):
        return None
    version, command, rows = None, None, {}
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for n, line in enumerate(f):
            line = line.rstrip("\n")
            if n == 0:
                fields = line.split(" ", 2)
                if len(fields) != 3 or fields[0] != "#" or fields[1] != reader:
                    sys.exit(f"{path}: the first line is not `# {reader} VERSION`")
                version = fields[2]
            elif line.startswith("# recorded by: "):
                command = line[len("# recorded by: "):]
            elif line and not line.startswith("#"):
                name, sha, verdict, message = (line.split("\t") + [""] * 4)[:4]
                rows[(name, sha)] = (verdict, message)
    return version, command, rows


def brief(message, most=400):
    """A message as the record keeps it: the verdict is what counts, and a
    reader may say the same thing a thousand times over."""
    return message if len(message) <= most else message[:most] + f" ... ({len(message)} characters)"


def write_record(answers, reader, version, command, rows):
    os.makedirs(answers, exist_ok=True)
    path = os.path.join(answers, reader + ".tsv")
    with open(path + "~", "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(f"# {reader} {version}\n# recorded by: {command}\n")
        for (name, sha), (verdict, message) in sorted(rows.items()):
            f.write(f"{name}\t{sha}\t{verdict}\t{brief(readers.clean(message))}\n")
    os.replace(path + "~", path)


def answers_for(paths, answers, record, command):
    """{(path, reader): Verdict}, each from the record where it may be, else
    asked anew; and the lines that tell of readers whose version changed,
    {reader: line}."""
    installed = readers.versions()
    digests = {p: digest(p) for p in paths}
    verdicts, changed, asked = {}, {}, {}
    records = {r: None if record else read_record(answers, r) for r in readers.READERS}
    for r in readers.READERS:
        kept = records[r]
        if kept is not None and kept[0] == installed[r]:
            for p in paths:
                if key(p, digests) in kept[2]:
                    verdict, message = kept[2][key(p, digests)]
                    verdicts[(p, r)] = readers.Verdict(verdict, message)
        asked[r] = tuple(p for p in paths if (p, r) not in verdicts)
    # Readers that need the same files are asked together, so that each
    # batch has all of its readers at work at once.
    for group in sorted(set(asked.values()), key=len):
        if group:
            who = [r for r in readers.READERS if asked[r] == group]
            verdicts.update(readers.ask_all(group, readers=who))
    print("answers: " + "; ".join(
        f"{r} {installed[r]}: {len(paths) - len(asked[r])} recorded, {len(asked[r])} asked" for r in readers.READERS))
    for r in readers.READERS:
        kept = records[r]
        if record or kept is None:
            if not record:
                changed[r] = (f"{r}: no answers recorded in {os.path.join(answers, r + '.tsv')}; record them with: "
                              + runnable(command))
            continue
        if kept[0] == installed[r]:
            continue
        differ = []
        for p in paths:
            old = kept[2].get(key(p, digests))
            if old is not None and old[0] != verdicts[(p, r)].verdict:
                differ.append(f"{key(p, digests)[0]} ({old[0]} -> {verdicts[(p, r)].verdict})")
        changed[r] = (f"{r}: installed {installed[r]}, recorded {kept[0]}; {len(differ)} answers changed"
                      + (": " + ", ".join(differ) if differ else "")
                      + "; record the new answers with: " + runnable(kept[1] or command))
    return verdicts, changed, installed, digests


def record_answers(answers, paths, verdicts, installed, digests, command):
    for r in readers.READERS:
        rows = {key(p, digests): (verdicts[(p, r)].verdict, verdicts[(p, r)].message) for p in paths}
        write_record(answers, r, installed[r], command, rows)
    print(f"recorded the answers of {len(paths)} files in {answers}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--recursive", action="store_true")
    parser.add_argument("--generate", type=int, metavar="N", help="N cases of tests/make_reader_cases.py instead")
    parser.add_argument("--seed", type=int, default=1, help="with --generate: the cases' seed")
    parser.add_argument("--record", action="store_true",
                        help="with --generate: ask every reader anew and record the answers")
    parser.add_argument("--answers", default=ANSWERS, help="the recorded answers' folder")
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--verdicts", help="the program's CHECK=ALL table (VARDOM.TSV)")
    source.add_argument("--program", help="the program, run with CHECK=ALL over FOLDER")
    parser.add_argument("--matrix", help="write file, reader, verdict, message here")
    parser.add_argument("--require", type=float, metavar="PERCENT",
                        help="exit 1 when the agreement in all is below PERCENT")
    parser.add_argument("--require-each", action="store_true",
                        help="with --require: exit 1 also when any one icon disagrees")
    parser.add_argument("--require-each-reader", type=float, metavar="PERCENT",
                        help="exit 1 when any one reader's agreement is below PERCENT")
    parser.add_argument("--known", metavar="TSV",
                        help="the disagreements known (icon, reader): exit 1 on any other, and on one of "
                             "them that now agrees")
    args = parser.parse_args()
    if (args.folder is None) == (args.generate is None):
        parser.error("give a FOLDER or --generate N")
    if args.generate is not None and args.generate < 1:
        parser.error("--generate takes a number from 1")
    if args.record and args.generate is None:
        parser.error("--record needs --generate")
    for option in ("require", "require_each_reader", "known"):
        value = getattr(args, option)
        if value is not None and not (args.verdicts or args.program):
            parser.error(f"--{option.replace('_', '-')} needs --verdicts or --program")
        if option != "known" and value is not None and not 0 <= value <= 100:
            parser.error(f"--{option.replace('_', '-')} takes a percentage from 0 to 100")
    if args.require_each and args.require is None:
        parser.error("--require-each needs --require")

    if args.generate is not None:
        with tempfile.TemporaryDirectory(prefix="reader-cases-") as folder:
            make_reader_cases.write(args.generate, args.seed, folder)
            compare(args, folder, icons(folder, False), record_command(args.generate, args.seed, args.answers))
    else:
        paths = icons(args.folder, args.recursive)
        if not paths:
            sys.exit(f"no *.ico in {args.folder}")
        compare(args, args.folder, paths, record_command(3000, 1, args.answers))


def compare(args, folder, paths, command):
    fixtures = icons(FIXTURES, False) if args.record else []
    verdicts, changed, installed, digests = answers_for(paths + fixtures, args.answers, args.record, command)
    if args.record:
        record_answers(args.answers, paths + fixtures, verdicts, installed, digests, command)
    names = {p: encode_name(os.fsencode(os.path.relpath(p, folder))) for p in paths}

    if args.matrix:
        with open(args.matrix, "w", encoding="utf-8") as f:
            f.write("file\treader\tverdict\tmessage\n")
            for p in paths:
                for r in readers.READERS:
                    v = verdicts[(p, r)]
                    f.write(f"{names[p]}\t{r}\t{v.verdict}\t{readers.clean(v.message)}\n")

    if args.generate is None:
        width = max(len(n) for n in names.values())
        print(f"{'icon':{width}}  " + "  ".join(f"{r:11}" for r in readers.READERS))
        for p in paths:
            print(f"{names[p]:{width}}  " + "  ".join(f"{SHORT[verdicts[(p, r)].verdict]:11}"
                                                      for r in readers.READERS))
    counts = {r: {k: sum(verdicts[(p, r)].verdict == k for p in paths) for k in SHORT} for r in readers.READERS}
    print(f"{len(paths)} icons; " + "; ".join(
        f"{r}: {c['reads']} reads, {c['warns']} warns, {c['refuses']} refuses" for r, c in counts.items()))
    for line in changed.values():
        print(line)

    if not (args.verdicts or args.program):
        return
    if args.program:
        # One run per folder that holds icons, as the program catalogues one.
        predicted = {}
        for place in sorted({os.path.dirname(p) for p in paths}):
            predicted.update(run_program(args.program, place))
    else:
        predicted = read_program_tsv(args.verdicts, os.getcwd())
    real = {p: os.path.realpath(os.fsencode(p)) for p in paths}
    disagreements = []
    total = 0
    shares = {}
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
        shares[r] = agree
        print(f"  {r:12} {agree}/{len(paths)} ({100 * agree / len(paths):.1f}%)")
    pairs = len(paths) * len(readers.READERS)
    print(f"  {'in all':12} {total}/{pairs} ({100 * total / pairs:.1f}%)")
    if disagreements:
        print(f"\n{len(disagreements)} disagreements (icon, reader: the reader's verdict, the program's):")
        for p, r, said in disagreements:
            v = verdicts[(p, r)]
            message = f" ({v.message})" if v.message else ""
            print(f"  {names[p]}, {r}: {v.verdict}{message}; the program says {said}")
    failed = []
    # Compared without the rounding of the printed share.
    if args.require is not None and 100 * total < args.require * pairs:
        failed.append(f"agreement in all {100 * total / pairs:.1f}% is below the {args.require:g}% required")
    if args.require is not None and args.require_each:
        disagreeing = sorted({p for p, _, _ in disagreements}, key=os.fsencode)
        if disagreeing:
            failed.append(f"{len(disagreeing)} icons disagree: " + ", ".join(names[p] for p in disagreeing))
    if args.require_each_reader is not None:
        for r in readers.READERS:
            if 100 * shares[r] < args.require_each_reader * len(paths):
                failed.append(f"{r} agrees on {100 * shares[r] / len(paths):.1f}% of the icons, below the "
                              f"{args.require_each_reader:g}% required")
    if args.known is not None:
        with open(args.known, encoding="utf-8") as f:
            known = {tuple(line.rstrip("\n").split("\t")[:2]) for line in f if line.strip() and not line.startswith("#")}
        found = {(names[p], r) for p, r, _ in disagreements}
        new = sorted(found - known)
        gone = sorted(known - found)
        if new:
            failed.append(f"{len(new)} disagreements not known before: " + ", ".join(f"{n} ({r})" for n, r in new))
        if gone:
            failed.append(f"{len(gone)} known disagreements now agree (take them out of {args.known}): " +
                          ", ".join(f"{n} ({r})" for n, r in gone))
    if failed:
        # A reader that is not the one the program was measured against is
        # named first: its new answers may be why.
        failed = list(changed.values()) + failed
    sys.stdout.flush()
    for reason in failed:
        print(f"{os.path.basename(sys.argv[0])}: {reason}", file=sys.stderr)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
