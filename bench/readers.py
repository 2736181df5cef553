#!/usr/bin/python3
"""Five real icon readers asked about files, each answer a verdict:
`reads` (an image comes out and the reader says nothing), `warns` (an image
comes out and the reader says something) or `refuses` (no image, a crash, or
no answer within 20 seconds).

    gdk-pixbuf   GdkPixbuf.Pixbuf.new_from_file(path) through python3-gi;
                 refuses when it raises, never warns
    pillow       `with Image.open(path) as im: im.load()` under
                 warnings.catch_warnings(record=True); refuses when it
                 raises, warns when a warning other than ResourceWarning or
                 DeprecationWarning is recorded
    imagemagick  `identify PATH`; refuses when the exit status is not 0 or
                 standard output is empty, warns when standard error is not
    icotool      `icotool -x -o DIR PATH`; refuses when the exit status is not
                 0 or no PNG is written, warns when standard error is not
    chromium     one headless browser (selenium, chromedriver) for all files,
                 each loaded as <img src="file://...">; refuses when
                 naturalWidth is 0 once it has loaded or failed, never warns;
                 an image that loads with a size but paints no pixel at all on
                 a canvas reads, with "nothing painted" as its message

Every reader but the browser runs in a child process of its own per file, so
that a crash or a hang costs only that verdict. The files are asked in
parallel. Used as a program, prints file, reader, verdict and message as
tab-separated lines:

    readers.py FILE...
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

READERS = ["gdk-pixbuf", "chromium", "imagemagick", "icotool", "pillow"]
LIMIT = 20  # seconds
PYTHON = "/usr/bin/python3"  # Debian's, with python3-gi and python3-pil

GDK_PIXBUF = r"""
import json, sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
try:
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
except Exception as e:
    print(json.dumps({"verdict": "refuses", "message": getattr(e, "message", None) or str(e)}))
else:
    print(json.dumps({"verdict": "reads", "message": "", "size": [pixbuf.get_width(), pixbuf.get_height()]}))
"""

PILLOW = r"""
import json, sys, warnings
from PIL import Image
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    try:
        with Image.open(sys.argv[1]) as im:
            im.load()
            size = list(im.size)
    except Exception as e:
        print(json.dumps({"verdict": "refuses", "message": type(e).__name__ + ": " + str(e)}))
        sys.exit(0)
said = [str(w.message) for w in caught if not issubclass(w.category, (ResourceWarning, DeprecationWarning))]
print(json.dumps({"verdict": "warns" if said else "reads", "message": "; ".join(said), "size": size}))
"""


class Verdict:
    def __init__(self, verdict, message="", size=None):
        self.verdict, self.message, self.size = verdict, message, size

    def __repr__(self):
        return f"Verdict({self.verdict!r}, {self.message!r}, {self.size!r})"


def one_line(text, path):
    """The message (text, or bytes as a reader wrote them) on one line, the
    file's path written as its name."""
    path = os.fsencode(path)
    name = os.path.basename(path)
    if isinstance(text, str):
        text = os.fsencode(text)
    text = text.replace(os.path.abspath(path), name).replace(path, name)
    text = text.decode("utf-8", "replace")
    return " | ".join(line.strip() for line in text.splitlines() if line.strip())


def run(command, **kwargs):
    """(returncode or None on a hang, stdout, stderr) of a child process."""
    try:
        out = subprocess.run(command, capture_output=True, timeout=LIMIT, **kwargs)
    except subprocess.TimeoutExpired:
        return None, b"", b""
    return out.returncode, out.stdout, out.stderr


def ended(code):
    if code is None:
        return f"no answer within {LIMIT} s"
    if code < 0:
        return f"killed by signal {-code}"
    return f"exit status {code}"


def python_reader(program, path):
    code, out, err = run([PYTHON, "-c", program, os.fsdecode(os.path.abspath(path))])
    if code != 0:
        return Verdict("refuses", one_line(ended(code).encode() + b": " + err[-400:], path))
    answer = json.loads(out.decode("utf-8").strip().splitlines()[-1])
    return Verdict(answer["verdict"], one_line(answer["message"], path), answer.get("size"))


def gdk_pixbuf(path):
    return python_reader(GDK_PIXBUF, path)


def pillow(path):
    return python_reader(PILLOW, path)


def imagemagick(path):
    code, out, err = run(["identify", os.path.abspath(path)])
    err = one_line(err, path)
    if code != 0 or not out.strip():
        return Verdict("refuses", err or ended(code))
    first = out.decode("utf-8", "replace").split()
    size = [int(v) for v in first[2].split("x")] if len(first) > 2 and "x" in first[2] else None
    return Verdict("warns" if err else "reads", err, size)


def icotool(path):
    with tempfile.TemporaryDirectory(prefix="readers-icotool-") as out_dir:
        code, _, err = run(["icotool", "-x", "-o", out_dir, os.path.abspath(path)])
        written = [n for n in os.listdir(out_dir) if n.endswith(".png")]
    err = one_line(err, path)
    if code != 0 or not written:
        return Verdict("refuses", err or (ended(code) if code != 0 else "no PNG written"))
    return Verdict("warns" if err else "reads", err, None)


# ---------------------------------------------------------------- chromium

LOAD_ALL = """
const [urls, limit, done] = arguments;
const results = new Array(urls.length);
let left = urls.length;
if (left === 0) done(results);
urls.forEach((url, i) => {
  const img = document.createElement("img");
  let settled = false;
  const finish = (how) => {
    if (settled) return;
    settled = true;
    let painted = -1;
    if (how === "load" && img.naturalWidth > 0) {
      try {
        const canvas = document.createElement("canvas");
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const context = canvas.getContext("2d");
        context.drawImage(img, 0, 0);
        const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
        painted = 0;
        for (let k = 3; k < data.length; k += 4) if (data[k]) painted++;
      } catch (e) {
        painted = -1;
      }
    }
    results[i] = [how, img.naturalWidth, img.naturalHeight, painted];
    img.remove();
    if (--left === 0) done(results);
  };
  img.onload = () => finish("load");
  img.onerror = () => finish("error");
  setTimeout(() => finish("no answer within " + limit / 1000 + " s"), limit);
  document.body.appendChild(img);
  img.src = url;
});
"""


class Chromium:
    """One headless Chromium for every file asked of it."""

    def __init__(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.profile = tempfile.mkdtemp(prefix="readers-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--user-data-dir=" + self.profile,
                         # lets the page read its images' pixels back (a file:// image
                         # otherwise taints the canvas); decoding is the same
                         "--allow-file-access-from-files"]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # chromium's sandbox refuses root
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(LIMIT + 60)
        self.page = os.path.join(self.profile, "page.html")
        with open(self.page, "w") as f:
            f.write("<!DOCTYPE html><html><head><title>readers</title></head><body></body></html>")

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def ask(self, paths):
        self.driver.get("file://" + urllib.parse.quote(self.page))
        urls = ["file://" + urllib.parse.quote(os.path.abspath(os.fsencode(p))) for p in paths]
        answers = self.driver.execute_async_script(LOAD_ALL, urls, LIMIT * 1000)
        verdicts = []
        for how, width, height, painted in answers:
            if width:
                # Not part of the verdict: an image of its size that shows
                # nothing at all is worth saying beside it.
                said = "naturalWidth %d but nothing painted" % width if painted == 0 else ""
                verdicts.append(Verdict("reads", said, [width, height]))
            else:
                verdicts.append(Verdict("refuses", "naturalWidth 0 (" + how + " event)"
                                        if how in ("load", "error") else "naturalWidth 0 (" + how + ")"))
        return verdicts


def chromium_all(paths, batch=100):
    """Verdicts of one browser for every path; a batch that breaks the browser
    is asked again one file at a time in a new one."""
    verdicts = {}
    browser = Chromium()
    try:
        for start in range(0, len(paths), batch):
            part = paths[start:start + batch]
            try:
                verdicts.update(zip(part, browser.ask(part)))
                continue
            except Exception:  # the browser or its page died: one by one
                browser.close()
                browser = Chromium()
            for p in part:
                try:
                    verdicts[p] = browser.ask([p])[0]
                except Exception as e:
                    verdicts[p] = Verdict("refuses", one_line("browser failed: " + str(e).splitlines()[0], p))
                    browser.close()
                    browser = Chromium()
    finally:
        browser.close()
    return verdicts


ASK = {"gdk-pixbuf": gdk_pixbuf, "pillow": pillow, "imagemagick": imagemagick, "icotool": icotool}


def ask_all(paths, readers=READERS, jobs=None):
    """{(path, reader): Verdict} for every path and reader."""
    paths = list(paths)
    jobs = jobs or min(8, len(os.sched_getaffinity(0)))  # the cores this process may run on
    result = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs + 1) as pool:
        browser = pool.submit(chromium_all, paths) if "chromium" in readers else None
        futures = {pool.submit(ASK[r], p): (p, r) for p in paths for r in readers if r != "chromium"}
        for future in concurrent.futures.as_completed(futures):
            result[futures[future]] = future.result()
        if browser is not None:
            for p, v in browser.result().items():
                result[(p, "chromium")] = v
    return result


def clean(text):
    """A message fit for one TSV field."""
    return text.encode("utf-8", "replace").decode("utf-8").replace("\t", " ").replace("\n", " ")


def main():
    paths = sys.argv[1:]
    if not paths:
        sys.exit("usage: readers.py FILE...")
    verdicts = ask_all(paths)
    for p in paths:
        for r in READERS:
            v = verdicts[(p, r)]
            print(f"{p}\t{r}\t{v.verdict}\t{clean(v.message)}")


if __name__ == "__main__":
    main()
