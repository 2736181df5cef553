#!/usr/bin/env python3
"""The index of INDEX=HTML in a real browser: Debian's chromium, headless,
driven by Selenium through chromium-driver.

    check_index_browser.py VARDOMEL WORKDIR ARTEFACTS ICONDIR...

Every .ico file under the ICONDIRs is copied, under its own name, into
WORKDIR/icons, with copies of one of them under hostile names; vardomel runs
there without and with INDEX=HTML (and again with CHECK=ALL and RENDER=ALL
into WORKDIR/full). Checked: the console, the pages and the table are the
same both ways; every page image loads at 640 x 480, the first at once and
the others when scrolled near; each cell's title is the real name of the file
whose icon it shows (the cell's bytes are compared with the classic drawing
of the file its row links to); a cell leads to its row and a row's picture to
its cell, each scrolled into view; a row's picture is its cell's pixels (the
screenshot against the page file); following a row's link reaches its file.
The filter: the count and the first result right under the box, every
matching cell marked on every page and the pages without one folded away,
"No icon matches", Enter to the first match, a finding's code matched,
`#q=` in the address restored after going to an icon and back, and all of it
with the page images held back. At 390 x 844: no text below 12 px, no tap
target below 24 px, nothing wider than the screen. The focus mark stands out
on every page colour. Printed on A4: no filter box, two pages a sheet.
Without JavaScript: the note that the table lists every icon. No name ran a
script, opened a dialog or added an element. A screenshot is left in
ARTEFACTS. Prints "ok" or the failures.
"""
import atexit
import base64
import io
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service

import page_geometry as g

CELL = g.CELL
CELLS_A_PAGE = g.CELLS_A_PAGE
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
# The document's own elements: 39 whatever it holds, 6 for each page (with
# its entry in the list of pages), 3 for each page's heading in the table,
# 15 for each icon's row, 1 for each dot or underscore of its real name (a
# break) and 1 for its cell.
FIXED, PER_PAGE, PER_HEADING, PER_ROW, PER_CELL = 39, 6, 3, 15, 1
PHONE = (390, 844)
SMALLEST_TEXT, SMALLEST_TARGET = 12, 24
# The printable height of an A4 sheet with the index's margins.
A4 = {"paperWidth": 8.27, "paperHeight": 11.69, "preferCSSPageSize": True}
# The page palette, as the page header holds it: the colours COLOR= offers.
PALETTE_AT, PALETTE_SIZE = 54, 16
ROW_BYTES = g.ROW_BYTES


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
    # Three pages at least, so that a filter has pages to fold away.
    for i in range(max(0, 2 * CELLS_A_PAGE + 1 - len(found) - len(HOSTILE))):
        data = bytearray(model)
        data[300] = (data[300] + 1 + i) % 256
        open(os.path.join(icons, f"more-{i:03}.ico"), "wb").write(bytes(data))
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
    return g.icon_lines(page, g.cell_number(row, column))


def run(vardomel, work, extra, icons="icons/"):
    out = subprocess.run([vardomel, "PATH=" + icons] + extra, cwd=work, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, check=False)
    pages = {n: open(os.path.join(work, n), "rb").read() for n in sorted(os.listdir(work)) if n.endswith(".BMP")}
    return out.returncode, out.stdout, pages


# Each browser's profile, removed when the check ends, whatever way it ends.
PROFILES = []
atexit.register(lambda: [shutil.rmtree(p, ignore_errors=True) for p in PROFILES])


def browser(javascript=True, phone=False, eager=False):
    PROFILES.append(tempfile.mkdtemp(prefix="vardomel-chromium-"))
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1100,1000",
                     "--force-device-scale-factor=1", "--hide-scrollbars",
                     "--user-data-dir=" + PROFILES[-1]]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses root
    if not javascript:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": PHONE[0], "height": PHONE[1], "pixelRatio": 1.0, "touch": True}})
    if eager:
        options.page_load_strategy = "eager"  # the images it holds back never end the load
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def file_of(url):
    parsed = urllib.parse.urlsplit(url)
    if parsed.scheme != "file" or parsed.query or parsed.fragment:
        return None
    return urllib.parse.unquote_to_bytes(parsed.path)


def url_of(path):
    return "file://" + urllib.parse.quote(os.path.abspath(path))


def page_pixels(page, left, top, width, height):
    """The page file's colours of a rectangle of its picture, rows from the top."""
    palette = [tuple(page[PALETTE_AT + 4 * i:PALETTE_AT + 4 * i + 3][::-1]) for i in range(PALETTE_SIZE)]
    rows = []
    for y in range(top, top + height):
        line = page[g.position(g.HEIGHT - 1 - y, 0):][:ROW_BYTES]
        rows.append([palette[line[x // 2] >> 4 if x % 2 == 0 else line[x // 2] & 0x0F]
                     for x in range(left, left + width)])
    return rows


def shown_pixels(png):
    image = Image.open(io.BytesIO(png)).convert("RGB")
    return [[image.getpixel((x, y)) for x in range(image.width)] for y in range(image.height)]


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def colours_in(css):
    return [tuple(int(v) for v in m) for m in re.findall(r"rgba?\((\d+), (\d+), (\d+)", css)]


def wait_for(driver, script, *args, tries=100):
    for _ in range(tries):
        value = driver.execute_script(script, *args)
        if value:
            return value
        time.sleep(0.05)
    return driver.execute_script(script, *args)


ROWS = ("return Array.from(document.querySelectorAll('#icons tr[data-cell]')).map(r => {"
        " var c = document.getElementById(r.dataset.cell), pic = r.cells[0].querySelector('a'),"
        " file = r.cells[5].querySelector('a');"
        " return {id: r.id, page: r.cells[1].textContent, row: r.cells[2].textContent, column: r.cells[3].textContent,"
        " shown: r.cells[5].textContent, title: c.getAttribute('title'), cellHref: c.getAttribute('href'),"
        " cell: c.id, picHref: pic.getAttribute('href'), file: file ? file.href : null,"
        " figure: c.parentNode.parentNode.id}; })")
SHOWN = ("return Array.from(document.querySelectorAll('#icons tr[id]')).filter(r => !r.hidden)"
         ".map(r => r.cells[5].textContent)")
MARKED = "return Array.from(document.querySelectorAll('a.cell.hit')).map(c => c.id)"
FOLDED = ("return Array.from(document.querySelectorAll('#pages ~ figure')).filter(f => f.hidden"
          " && getComputedStyle(f).display === 'none').map(f => f.id)")
RESULTS = "return Array.from(document.querySelectorAll('#results li > a:not(.pic)')).map(a => a.textContent)"
IN_VIEW = ("var r = document.getElementById(arguments[0]).getBoundingClientRect();"
           " return r.top >= -1 && r.bottom <= innerHeight + 1 && r.height > 0")


def type_into(driver, text):
    box = driver.find_element("id", "filter")
    box.clear()
    box.send_keys(text)
    return box


def check_cells(driver, rows, pages, names, icons, failures):
    """Each cell against the file its row links to, both ways."""
    titles = []
    for r in rows:
        path = file_of(r["file"] or "")
        if path is None or not os.path.exists(path):
            failures.append(f"{r['title']!r}: its row's link {r['file']} leads to no icon")
            continue
        real = os.path.basename(path)
        if os.path.realpath(os.path.dirname(path)) != os.path.realpath(os.fsencode(icons)):
            failures.append(f"{r['file']}: outside the icon folder")
        expected = real.decode("utf-8", "replace")
        if r["title"] != expected or r["shown"] != expected:
            failures.append(f"cell title {r['title']!r}, row {r['shown']!r}: the file is {expected!r}")
        if r["cellHref"] != "#" + r["id"] or r["picHref"] != "#" + r["cell"]:
            failures.append(f"{expected!r}: cell leads to {r['cellHref']}, row to {r['picHref']}")
        if r["figure"] != "page" + r["page"]:
            failures.append(f"{expected!r}: its cell is in {r['figure']} for page {r['page']}")
        page = pages[list(pages)[int(r["page"]) - 1]]
        if page_cell(page, int(r["row"]), int(r["column"])) != classic_cell(open(path, "rb").read()):
            failures.append(f"{expected!r}: page {r['page']} row {r['row']} column {r['column']} shows another icon")
        titles.append(real)
    if sorted(titles) != names:
        failures.append("the cells' titles are not the directory's names, each once")
    # The cell covers its icon square, in picture pixels.
    covers = driver.execute_script(
        "return Array.from(document.querySelectorAll('a.cell')).map(c => {"
        " var i = c.parentNode.querySelector('img').getBoundingClientRect(), r = c.getBoundingClientRect(),"
        " k = 640 / i.width; return [(r.left - i.left) * k, (r.top - i.top) * k, (r.right - i.left) * k,"
        " (r.bottom - i.top) * k]; })")
    for r, (left, top, right, bottom) in zip(rows, covers):
        x, y = g.icon_origin(g.cell_number(int(r["row"]), int(r["column"])))
        if not (left <= x + 0.5 and right >= x + 32 - 0.5 and top <= y + 0.5 and bottom >= y + 32 - 0.5):
            failures.append(f"{r['title']!r}: its cell {left:.1f},{top:.1f},{right:.1f},{bottom:.1f} misses {x},{y}")


def check_pictures(driver, rows, pages, failures):
    """A row's picture is its cell's pixels: the page file against the screen."""
    for r in rows[:3] + rows[-3:]:
        picture = driver.find_element("css selector", f"#{r['id']} a.pic img")
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", picture)
        if not wait_for(driver, "return arguments[0].complete && arguments[0].naturalWidth === 640", picture):
            failures.append(f"{r['title']!r}: its picture never loaded")
            continue
        x, y = g.icon_origin(g.cell_number(int(r["row"]), int(r["column"])))
        want = page_pixels(pages[list(pages)[int(r["page"]) - 1]], x, y, 32, 32)
        if shown_pixels(picture.screenshot_as_png) != want:
            failures.append(f"{r['title']!r}: its row's picture is not its cell")


def check_links(driver, rows, failures):
    """Cell to row and row to cell, scrolled to; a row's link to its file."""
    for r in rows[:2] + rows[-2:]:
        driver.execute_script("window.scrollTo(0, 0)")
        driver.execute_script("document.getElementById(arguments[0]).click()", r["cell"])
        if driver.execute_script("return location.hash") != "#" + r["id"] or not driver.execute_script(IN_VIEW,
                                                                                                        r["id"]):
            failures.append(f"{r['title']!r}: its cell leads to {driver.execute_script('return location.hash')}")
        driver.execute_script("document.querySelector(arguments[0]).click()", f"#{r['id']} a.pic")
        if driver.execute_script("return location.hash") != "#" + r["cell"] or not driver.execute_script(IN_VIEW,
                                                                                                          r["cell"]):
            failures.append(f"{r['title']!r}: its row leads to {driver.execute_script('return location.hash')}")


def check_filter(driver, rows, names, failures):
    total = f"{len(rows):,}"
    by_name = {r["shown"]: r for r in rows}
    # A name that no other name holds: its row, its cell, its result alone.
    typed = [n.decode() for n in names if n not in HOSTILE and all(32 <= c < 127 for c in n)
             and sum(n.lower() in m.lower() for m in names) == 1][:6]
    typed += [n.decode() for n in HOSTILE[:3]]
    for name in typed:
        type_into(driver, name)
        shown, marked, results = (driver.execute_script(q) for q in (SHOWN, MARKED, RESULTS))
        count = driver.find_element("id", "count").text
        if shown != [name] or marked != [by_name[name]["cell"]] or results != [name] or count != f"1 of {total}":
            failures.append(f"typing {name!r} leaves {shown}, marks {marked}, says {count!r}, results {results}")
    # A piece that names on two pages or more hold: every cell marked, the
    # pages without one folded away.
    pieces = {}
    for r in rows:
        low = r["shown"].lower()
        for i in range(len(low) - 2):
            pieces.setdefault(low[i:i + 3], set()).add(r["id"])
    pages = {r["page"] for r in rows}
    spread = [p for p, ids in pieces.items() if re.fullmatch(r"[a-z]{3}", p)
              and 2 <= len({r["page"] for r in rows if r["id"] in ids}) < len(pages)]
    piece = max(spread, key=lambda p: (len(pieces[p]), p)) if spread else None
    if piece is None:
        failures.append("no name piece spans two pages and leaves one")
        return None
    type_into(driver, piece)
    matching = [r for r in rows if piece in r["shown"].lower()]
    want_pages = {"page" + r["page"] for r in matching}
    all_pages = {"page" + r["page"] for r in rows}
    marked, folded = set(driver.execute_script(MARKED)), set(driver.execute_script(FOLDED))
    count = driver.find_element("id", "count").text
    results = driver.execute_script(RESULTS)
    if marked != {r["cell"] for r in matching} or folded != all_pages - want_pages:
        failures.append(f"typing {piece!r}: marked {sorted(marked)}, folded {sorted(folded)}")
    if count != f"{len(matching):,} of {total}" or not results or results[0] != matching[0]["shown"]:
        failures.append(f"typing {piece!r}: {count!r}, first result {results[:1]}")
    # Enter goes to the first match.
    driver.find_element("id", "filter").send_keys("\n")
    if driver.execute_script("return document.activeElement.id") != matching[0]["id"] or \
            not driver.execute_script(IN_VIEW, matching[0]["id"]):
        failures.append(f"Enter after {piece!r} does not go to {matching[0]['shown']!r}")
    if not wait_for(driver, "return location.hash === arguments[0]", "#q=" + piece):
        failures.append(f"typing {piece!r} leaves the address {driver.execute_script('return location.hash')}")
    type_into(driver, "no such name \u00e9<b>")
    if driver.find_element("id", "count").text != "No icon matches" or driver.execute_script(SHOWN) or \
            driver.execute_script(MARKED) or driver.execute_script(RESULTS):
        failures.append("a name nothing matches: not said")
    return piece, matching


def check_back(driver, piece, matching, failures):
    """#q= is kept: to an icon's file and back brings the filter again."""
    type_into(driver, piece)
    wait_for(driver, "return location.hash === arguments[0]", "#q=" + piece)
    link = driver.find_element("css selector", f"#{matching[0]['id']} td.name a")
    link.click()
    if file_of(driver.current_url) is None:
        failures.append(f"the icon's link reached {driver.current_url}")
    driver.back()
    wait_for(driver, "return document.getElementById('count').textContent !== ''")
    value = driver.execute_script("return document.getElementById('filter').value")
    if value != piece or set(driver.execute_script(MARKED)) != {r["cell"] for r in matching}:
        failures.append(f"back from an icon: the filter holds {value!r}")


def check_phone(url, failures):
    driver = browser(phone=True)
    try:
        driver.get(url)
        type_into(driver, "a")
        small = driver.execute_script(
            "return Array.from(document.querySelectorAll('body *')).filter(e => e.getClientRects().length &&"
            " Array.from(e.childNodes).some(n => n.nodeType === 3 && n.textContent.trim()) &&"
            " parseFloat(getComputedStyle(e).fontSize) < arguments[0]).map(e => e.tagName + ' ' +"
            " e.textContent.slice(0, 20))", SMALLEST_TEXT)
        tiny = driver.execute_script(
            "return Array.from(document.querySelectorAll('a[href], input, button')).filter(e => {"
            " var r = e.getBoundingClientRect(); return e.getClientRects().length &&"
            " (r.width < arguments[0] || r.height < arguments[0]); }).map(e => e.outerHTML.slice(0, 60))",
            SMALLEST_TARGET)
        width = driver.execute_script("return [document.documentElement.scrollWidth, innerWidth]")
        if small:
            failures.append(f"at {PHONE}: {len(small)} texts below {SMALLEST_TEXT} px, {small[:3]}")
        if tiny:
            failures.append(f"at {PHONE}: {len(tiny)} tap targets below {SMALLEST_TARGET} px, {tiny[:3]}")
        if width[0] > width[1] or width[1] != PHONE[0]:
            failures.append(f"at {PHONE}: {width[0]} px wide in {width[1]}")
    finally:
        driver.quit()


def check_held_back(url, name, failures):
    """The page images held back, the filter works all the same."""
    driver = browser(eager=True)
    try:
        driver.execute_cdp_cmd("Fetch.enable", {"patterns": [{"urlPattern": "*.BMP"}]})
        driver.get(url)
        type_into(driver, name)
        count = driver.find_element("id", "count").text
        loaded = driver.execute_script("return Array.from(document.images).filter(i => i.naturalWidth > 0).length")
        if loaded or not count.startswith("1 of") or driver.execute_script(RESULTS) != [name]:
            failures.append(f"with the images held back ({loaded} loaded): {count!r}")
    finally:
        driver.quit()


def check_print(driver, pages, failures):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    hidden = driver.execute_script("return getComputedStyle(document.getElementById('find')).display")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    if hidden != "none":
        failures.append(f"printed, the filter shows ({hidden})")
    # The pages alone: two to each sheet, the first with the heading.
    driver.execute_script("document.getElementById('icons').style.display = 'none';"
                          "document.getElementById('icons').previousElementSibling.style.display = 'none'")
    pdf = base64.b64decode(driver.execute_cdp_cmd("Page.printToPDF", A4)["data"])
    sheets = len(re.findall(rb"/Type\s*/Page[^s]", pdf))
    sizes = set(re.findall(rb"/MediaBox\s*\[([^\]]*)\]", pdf))
    driver.execute_script("document.getElementById('icons').style.display = '';"
                          "document.getElementById('icons').previousElementSibling.style.display = ''")
    if sheets != math.ceil(len(pages) / 2):
        failures.append(f"{len(pages)} pages printed on {sheets} sheets")
    a4 = [[float(v) for v in size.split()[2:]] for size in sizes]
    if not a4 or any(abs(w - 595.3) > 1 or abs(h - 841.9) > 1 for w, h in a4):
        failures.append(f"printed on {sizes}, not A4")


def check_without_script(url, failures):
    driver = browser(javascript=False)
    try:
        driver.get(url)
        note = driver.find_element("id", "nojs")
        if not note.is_displayed() or "the table below lists every icon" not in note.text or \
                driver.find_element("id", "filter").is_displayed():
            failures.append(f"without JavaScript: {note.text!r}")
    finally:
        driver.quit()


def check_focus(driver, rows, pages, failures):
    """The focus mark stands out from every colour a page can have."""
    driver.execute_script("document.getElementById(arguments[0]).focus()", rows[0]["cell"])
    driver.execute_script("document.getElementById(arguments[0]).classList.add('here')", rows[0]["cell"])
    style = driver.execute_script("var s = getComputedStyle(document.getElementById(arguments[0]));"
                                  " return [s.outlineStyle, s.outlineWidth, s.outlineColor, s.boxShadow]",
                                  rows[0]["cell"])
    marks = colours_in(style[2]) + colours_in(style[3])
    page = next(iter(pages.values()))
    palette = [tuple(page[PALETTE_AT + 4 * i:PALETTE_AT + 4 * i + 3][::-1]) for i in range(PALETTE_SIZE)]
    if style[0] == "none" or float(style[1].rstrip("px")) < 2:
        failures.append(f"the focus mark is {style}")
    for colour in palette:
        if not any(contrast(colour, mark) >= 3 for mark in marks):
            failures.append(f"the focus mark {style} is lost on a page of {colour}")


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
    full = os.path.join(work, "full")
    os.makedirs(full)
    checked = [run(vardomel, full, ["CHECK=ALL", "RENDER=ALL"] + extra, "../icons/") +
               (open(os.path.join(full, "VARDOM.TSV"), "rb").read(),) for extra in ([], ["INDEX=HTML"])]
    if checked[0] != checked[1]:
        failures.append("the console, the pages or the table differ with INDEX=HTML and CHECK=ALL")
    names = sorted(n for n in os.listdir(os.fsencode(icons)) if n.lower().endswith(b".ico"))
    pages = indexed[2]
    url = url_of(os.path.join(work, "VARDOM.HTM"))
    driver = browser()
    try:
        driver.get(url)
        title = driver.title
        images = driver.execute_script(
            "return Array.from(document.querySelectorAll('figure img')).map(i => [i.getAttribute('src'),"
            " i.complete && i.naturalWidth > 0, i.getAttribute('loading')])")
        if [i[0] for i in images] != list(pages):
            failures.append(f"page images {[i[0] for i in images]} for pages {list(pages)}")
        if [i[2] for i in images] != [None] + ["lazy"] * (len(pages) - 1) or not images[0][1]:
            failures.append(f"page images loaded as {images}")
        for src in list(pages):
            image = driver.find_element("css selector", f'figure img[src="{src}"]')
            driver.execute_script("arguments[0].scrollIntoView()", image)
            size = wait_for(driver, "return arguments[0].complete && arguments[0].naturalWidth &&"
                            " [arguments[0].naturalWidth, arguments[0].naturalHeight]", image)
            if size != [640, 480]:
                failures.append(f"{src}: loaded as {size}")
        rows = driver.execute_script(ROWS)
        if len(rows) != len(names):
            failures.append(f"{len(rows)} cells for {len(names)} icons")
        check_cells(driver, rows, pages, names, icons, failures)
        # No name made an element, a script, a dialog or a changed title.
        headings = -(-len(names) // CELLS_A_PAGE)
        breaks = sum(r["shown"].count(".") + r["shown"].count("_") for r in rows)
        elements = driver.execute_script("return document.getElementsByTagName('*').length")
        want = FIXED + PER_PAGE * len(pages) + PER_HEADING * headings + (PER_ROW + PER_CELL) * len(names) + breaks
        if elements != want:
            failures.append(f"{elements} elements, {want} expected")
        check_pictures(driver, rows, pages, failures)
        check_links(driver, rows, failures)
        # Following a row's link: every hostile name's, and the first few.
        for i, r in enumerate(rows):
            if i >= 4 and os.fsencode(r["title"]) not in HOSTILE:
                continue
            driver.execute_script("document.querySelector(arguments[0]).click()", f"#{r['id']} td.name a")
            reached = file_of(driver.current_url)
            if reached is None or not os.path.exists(reached) or not os.path.samefile(reached, file_of(r["file"])):
                failures.append(f"{r['title']!r}: following its row's link reached {driver.current_url}")
            driver.back()
        filtered = check_filter(driver, rows, names, failures)
        if filtered:
            check_back(driver, *filtered, failures)
        check_focus(driver, rows, pages, failures)
        driver.get(url)
        check_print(driver, pages, failures)
        try:
            driver.switch_to.alert
            failures.append("a dialog opened")
        except NoAlertPresentException:
            pass
        if driver.execute_script("return document.scripts.length") != 1 or title != "Vardomel catalogue VARDOM":
            failures.append(f"scripts or the title changed: {title!r}")
        for message in sorted({entry["message"] for entry in driver.get_log("browser")}):
            failures.append(f"browser: {message}")
        # With CHECK=ALL a finding's code finds the icons that have it.
        driver.get(url_of(os.path.join(full, "VARDOM.HTM")))
        codes = driver.execute_script(
            "return Array.from(document.querySelectorAll('#icons tr[id]')).map(r =>"
            " Array.from(r.querySelectorAll('code')).map(c => c.textContent))")
        counted = {}
        for row_codes in codes:
            for code in set(row_codes):
                counted[code] = counted.get(code, 0) + 1
        code = min(counted, key=lambda c: (counted[c], c)) if counted else None
        if code is None or not any(c.isalpha() for c in code):
            failures.append(f"no finding in the full check's index: {counted}")
        else:
            type_into(driver, code)
            shown = driver.execute_script(SHOWN)
            if len(shown) < counted[code]:
                failures.append(f"typing the code {code!r} leaves {len(shown)} of its {counted[code]} icons")
        drawn = set(driver.execute_script(
            "return Array.from(document.querySelectorAll('#icons tr[id]')).map(r => r.cells[9].textContent)"))
        if not drawn <= {"drawn", "in the page colour only (invisible on this page)",
                         "the classic way (no rule decodes it)"} or "drawn" not in drawn:
            failures.append(f"how the cells were drawn: {drawn}")
        driver.get(url)
        type_into(driver, filtered[0] if filtered else "a")
        driver.execute_script("document.querySelector('a.cell.hit').scrollIntoView({block: 'center'})")
        os.makedirs(artefacts, exist_ok=True)
        driver.save_screenshot(os.path.join(artefacts, "index.png"))
    finally:
        driver.quit()
    check_phone(url, failures)
    check_held_back(url, rows[0]["shown"] if rows else "", failures)
    check_without_script(url, failures)
    print("\n".join(failures) if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
