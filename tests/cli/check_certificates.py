#!/usr/bin/env python3
"""Certificates and reports as the customer's tools see them: each PDF read back by pdftotext
(identity, items, verdict, who tested it for whom), its bar code by zbarimg, every page looked at
by pdftoppm for a box cut at the print margin, on A4 and on Letter; the HTML certificate and the
batch report printed by headless Chromium and looked at the same way, with no moment wrapped.

Usage: check_certificates.py ZELTA_CLI
"""

import json
import os
import re
import subprocess
import sys
import tempfile

SCENARIOS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios")
PAPERS = {"A4": (210.0, 297.0), "Letter": (215.9, 279.4)}
MARGIN_MM = 15.0
DPI = 150
SHOP = "Ostfront Repair GmbH"
CUSTOMER = "ACME Fleet Services"
TECHNICIAN = "T. Nguyen"
# Serials that take every path through the bar code: digits in pairs, an odd digit, letters and
# digits mixed, punctuation, a long one.
SERIALS = ["20270103", "12345", "A1B2C3D4", "SN 7/8-#42", "KD4411R-" + "9" * 20]

failures = []


def fail(text):
    failures.append(text)


def tool(args, **kwargs):
    return subprocess.run(args, capture_output=True, check=False, **kwargs)


def run_cli(cli, args, state):
    env = dict(os.environ, ZELTA_VIRTUAL_CLOCK="1", LC_ALL="C", XDG_STATE_HOME=state,
               XDG_CONFIG_HOME=os.path.join(state, "config"))
    env.pop("ZELTA_SCENARIO_DIR", None)
    env.pop("ZELTA_SETTINGS_FILE", None)
    return subprocess.run([cli] + args, env=env, capture_output=True, check=False)


def real_run(serial, number):
    """A history line of a real drive, as the window or zelta-cli keeps it."""
    items = []
    for name, test in [("Laser", 0), ("Memory", 1), ("Controller", 2), ("Flash", 3),
                       ("Tray Out", 5), ("Tray In", 4), ("Spindle Motor", 6)]:
        items.append({"name": name, "testIndex": test, "result": "pass", "seconds": 5.5,
                      "reason": None})
    return {"formatVersion": 1, "zeltaVersion": "1.0.8", "host": "bench-2", "simulated": False,
            "startedAt": f"2027-02-0{number + 1}T08:00:00Z",
            "endedAt": f"2027-02-0{number + 1}T08:00:41Z",
            "drive": {"index": 0, "adapter": 1, "path": 0, "target": 0, "lun": 0, "root": "D:\\",
                      "vendor": "KALDOR  ", "product": "CD-RW  KD4411R  ", "revision": "1.20",
                      "identification": "KALDOR  CD-RW  KD4411R  ", "class": "CD-RW",
                      "viaAspi": False, "supported": True, "serial": serial,
                      "serialSource": "serial-feature"},
            "items": items, "ended": "completed", "cycles": 1, "counts": [],
            "operator": TECHNICIAN,
            # Long texts squeeze the report's columns; the moments beside them must not wrap.
            "asset": f"ASSET-{number}" if number else "FLEETEUWESTBUILDING7FLOOR3RACK12SHELF4SLOT9"}


def gray_pages(pdf, prefix):
    """Every page of the PDF as (width, height, bytes) of 8-bit grey."""
    tool(["pdftoppm", "-r", str(DPI), "-gray", pdf, prefix])
    folder, stem = os.path.split(prefix)
    pages = []
    for name in sorted(f for f in os.listdir(folder) if f.startswith(stem) and f.endswith(".pgm")):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        width, height = int(header.group(1)), int(header.group(2))
        pages.append((width, height, data[header.end():]))
        os.remove(os.path.join(folder, name))
    return pages


INK = bytes(range(230))  # grey levels that count as drawn


def inked(row):
    """How many pixels of a row of grey bytes are drawn."""
    return len(row) - len(row.translate(None, INK))


def check_margins(pdf, prefix, what):
    """Nothing in the side margins, and no box cut at the right one: a line across the page that
    has a border down its left end has one down its right end too (a table cut at the print
    margin loses only its right border)."""
    mm = DPI / 25.4
    for number, (width, height, pixels) in enumerate(gray_pages(pdf, prefix), 1):
        where = f"{what}, page {number}"
        left, right = int(MARGIN_MM * mm) - 1, width - int(MARGIN_MM * mm)
        rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
        drawn = [y for y, row in enumerate(rows) if inked(row[:left - 2]) or inked(row[right + 3:])]
        if drawn:
            fail(f"{where}: drawn in the side margins ({drawn[0] / mm:.1f} mm from the top)")

        def vertical_at(xs, y):
            for x in xs:
                if rows[y][x] >= 230:
                    continue
                top = y
                while top > 0 and rows[top - 1][x] < 230:
                    top -= 1
                bottom = y
                while bottom < height - 1 and rows[bottom + 1][x] < 230:
                    bottom += 1
                if bottom - top >= 3 * mm:
                    return True
            return False

        band = int(1.2 * mm)
        for y, row in enumerate(rows):
            span = row[left + band:right - band]
            if inked(span) < 0.98 * len(span):
                continue
            has_left = vertical_at(range(left - 2, left + band), y)
            if has_left != vertical_at(range(right - band, right + 3), y):
                side = "right" if has_left else "left"
                fail(f"{where}: the box across the page at {y / mm:.1f} mm has no {side} border")
                break


def text_of(pdf):
    return tool(["pdftotext", "-layout", pdf, "-"]).stdout.decode("utf-8", "replace")


def barcode_of(pdf, prefix):
    tool(["pdftoppm", "-r", "300", "-gray", "-png", "-f", "1", "-l", "1", pdf, prefix])
    png = prefix + "-1.png"
    if not os.path.exists(png):
        png = prefix + "-01.png"
    found = tool(["zbarimg", "--raw", "-q", "-Scode128.enable", png]).stdout.decode().strip()
    os.remove(png)
    return found


def check_pdf(pdf, run, paper, work):
    name = os.path.basename(pdf)
    info = tool(["pdfinfo", pdf]).stdout.decode()
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    width, height = PAPERS[paper]
    if not size or abs(float(size.group(1)) - width * 72 / 25.4) > 1 or \
            abs(float(size.group(2)) - height * 72 / 25.4) > 1:
        fail(f"{name}: page size {size.group(0) if size else '?'} is not {paper}")
    if "Pages:           1" not in info:
        fail(f"{name}: not one page")
    text = text_of(pdf)
    lines = text.splitlines()
    words = " ".join(text.split())
    drive = run["drive"]
    serial = drive["serial"]
    verdict = "PASS"
    if run["ended"] != "completed" or any(i["result"] == "fail" for i in run["items"]):
        verdict = "FAIL"
    for expected in [SHOP, "For: " + CUSTOMER, "Drive self-test certificate", verdict,
                     drive["vendor"].strip(), drive["product"].strip(),
                     serial if serial else "none reported by the drive",
                     "Signature of the technician: " + TECHNICIAN, run["startedAt"]]:
        if " ".join(expected.split()) not in words:
            fail(f"{name}: {expected!r} not in its text")
    for item in run["items"]:
        shown = {"pass": "PASS", "fail": "FAIL"}.get(item["result"], "not run")
        row = [l for l in lines if re.match(r"\s*" + re.escape(item["name"]) + r"\s{2,}", l)]
        if not row or shown not in row[0]:
            fail(f"{name}: no row '{item['name']} {shown}' ({row})")
        elif item["reason"] and item["reason"]["text"] not in words:
            fail(f"{name}: {item['name']}'s reason missing")
    if run.get("simulated") and "Simulated PC" not in text:
        fail(f"{name}: a simulated run without its note")
    scanned = barcode_of(pdf, os.path.join(work, "scan"))
    if scanned != (serial or ""):
        fail(f"{name}: the bar code reads {scanned!r}, the serial is {serial!r}")
    check_margins(pdf, os.path.join(work, "page"), name)


def print_html(html, paper, work):
    """The page as Chromium prints it on that paper (chosen as a print dialog would)."""
    with open(html, encoding="utf-8") as f:
        page = f.read()
    chosen = os.path.join(work, "print.html")
    with open(chosen, "w", encoding="utf-8") as f:
        f.write(page.replace("</style>", f"@page {{ size: {paper}; }}</style>", 1))
    pdf = os.path.join(work, "print.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    tool(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
          "--user-data-dir=" + os.path.join(work, "chromium"), "--print-to-pdf=" + pdf,
          "file://" + chosen], timeout=120)
    if not os.path.exists(pdf):
        fail(f"Chromium did not print {html}")
        return None
    return pdf


def report_rows_whole(text, runs):
    """The batch report's rows a line each: a long reason, serial or asset beside them must not
    squeeze a heading, a verdict, an item's name or its result to a few letters a line."""
    lines = text.splitlines()
    problems = [f"the heading {h!r} is wrapped" for h in
                ("Started (UTC)", "Serial number", "Verdict", "Result", "Seconds")
                if not any(h in line for line in lines)]
    summary = [l for l in lines if re.match(r"\s*\d+\s+\d{4}-\d\d-\d\dT", l)]
    whole = [l for l in summary if re.search(r"\b(PASS|FAIL|INTERRUPTED|NOT TESTED)\s*$", l)]
    if len(whole) != len(runs):
        problems.append(f"{len(whole)} of {len(runs)} summary rows end in a whole verdict")
    for name in sorted({i["name"] for r in runs for i in r["items"]}):
        expected = sum(1 for r in runs for i in r["items"] if i["name"] == name)
        rows = [l for l in lines
                if re.match(r"\s*" + re.escape(name) + r"\s+(PASS|FAIL|not run)\b", l)]
        if len(rows) != expected:
            problems.append(f"{len(rows)} of {expected} rows of {name} read '{name} <result>'")
    return problems


def check_printed(html, paper, work, moments, serial=None, pages=None, rows_of=None):
    name = f"{os.path.basename(html)} printed on {paper}"
    pdf = print_html(html, paper, work)
    if pdf is None:
        return
    info = tool(["pdfinfo", pdf]).stdout.decode()
    if pages is not None and f"Pages:           {pages}\n" not in info:
        fail(f"{name}: not {pages} page(s)")
    text = text_of(pdf)
    for moment in moments:
        if moment not in text:
            fail(f"{name}: {moment} is wrapped or missing")
    for problem in report_rows_whole(text, rows_of) if rows_of else []:
        fail(f"{name}: {problem}")
    if serial is not None and barcode_of(pdf, os.path.join(work, "scan")) != serial:
        fail(f"{name}: the bar code does not read {serial}")
    check_margins(pdf, os.path.join(work, "page"), name)


def main():
    cli = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        state = os.path.join(work, "state")
        bench = run_cli(cli, ["--simulate=repair-bench", "run", "--all", "--operator", TECHNICIAN,
                              "--asset", "A-17"], state)
        if bench.returncode != 1:
            fail(f"run --all: exit {bench.returncode}: {bench.stderr!r}")
        history = os.path.join(state, "zelta", "history.jsonl")
        with open(history, "a", encoding="utf-8") as f:
            for number, serial in enumerate(SERIALS):
                f.write(json.dumps(real_run(serial, number)) + "\n")
        with open(history, encoding="utf-8") as f:
            runs = [json.loads(line) for line in f]

        for paper in PAPERS:
            folder = os.path.join(work, paper)
            report = run_cli(cli, ["report", "--include-simulated", "--certificates", folder,
                                   "--shop", SHOP, "--customer", CUSTOMER, "--paper", paper],
                             state)
            if report.returncode != 0:
                fail(f"report --certificates: exit {report.returncode}: {report.stderr!r}")
            if f"{len(runs)} certificate(s) written to {folder} (HTML and PDF)." not in \
                    report.stdout.decode():
                fail(f"report --certificates said {report.stdout!r}")
            names = sorted(os.listdir(folder))
            pdfs = [n for n in names if n.endswith(".pdf")]
            if len(pdfs) != len(runs) or len(names) != 2 * len(runs):
                fail(f"{paper}: {names} for {len(runs)} runs")
            for run in runs:
                serial = run["drive"]["serial"] or "no-serial"
                mine = [n for n in pdfs if "_" + re.sub(r"[^A-Za-z0-9]+", "-", serial).strip("-")
                        + "_" + run["startedAt"].replace("-", "").replace(":", "") + "_" in n]
                if len(mine) != 1:
                    fail(f"{paper}: no one certificate of {serial}: {mine}")
                    continue
                check_pdf(os.path.join(folder, mine[0]), run, paper, work)

            jammed = [r for r in runs if r["drive"]["serial"] == "KD4411R-31008"][0]
            failed = [n for n in names if n.endswith("_FAIL.html") and "31008" in n][0]
            check_printed(os.path.join(folder, failed), paper, work,
                          [jammed["startedAt"], jammed["endedAt"]], serial="KD4411R-31008",
                          pages=1)

            batch = os.path.join(work, "report.html")
            made = run_cli(cli, ["report", "--include-simulated", "--html", batch], state)
            if made.returncode != 0:
                fail(f"report --html: exit {made.returncode}")
            check_printed(batch, paper, work, sorted({r["startedAt"] for r in runs}), rows_of=runs)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
