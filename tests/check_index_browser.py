#!/usr/bin/env python3
"""The index of INDEX=HTML in a real browser: Debian's chromium, headless,
driven by Selenium through chromium-driver.

    check_index_browser.py VARDOMEL WORKDIR ARTEFACTS ICONDIR...

Every .ico file under the ICONDIRs is copied, under its own name, into
WORKDIR/icons, with copies of one of them under hostile names; vardomel runs
there without and with INDEX=HTML. Checked: the console and the pages are the
same both ways; every page image loads at 640 x 480; each area's title is
the real name of the file whose icon its cell shows (the cell's bytes are
compared with the classic drawing of the file its link leads to); following
a link reaches that file; typing a name into the filter leaves only its row;
no name ran a script, opened a dialog or added an element. A screenshot is
left in ARTEFACTS. Prints "ok" or the failures.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service

CELL = 32
HOSTILE = [
    b'<script>alert(1)<\\script>.ico',
    b'"><img src=x onerror="document.title=\'pwned\'">.ico',
    b"it's & <b>bold<\\b>.ico",
    b"javascript:alert(3).ico",
    b'<svg onload=alert(4)>.ico',
    b"' onmouseover='alert(5).ico",
    b"new\nline.ico",
    b"cr\rtab\t.ico",
    b"ctl\x01\x1b[2J\x7f.ico",
    b"bad\xff\xfe\xed\xa0\x80 \xc3.ico",
    b"#frag?q=1%41&amp;.ico",
    b"caf\xc3\xa9 \xe2\x82\xac.ico",
]
# The document's own elements: 26 whatever it holds, 6 for each page, 3 for
# each page's heading in the table, 10 for each icon's row and 1 for its area.
FIXED, PER_PAGE, PER_HEADING, PER_ROW, PER_AREA = 26, 6, 3, 10, 1


def icon_files(directories):
    found = {}
    for d in directories:
        for root, _, names in os.walk(d):
            for name in sorted(names):
                path = os.path.join(root, name)
                if name.lower().endswith(".ico") and os.path.isfile(path) and not os.path.islink(path):
                    found.setdefault(name, path)
    return found


def make_folder(icons, directories):
    os.makedirs(icons)
    found = icon_files(directories)
    for name, path in found.items():
        shutil.copyfile(path, os.path.join(icons, name))
    model = open(next(iter(found.values())), "rb").read().ljust(766, b"\0")
    for i, name in enumerate(HOSTILE):
        # Each copy differs in one pixel byte, so that its cell tells it apart.
        data = bytearray(model)
        data[200] = (data[200] + 1 + i) % 256
        open(os.path.join(os.fsencode(icons), name), "wb").write(bytes(data))


def classic_cell(data, background=0xFF):
    """The page bytes of a cell as the classic drawing writes them: icon row r
    of 16 bytes from fixed positions, the set mask bits ORed with the
    background, rows listed from the cell's top file row down."""
    rows = []
    for r in range(CELL):
        row = bytearray(data[622 - 16 * r:638 - 16 * r].ljust(16, b"\0"))
        mask = data[762 - 4 * r:766 - 4 * r].ljust(4, b"\0")
        for k in range(4):
            for j in range(4):
                bits = mask[k] >> (6 - 2 * j)
                if bits & 2:
                    row[4 * k + j] |= background & 0xF0
                if bits & 1:
                    row[4 * k + j] |= background & 0x0F
        rows.append(bytes(row))
    return rows


def page_cell(page, row, column):
    cell_x, cell_y = 39 * (column - 1) + 13, 64 * (8 - row) + 10
    return [page[118 + 320 * (cell_y - r) + cell_x:][:16] for r in range(CELL)]


def run(vardomel, work, extra):
    out = subprocess.run([vardomel, "PATH=icons/"] + extra, cwd=work, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, check=False)
    pages = {n: open(os.path.join(work, n), "rb").read() for n in sorted(os.listdir(work)) if n.endswith(".BMP")}
    return out.returncode, out.stdout, pages


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1100,1000",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix="vardomel-chromium-")]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def file_of(url):
    parsed = urllib.parse.urlsplit(url)
    if parsed.scheme != "file" or parsed.query or parsed.fragment:
        return None
    return urllib.parse.unquote_to_bytes(parsed.path)


def main():
    vardomel, work, artefacts = sys.argv[1:4]
    directories = sys.argv[4:]
    icons = os.path.join(work, "icons")
    make_folder(icons, directories)
    failures = []
    plain = run(vardomel, work, [])
    if os.path.exists(os.path.join(work, "VARDOM.HTM")):
        failures.append("an index without INDEX=HTML")
    indexed = run(vardomel, work, ["INDEX=HTML"])
    if plain != indexed:
        failures.append("the console or the pages differ with INDEX=HTML")
    if indexed[0] != 0:
        failures.append(f"exit status {indexed[0]}")
    names = sorted(n for n in os.listdir(os.fsencode(icons)) if n.lower().endswith(b".ico"))
    pages = indexed[2]
    driver = browser()
    try:
        driver.get("file://" + urllib.parse.quote(os.path.abspath(os.path.join(work, "VARDOM.HTM"))))
        title = driver.title
        images = driver.execute_script(
            "return Array.from(document.images).map(i => [i.getAttribute('src'), i.complete, i.naturalWidth,"
            " i.naturalHeight])")
        if [i[0] for i in images] != list(pages):
            failures.append(f"page images {[i[0] for i in images]} for pages {list(pages)}")
        for src, complete, width, height in images:
            if not complete or (width, height) != (640, 480):
                failures.append(f"{src}: loaded {complete}, {width} x {height}")
        rows = driver.execute_script(
            "return Array.from(document.querySelectorAll('#icons tbody tr[data-area]')).map(r => {"
            " var a = document.getElementById(r.dataset.area);"
            " return [r.cells[0].textContent, r.cells[1].textContent, r.cells[2].textContent,"
            " r.cells[4].textContent, a.getAttribute('title'), a.href, a.parentNode.name,"
            " r.cells[4].querySelector('a').href, r.dataset.area, a.coords]; })")
        if len(rows) != len(names):
            failures.append(f"{len(rows)} cells for {len(names)} icons")
        titles = []
        for page, row, column, shown, area_title, href, map_name, row_href, area_id, coords in rows:
            path = file_of(href)
            if path is None or row_href != href or not os.path.exists(path):
                failures.append(f"{area_title!r}: its link {href} leads to no icon")
                continue
            real = os.path.basename(path)
            if os.path.realpath(os.path.dirname(path)) != os.path.realpath(os.fsencode(icons)):
                failures.append(f"{href}: outside the icon folder")
            expected = real.decode("utf-8", "replace")
            if area_title != expected or shown != expected:
                failures.append(f"area title {area_title!r}, row {shown!r}: the file is {expected!r}")
            page_name = list(pages)[int(page) - 1]
            if map_name != f"map{page}":
                failures.append(f"{area_title!r}: in map {map_name} for page {page}")
            if page_cell(pages[page_name], int(row), int(column)) != classic_cell(open(path, "rb").read()):
                failures.append(f"{area_title!r}: page {page} row {row} column {column} shows another icon")
            # The area covers the cell's icon square.
            left, top, right, bottom = (int(v) for v in coords.split(","))
            x, y = 2 * (39 * (int(column) - 1) + 13), 479 - (64 * (8 - int(row)) + 10)
            if not (left <= x and right >= x + CELL and top <= y and bottom >= y + CELL):
                failures.append(f"{area_title!r}: area {coords} misses its icon at {x},{y}")
            titles.append(real)
        if sorted(titles) != names:
            failures.append("the areas' titles are not the directory's names, each once")
        # Following an area's link: every hostile name's, and the first few.
        for i, (page, row, column, shown, area_title, href, map_name, row_href, area_id, coords) in enumerate(rows):
            if i >= 4 and os.fsencode(area_title) not in HOSTILE:
                continue
            driver.execute_script("document.getElementById(arguments[0]).click()", area_id)
            reached = file_of(driver.current_url)
            if reached is None or not os.path.exists(reached) or not os.path.samefile(reached, file_of(href)):
                failures.append(f"{area_title!r}: following its area reached {driver.current_url}")
            driver.back()
        # No name made an element, a script, a dialog or a changed title.
        try:
            driver.switch_to.alert
            failures.append("a dialog opened")
        except NoAlertPresentException:
            pass
        headings = -(-len(names) // 56)
        elements = driver.execute_script("return document.getElementsByTagName('*').length")
        want = FIXED + PER_PAGE * len(pages) + PER_HEADING * headings + (PER_ROW + PER_AREA) * len(names)
        if elements != want:
            failures.append(f"{elements} elements, {want} expected")
        if driver.execute_script("return document.scripts.length") != 1 or title != "Vardomel catalogue VARDOM":
            failures.append(f"scripts or the title changed: {title!r}")
        for message in sorted({entry["message"] for entry in driver.get_log("browser")}):
            failures.append(f"browser: {message}")
        # The filter: a name that no other name holds leaves its row only.
        typed = [n.decode() for n in names if n not in HOSTILE and all(32 <= c < 127 for c in n)
                 and sum(n.lower() in m.lower() for m in names) == 1][:6]
        typed += [n.decode() for n in HOSTILE[:3]]
        box = driver.find_element("id", "filter")
        for name in typed:
            box.clear()
            box.send_keys(name)
            shown = driver.execute_script(
                "return Array.from(document.querySelectorAll('#icons tbody tr[data-area]'))"
                ".filter(r => !r.hidden).map(r => r.cells[4].textContent)")
            marks = driver.execute_script(
                "return Array.from(document.querySelectorAll('.mark')).filter(m => !m.hidden).length")
            if shown != [name] or marks != 1:
                failures.append(f"typing {name!r} leaves {shown}, {marks} cells marked")
        box.clear()
        box.send_keys(typed[0])
        driver.execute_script("document.querySelector('.mark:not([hidden])').scrollIntoView({block: 'center'})")
        os.makedirs(artefacts, exist_ok=True)
        driver.save_screenshot(os.path.join(artefacts, "index.png"))
    finally:
        driver.quit()
    print("\n".join(failures) if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
