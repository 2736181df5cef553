#!/usr/bin/python3
"""Speed at scale: vardomel beside a bare C yardstick that does exactly the
designed reads and writes, and beside ImageMagick making comparable sheets.

    bench.py VARDOMEL YARDSTICK MEASURE SAMPLE_ICONS WORKDIR [--sizes 1000,10000,100000]
             [--magick-sizes 1000] [--strace-sizes 1000,10000] [--repeat 3] [--real DIR]

With --real, also real icons (every .ico under DIR that ImageMagick reads,
repeated to 1,000): vardomel without RENDER=ALL, with it, with
RENDER=ALL DITHER=NO and with CHECK=ALL, beside ImageMagick making comparable pages of their
first images; and bench/colour_error.py's measure over the distinct icons.

Prints wall time, icons per second, peak memory, and system calls (strace -f -c)
beside the design count: per icon 111, per page 485, and about 200 to start.
With --inside-sizes, also runs inside the icons' own folder with no options.
"""
import argparse
import glob
import os
import re
import shutil
import statistics
import subprocess

PAGE_CELLS = 56
DESIGN_PER_ICON = 111
DESIGN_PER_PAGE = 485
DESIGN_START = 200
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def make_icons(samples, directory, count):
    """`count` icons with lower-case 8-character names, so that every open
    goes through the case-insensitive look-up."""
    marker = os.path.join(directory, ".count")
    if os.path.exists(marker) and open(marker).read() == str(count):
        return
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    icons = [open(p, "rb").read() for p in sorted(glob.glob(os.path.join(samples, "*")))]
    for i in range(count):
        with open(os.path.join(directory, "ic%06d.ico" % i), "wb") as f:
            f.write(icons[i % len(icons)])
    open(marker, "w").write(str(count))


def fresh(directory):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    return directory


def timed(measure, argv, cwd, shell=False, statuses=(0,)):
    """Wall seconds and peak resident memory (KiB) of one command, taken by
    the small launcher `measure`; `statuses` are the exit statuses it may
    end with (CHECK=ALL ends with 3 when an icon has an error)."""
    command = [measure] + (["/bin/sh", "-c", argv] if shell else argv)
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False)
    found = re.search(rb"measure: ([\d.]+) (\d+)", done.stderr)
    if done.returncode not in statuses or not found:
        raise SystemExit("%s failed: %s" % (argv, done.stderr.decode(errors="replace")))
    return float(found.group(1)), int(found.group(2))


def syscalls(argv, cwd):
    """System calls of one run, by name, counted by strace -f -c."""
    out = os.path.abspath(os.path.join(cwd, "..", "strace.txt"))
    subprocess.run(["strace", "-f", "-c", "-o", out] + argv, cwd=cwd, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True)
    counts = {}
    for line in open(out):
        m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$", line)
        if m and m.group(2) != "total":
            counts[m.group(2)] = int(m.group(1))
    return counts


def magick_command(run_dir):
    with open(os.path.join(run_dir, "pal.ppm"), "w") as f:
        f.write("P3\n16 1\n255\n" + " ".join("%d %d %d" % c for c in PALETTE) + "\n")
    return ("montage -label '%t' -font Helvetica -pointsize 8 ../icons/*.ico -tile 8x7 -geometry 32x32+24+9 "
            "-background white MIFF:page%02d.miff && mogrify -background white -gravity center -extent 640x480 "
            "+dither -remap pal.ppm -type Palette -define bmp:format=bmp3 -format bmp page*.miff")


def real_icons(source, directory, count=1000):
    """The .ico files under `source` that ImageMagick reads, flat, repeated to `count`."""
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    files = sorted(os.path.join(root, name) for root, _, names in os.walk(source) for name in names
                   if name.lower().endswith(".ico"))
    readable = [f for f in files if subprocess.run(["identify", f + "[0]"], stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL).returncode == 0]
    for i in range(count):
        shutil.copy(readable[i % len(readable)], os.path.join(directory, "re%06d.ico" % i))
    return len(readable)


def real_case(args, vardomel, measure):
    base = os.path.join(args.work, "real")
    distinct = real_icons(args.real, os.path.join(base, "icons"))
    pal = os.path.join(base, "pal.ppm")
    magick = ("montage -label '%t' -font Helvetica -pointsize 8 '../icons/*.ico[0]' -resize 32x32 -tile 8x7 "
              "-geometry 32x32+24+9 -background white MIFF:page%02d.miff && mogrify -background white "
              "-gravity center -extent 640x480 +dither -remap ../pal.ppm -type Palette -define bmp:format=bmp3 "
              "-format bmp page*.miff")
    with open(pal, "w") as f:
        f.write("P3\n16 1\n255\n" + " ".join("%d %d %d" % c for c in PALETTE) + "\n")
    tools = {"classic": ([vardomel, "PATH=../icons/"], False),
             "render-all": ([vardomel, "PATH=../icons/", "RENDER=ALL"], False),
             "dither-no": ([vardomel, "PATH=../icons/", "RENDER=ALL", "DITHER=NO"], False),
             "check-all": ([vardomel, "PATH=../icons/", "CHECK=ALL"], False),
             "imagemagick": (magick, True)}
    walls = {t: [] for t in tools}
    peaks = {t: [] for t in tools}
    for _ in range(args.repeat + 1):
        for tool, (argv, shell) in tools.items():
            wall, peak = timed(measure, argv, fresh(os.path.join(base, "run-" + tool)), shell, (0, 3))
            walls[tool].append(wall)
            peaks[tool].append(peak)
    w = {t: statistics.median(v[1:]) for t, v in walls.items()}
    p = {t: statistics.median(v[1:]) for t, v in peaks.items()}
    print("\n== 1,000 real icons (%d distinct files)" % distinct)
    for tool, wall in w.items():
        print("  %-12s %9.3f s  %10.0f icons/s  peak %7.2f MiB" % (tool, wall, 1000 / wall, p[tool] / 1024))
    print("  check-all / classic wall: %.3f (target <= 1.5)" % (w["check-all"] / w["classic"]))
    print("  check-all / classic peak: %.3f" % (p["check-all"] / p["classic"]))
    print("  render-all / imagemagick wall: %.4f (target <= 0.01)" % (w["render-all"] / w["imagemagick"]))
    print("  render-all / classic wall: %.3f (target <= 3, with dithering)" % (w["render-all"] / w["classic"]))
    print("  RENDER=ALL DITHER=NO / classic wall: %.3f (target <= 2)" % (w["dither-no"] / w["classic"]))
    # How near the cells come to the icons' colours (needs numpy, scipy, scikit-image).
    colour_error = os.path.join(os.path.dirname(os.path.abspath(__file__)), "colour_error.py")
    if subprocess.run(["/usr/bin/python3", "-c", "import numpy, scipy, skimage, PIL"],
                      stderr=subprocess.DEVNULL).returncode == 0:
        print("\n== colour error over the distinct real icons (bench/colour_error.py)")
        subprocess.run(["/usr/bin/python3", colour_error, vardomel, os.path.join(base, "colour"), args.real],
                       check=True)
    else:
        print("\n(colour error left out: apt-get install python3-numpy python3-scipy python3-skimage)")


def busy_case(args, vardomel, measure):
    """1,000 icons catalogued into a current directory of many entries, quiet
    and while another process changes it every 10 ms."""
    base = os.path.join(args.work, "busy")
    icons = os.path.join(base, "icons")
    cwd = os.path.join(base, "cwd")
    make_icons(args.samples, icons, 1000)
    marker = os.path.join(cwd, ".count")
    if not (os.path.exists(marker) and open(marker).read() == str(args.busy)):
        shutil.rmtree(cwd, ignore_errors=True)
        os.makedirs(cwd)
        for i in range(args.busy):
            open(os.path.join(cwd, "entry%06d.dat" % i), "w").close()
        open(marker, "w").write(str(args.busy))
    command = "rm -f VARDOM*.BMP; exec '%s' PATH=../icons/ > ../console.txt" % vardomel
    walls = {"quiet": [], "busy": []}
    for _ in range(args.repeat + 1):
        for case in walls:
            changer = None
            if case == "busy":
                changer = subprocess.Popen(["/bin/sh", "-c", "while :; do touch changing; rm -f changing; sleep 0.01; done"],
                                           cwd=cwd)
            try:
                wall, _ = timed(measure, command, cwd, True)
            finally:
                if changer:
                    changer.kill()
                    changer.wait()
            walls[case].append(wall)
    w = {c: statistics.median(v[1:]) for c, v in walls.items()}
    print("\n== 1,000 icons into a current directory of %d entries" % args.busy)
    print("  quiet %.3f s, changed every 10 ms %.3f s, ratio %.2f (target <= 2)" % (w["quiet"], w["busy"], w["busy"] / w["quiet"]))


def inside_case(args, vardomel, measure, sizes):
    """Where users run it: inside the icon folder itself, no options, the
    console into a file (outside the folder, which holds icons and pages
    only). Before each run the pages go, and the folder is left alone for
    over a second, as a real folder is: a directory changed within the second
    before its scan is read again when looked at."""
    import time
    peaks = {}
    for n in sizes:
        folder = os.path.join(args.work, "inside-%d" % n, "icons")
        make_icons(args.samples, folder, n)
        walls = []
        peak = 0
        for _ in range(args.repeat + 1):
            for page in glob.glob(os.path.join(folder, "VARDOM*.BMP")):
                os.remove(page)
            time.sleep(1.1)
            wall, kib = timed(measure, "exec '%s' > ../console.txt" % vardomel, folder, True)
            walls.append(wall)
            peak = max(peak, kib)
        pages = n // PAGE_CELLS + 1
        assert len(glob.glob(os.path.join(folder, "VARDOM*.BMP"))) == pages
        peaks[n] = peak
        print("\n== %d icons, inside their folder, no options: %.3f s, peak %.2f MiB" %
              (n, statistics.median(walls[1:]), peak / 1024))
    if 100000 in peaks:
        print("inside the folder, peak at 100,000 icons: %.2f MiB (target <= 12)" % (peaks[100000] / 1024))
    if 560 in peaks and 10000 in peaks:
        print("inside the folder, peak at 10,000 / peak at 560: %.2f (target <= 1.3)" % (peaks[10000] / peaks[560]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vardomel")
    parser.add_argument("yardstick")
    parser.add_argument("measure")
    parser.add_argument("samples")
    parser.add_argument("work")
    parser.add_argument("--sizes", default="560,1000,2000,10000,100000")
    parser.add_argument("--magick-sizes", default="1000")
    parser.add_argument("--strace-sizes", default="1000,10000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--real", default="")
    parser.add_argument("--busy", type=int, default=200000, help="entries of the busy current directory; 0: none")
    parser.add_argument("--inside-sizes", default="560,10000,100000",
                        help="icon counts run inside their own folder with no options; empty: none")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",") if s]
    magick_sizes = {int(s) for s in args.magick_sizes.split(",") if s}
    strace_sizes = {int(s) for s in args.strace_sizes.split(",") if s}
    vardomel, yardstick = os.path.abspath(args.vardomel), os.path.abspath(args.yardstick)
    measure = os.path.abspath(args.measure)

    if args.real:
        real_case(args, vardomel, measure)
    results = {}
    for n in sizes:
        base = os.path.join(args.work, "set-%d" % n)
        make_icons(args.samples, os.path.join(base, "icons"), n)
        pages = n // PAGE_CELLS + 1
        # Console output to a regular file, as the figures are judged; the
        # yardstick prints nothing but goes through the same shell.
        tools = {"vardomel": ("exec '%s' PATH=../icons/ > console.txt" % vardomel, True),
                 "yardstick": ("exec '%s' ../icons > console.txt" % yardstick, True)}
        if n in magick_sizes:
            tools["imagemagick"] = (None, True)
        walls = {t: [] for t in tools}
        peaks = {t: 0 for t in tools}
        for _ in range(args.repeat + 1):  # the first round warms the caches and is not counted
            for tool, (argv, shell) in tools.items():
                run_dir = fresh(os.path.join(base, "run-" + tool))
                command = magick_command(run_dir) if tool == "imagemagick" else argv
                wall, peak = timed(measure, command, run_dir, shell)
                walls[tool].append(wall)
                peaks[tool] = max(peaks[tool], peak)
        last_page = os.path.join(base, "run-vardomel", "VARDOM%02d.BMP" % pages)
        assert os.path.getsize(last_page) == 153718, last_page
        assert len(glob.glob(os.path.join(base, "run-vardomel", "VARDOM*.BMP"))) == pages
        result = {"pages": pages, "wall": {t: statistics.median(w[1:]) for t, w in walls.items()}, "peak": peaks}
        if n in strace_sizes:
            plain = {"vardomel": [vardomel, "PATH=../icons/"], "yardstick": [yardstick, "../icons"]}
            for tool in ("vardomel", "yardstick"):
                run_dir = fresh(os.path.join(base, "run-" + tool))
                result.setdefault("calls", {})[tool] = syscalls(plain[tool], run_dir)
        results[n] = result

        print("\n== %d icons, %d pages" % (n, pages))
        for tool, wall in result["wall"].items():
            print("  %-12s %9.3f s  %10.0f icons/s  peak %7.2f MiB" % (tool, wall, n / wall, result["peak"][tool] / 1024))
        w = result["wall"]
        print("  vardomel / yardstick wall: %.3f (target <= 1.10)" % (w["vardomel"] / w["yardstick"]))
        if "imagemagick" in w:
            print("  vardomel / imagemagick wall: %.4f (target <= 0.025)" % (w["vardomel"] / w["imagemagick"]))
        if "calls" in result:
            design = DESIGN_PER_ICON * n + DESIGN_PER_PAGE * pages + DESIGN_START
            for tool, calls in result["calls"].items():
                total = sum(calls.values())
                per_icon = {k: v / n for k, v in sorted(calls.items()) if v >= n}
                print("  %-12s system calls %d, design %d, ratio %.4f (target <= 1.01)" % (tool, total, design, total / design))
                print("  %-12s per icon: %s" % ("", ", ".join("%s %.2f" % kv for kv in per_icon.items())))
                page_writes = calls.get("pwrite64", 0) - 40 * n
                print("  %-12s per page: pwrite64 %.1f (design 481: header and 480 rows)" % ("", page_writes / pages))
    for n in (2000, 100000):
        if n in results:
            w = results[n]["wall"]
            print("vardomel / yardstick wall at %d icons: %.3f (target <= 1.10)" % (n, w["vardomel"] / w["yardstick"]))
    for n in (560, 1000, 10000, 100000):
        if n in results:
            print("peak memory at %d icons: %.2f MiB" % (n, results[n]["peak"]["vardomel"] / 1024))
    if 560 in results and 10000 in results:
        print("peak at 10,000 / peak at 560: %.2f (target <= 1.5)" % (results[10000]["peak"]["vardomel"] / results[560]["peak"]["vardomel"]))
    if 100000 in results:
        print("peak memory at 100,000 icons: %.2f MiB (target <= 12)" % (results[100000]["peak"]["vardomel"] / 1024))
    if args.busy:
        busy_case(args, vardomel, measure)
    inside_sizes = [int(s) for s in args.inside_sizes.split(",") if s]
    if inside_sizes:
        inside_case(args, vardomel, measure, inside_sizes)
    if 1000 in results and 10000 in results:
        r = results[10000]["wall"]["vardomel"] / results[1000]["wall"]["vardomel"]
        print("\n10,000 icons / 1,000 icons wall: %.2f (target <= 11)" % r)
    if 10000 in results:
        print("peak memory at 10,000 icons: %.2f MiB (target <= 8)" % (results[10000]["peak"]["vardomel"] / 1024))
    if 100000 in results:
        print("100,000 icons: %d pages, the last VARDOM%d.BMP complete" % (results[100000]["pages"], results[100000]["pages"]))


if __name__ == "__main__":
    main()
