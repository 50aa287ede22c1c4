#!/usr/bin/python3
"""Checks the day's page of the bundled example's golden case.

  html_page_check.py page CASE_DIR      the page as written (strict HTML5,
                                        its table and charts against qrv.rpt,
                                        outside text escaped, nothing outside)
  html_page_check.py browser CASE_DIR   the page opened in headless Chromium:
                                        the rendered DOM holds one chart per
                                        flagged security with all its bars,
                                        a screenshot shows them drawn, and
                                        clicks on the table's headings sort it

CASE_DIR's expected/qrv.html and expected/qrv.rpt are what the golden test
holds the program's output to. Exits 1 on any fault, and when Chromium or
html5lib is missing (the check is never skipped).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

FLAG_PRICE_CHANGE_PCTG = 10  # the example's settings leave the default
INJECTED = "<img src=x onerr"  # the security name the case gives DEC
faults = []


def fault(text):
    faults.append(text)


def load_html5lib():
    try:
        import html5lib
    except ImportError:
        print("python3-html5lib is missing: scripts/install-deps.sh installs it")
        sys.exit(1)
    return html5lib


def parse(html5lib, data, strict):
    parser = html5lib.HTMLParser(strict=strict, namespaceHTMLElements=False)
    return parser.parse(data)


def text(el):
    return "".join(el.itertext())


def local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def report_rows(rpt):
    """Name (15 characters), price change %, flags of each security line."""
    rows = []
    for line in rpt.decode("latin-1").replace("\r", "").replace("\f", "").split("\n"):
        m = re.match(r"^(.{15}) +-?[0-9.]+ +-?[0-9.]+ +-?[0-9.]+ +[0-9]+ +[-+][0-9]+% +[-+][0-9.]+ +([-+][0-9.]+)%(.*)$", line)
        if m:
            flags = m.group(3).split()
            rows.append((m.group(1).rstrip(), float(m.group(2)), flags))
    return rows


def flagged(row):
    _, pct, flags = row
    return bool(flags) or abs(pct) > FLAG_PRICE_CHANGE_PCTG


def check_page(case):
    html5lib = load_html5lib()
    data = open(os.path.join(case, "expected", "qrv.html"), "rb").read()
    rpt = open(os.path.join(case, "expected", "qrv.rpt"), "rb").read()
    try:
        doc = parse(html5lib, data, True)
    except Exception as e:  # the strict parser raises at the first error
        fault("not valid HTML5: %s" % e)
        doc = parse(html5lib, data, False)
    page = data.decode("utf-8")
    for address in ("http:", "https:", "file:", "//", "url(", "@import"):
        if address in page:
            fault("the page names something outside it: %r" % address)
    for el in doc.iter():
        tag = local(el.tag)
        if tag in ("img", "iframe", "object", "embed", "link", "base", "image", "use", "foreignObject"):
            fault("an element that could load or hold outside content: <%s>" % tag)
        for name, value in el.attrib.items():
            name = local(name)
            if name.startswith("on"):
                fault("an event handler attribute %s on <%s>" % (name, tag))
            if name in ("href", "src", "xlink:href", "action") and not re.match(r"^#chart[0-9]+$", value):
                fault("a reference %s=%r" % (name, value))
    scripts = [el for el in doc.iter() if local(el.tag) == "script"]
    if len(scripts) != 1:
        fault("%d scripts, expected the one that sorts" % len(scripts))

    expected = report_rows(rpt)
    if not expected:
        fault("qrv.rpt holds no security line")
    table = [t for t in doc.iter("table") if t.get("id") == "securities"]
    if len(table) != 1:
        fault("no table of the securities")
        return
    body = [r for r in table[0].iter("tr") if r.find("td") is not None]
    cells = [[text(td) for td in r.findall("td")] for r in body]
    if [c[0][:15].rstrip() for c in cells] != [e[0] for e in expected]:
        fault("the table's names %r are not the report's %r" % ([c[0] for c in cells], [e[0] for e in expected]))
    for c, e in zip(cells, expected):
        if abs(float(c[5].rstrip("%")) - e[1]) > 0.051:
            fault("%s: change %s in the table, %s in the report" % (e[0], c[5], e[1]))
        marks = c[9].split()
        if marks != [f for f in ["V", "NH", "NL"] if f in e[2]] and sorted(marks) != sorted(e[2]):
            fault("%s: marks %r in the table, %r in the report" % (e[0], marks, e[2]))
    names = [c[0] for c in cells]
    if INJECTED not in names:
        fault("the security named %r is not shown as those characters: %r" % (INJECTED, names))
    if INJECTED in "".join(text(s) for s in scripts):
        fault("outside text inside the script")

    charts = [s for s in doc.iter() if local(s.tag) == "svg" and s.get("role") == "img"]
    want = sorted(c[1] for c, e in zip(cells, expected) if flagged(e))
    got = []
    for s in charts:
        label = s.get("aria-label", "")
        m = re.match(r"^Chart of (\S+), ([0-9]+) trading days from ([0-9-]{10}) to ([0-9-]{10}), "
                     r"lowest close [0-9.]+, highest close [0-9.]+$", label)
        if not m:
            fault("a chart's label %r does not name its symbol, dates and closes" % label)
            continue
        got.append(m.group(1))
    if sorted(got) != want:
        fault("charts of %r, flagged securities %r" % (sorted(got), want))
    if len(want) == 0:
        fault("the example's day flags no security: the case checks nothing")


def png_pixels(path):
    """Width, height and rows of RGB(A) bytes of an 8-bit PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        n, = struct.unpack(">I", data[at:at + 4])
        name, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if name == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            if depth != 8 or kind not in (2, 6):
                raise ValueError("PNG of depth %d, colour type %d" % (depth, kind))
        elif name == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


# Clicks headings of the table as a reader would, and leaves the order of
# the symbols after each click in an attribute of the body for --dump-dom
# to show. Added to a copy of the page only.
CLICKS = """<script>
(function(){
  var t = document.getElementById('securities'), out = [];
  function click(i){
    t.tHead.rows[0].cells[i].dispatchEvent(new MouseEvent('click', {bubbles: true}));
    out.push(i + ':' + Array.prototype.map.call(t.tBodies[0].rows, function(r){
      return r.cells[1].textContent; }).join(' '));
  }
  [5, 5, 6, 0, 9].forEach(click);
  document.body.setAttribute('data-clicks', out.join('|'));
})();
</script>
"""


def check_sorting(html5lib, common, env, home, page):
    data = open(page, "rb").read().decode("utf-8")
    copy = os.path.join(home, "clicked.html")
    with open(copy, "w", encoding="utf-8") as f:
        f.write(data.replace("</body>", CLICKS + "</body>"))
    dom = subprocess.run(common + ["--dump-dom", "file://" + copy], capture_output=True, env=env, timeout=180)
    doc = parse(html5lib, dom.stdout, False)
    body = doc.find("body")
    clicks = (body.get("data-clicks") if body is not None else None) or ""
    if not clicks:
        fault("clicking the table's headings ran no script")
        return
    table = [t for t in parse(html5lib, data.encode(), False).iter("table") if t.get("id") == "securities"][0]
    rows = [[text(td) for td in r.findall("td")] for r in table.iter("tr") if r.find("td") is not None]
    number = lambda v: float(v.rstrip("%"))
    expect = [
        (5, [r[1] for r in sorted(rows, key=lambda r: number(r[5]))]),
        (5, [r[1] for r in sorted(rows, key=lambda r: -number(r[5]))]),
        (6, [r[1] for r in sorted(rows, key=lambda r: number(r[6]))]),  # numbers, not text
        (0, [r[1] for r in sorted(rows, key=lambda r: r[0].lower())]),
    ]
    got = [c.split(":", 1) for c in clicks.split("|")]
    for (column, want), (shown, order) in zip(expect, got):
        if int(shown) != column or order.split(" ") != want:
            fault("after a click on column %d the table reads %r, expected %r" % (column, order.split(" "), want))
    # The flags column: the marked rows together, in either direction.
    flags = got[4][1].split(" ")
    marked = [r[1] for r in rows if r[9].strip()]
    if sorted(flags[:len(marked)]) != sorted(marked) and sorted(flags[-len(marked):]) != sorted(marked):
        fault("sorted by its flags the table reads %r" % flags)


def check_browser(case):
    html5lib = load_html5lib()
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("chromium is missing: scripts/install-deps.sh installs it")
        sys.exit(1)
    page = os.path.abspath(os.path.join(case, "expected", "qrv.html"))
    rpt = open(os.path.join(case, "expected", "qrv.rpt"), "rb").read()
    want = sum(1 for e in report_rows(rpt) if flagged(e))
    with tempfile.TemporaryDirectory() as home:
        shutil.copy(page, os.path.join(home, "qrv.html"))
        url = "file://" + os.path.join(home, "qrv.html")
        shot = os.path.join(home, "shot.png")
        # No request leaves the machine: the page names nothing outside it,
        # and the browser's own traffic (updates, sync, safe browsing) is off.
        common = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-default-apps", "--disable-extensions", "--hide-scrollbars",
                  "--user-data-dir=" + os.path.join(home, "profile")]
        env = dict(os.environ, HOME=home)
        dom = subprocess.run(common + ["--dump-dom", url], capture_output=True, env=env, timeout=180)
        if dom.returncode != 0 or not dom.stdout:
            fault("chromium --dump-dom failed (%d): %s" % (dom.returncode, dom.stderr.decode(errors="replace")[-400:]))
            return
        doc = parse(html5lib, dom.stdout, False)
        charts = [s for s in doc.iter() if local(s.tag) == "svg" and s.get("role") == "img"]
        if len(charts) != want:
            fault("the rendered page holds %d charts, %d securities are flagged" % (len(charts), want))
        for s in charts:
            label = s.get("aria-label", "")
            m = re.search(r"([0-9]+) trading days", label)
            bars = [p for p in s.iter() if local(p.tag) == "path" and p.get("class") == "bars"]
            volumes = [p for p in s.iter() if local(p.tag) == "path" and p.get("class") == "volumes"]
            if not m or len(bars) != 1 or len(volumes) != 1:
                fault("a chart without its bars: %r" % label)
                continue
            days = int(m.group(1))
            if bars[0].get("d", "").count("v") != days or volumes[0].get("d", "").count("v-") != days:
                fault("%r: not one price bar and one volume bar for each of its %d days" % (label, days))
        check_sorting(html5lib, common, env, home, page)
        # Tall enough for every chart; the newest day's column is drawn in
        # a colour of its own, so each chart shows as a run of its pixels.
        height = 1200 + 260 * want
        run = subprocess.run(common + ["--window-size=1280,%d" % height, "--screenshot=" + shot, url],
                             capture_output=True, env=env, timeout=180)
        if run.returncode != 0 or not os.path.exists(shot):
            fault("chromium --screenshot failed (%d)" % run.returncode)
            return
        width, height, bpp, rows = png_pixels(shot)
        # Rows showing it, in runs; the axes cross the column, so runs less
        # than a chart's margin apart are one chart's.
        marked, last = 0, -1000
        for y, line in enumerate(rows):
            if any(line[i:i + 3] == b"\xff\xe9\xa8" for i in range(0, len(line), bpp)):
                if y - last > 30:
                    marked += 1
                last = y
        if marked != want:
            fault("the screenshot shows %d drawn charts, %d securities are flagged" % (marked, want))
        bar = sum(line.count(b"\x1f\x4f\xa0") for line in rows) if bpp == 3 else sum(
            1 for line in rows for i in range(0, len(line), 4) if line[i:i + 3] == b"\x1f\x4f\xa0")
        if bar < 60 * want:
            fault("the screenshot shows %d pixels of price bars for %d charts" % (bar, want))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("page", "browser"):
        print(__doc__)
        return 2
    (check_page if sys.argv[1] == "page" else check_browser)(sys.argv[2])
    for f in faults:
        print("FAULT: " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
