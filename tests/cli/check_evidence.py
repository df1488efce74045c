#!/usr/bin/env python3
"""What others read of a run: every kind of zelta-cli's JSON (run objects, list, items, history,
errors) and the history's lines against the JSON Schema in docs/, the CSV report through Python's
csv module, the HTML report without anything from outside.

Usage: check_evidence.py ZELTA_CLI SCHEMA
"""

import csv
import html.parser
import io
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

SCENARIOS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenarios")


def run(cli, args, state):
    env = dict(os.environ, ZELTA_VIRTUAL_CLOCK="1", LC_ALL="C", XDG_STATE_HOME=state)
    env.pop("ZELTA_SCENARIO_DIR", None)
    return subprocess.run([cli] + args, env=env, capture_output=True, check=False)


def validator(schema, definition):
    # The definition as the document's root, so that its references resolve within the document.
    return jsonschema.Draft202012Validator(dict(schema, **{"$ref": "#/$defs/" + definition}))


class Outside(html.parser.HTMLParser):
    """Collects everything in a page that would be fetched from elsewhere."""

    def __init__(self):
        super().__init__()
        self.found = []

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "link", "img", "iframe", "object", "embed"):
            self.found.append(tag)
        for name, value in attrs:
            if name in ("src", "href") and value:
                self.found.append(f"{tag} {name}={value}")

    def handle_data(self, data):
        if "url(" in data or "@import" in data:
            self.found.append("style fetches " + data.strip()[:40])


def main():
    cli, schema_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    failures = []

    with tempfile.TemporaryDirectory() as state:
        bench = run(cli, ["--simulate=repair-bench", "run", "--all", "--json", "--operator", "T",
                          "--asset", "A"], state)
        if bench.returncode != 1:
            failures.append(f"run --all: exit {bench.returncode}, expected 1")
        runs = json.loads(bench.stdout)
        jsonschema.validate(runs, schema)
        single = run(cli, ["--simulate=tray-jam", "--trace", os.path.join(state, "trace.txt"), "run",
                           "--log", os.path.join(state, "zelta.log"), "--json"], state)
        jsonschema.validate(json.loads(single.stdout), schema)
        refused = run(cli, ["--simulate=no-feature", "run", "--json"], state)
        jsonschema.validate(json.loads(refused.stdout), schema)
        # Repeated runs and the watch: counts, a drive taken out, indexes that do not last.
        repeated = run(cli, ["--simulate", "run", "--repeat", "2", "--json"], state)
        jsonschema.validate(json.loads(repeated.stdout), schema)
        watched = run(cli, ["--simulate=" + os.path.join(SCENARIOS, "watch_bench.json"), "run",
                            "--watch", "--json"], state)
        watched_runs = json.loads(watched.stdout)
        jsonschema.validate(watched_runs, schema)
        if not any(r.get("removed") for r in watched_runs):
            failures.append("run --watch: no run of a drive taken out")
        # The refused drive keeps its line too.
        extra = 1 + 1 + 1 + len(watched_runs)

        # The other outputs, each against its own definition and the document as a whole.
        outputs = [
            ("list", ["--simulate=repair-bench", "list", "--json"], 0),
            ("list", ["--simulate=" + os.path.join(SCENARIOS, "one_item.json"), "list", "--json"], 0),
            ("items", ["--simulate", "items", "--json"], 0),
            ("items", ["--simulate=no-feature", "items", "--json"], 2),
            ("history", ["history", "--json", "--include-simulated"], 0),
            ("history", ["history", "--json"], 0),
            ("error", ["--simulate=no-drive", "list", "--json"], 2),
            ("error", ["--simulate=no-drive", "run", "--all", "--json"], 2),
            ("error", ["--simulate=unsupported-only", "items", "--json"], 2),
            ("error", ["--simulate", "run", "--drive", "9", "--json"], 64),
            ("error", ["--simulate", "run", "--repeat", "abc", "--json"], 64),
            ("error", ["history", "--since", "soon", "--json"], 64),
            ("error", ["--simulate=no-such-scenario", "items", "--json"], 64),
        ]
        for definition, args, code in outputs:
            result = run(cli, args, state)
            if result.returncode != code:
                failures.append(f"{args}: exit {result.returncode}, expected {code}")
            document = json.loads(result.stdout)
            jsonschema.validate(document, schema)
            for error in validator(schema, definition).iter_errors(document):
                failures.append(f"{args}: {error.message}")
        listed = json.loads(run(cli, ["--simulate=repair-bench", "list", "--json"], state).stdout)
        if any(drive["class"] != drive["class"].strip() for drive in listed):
            failures.append("list --json: a class with its padding")

        with open(os.path.join(state, "zelta", "history.jsonl"), encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        if len(lines) != len(runs) + extra:
            failures.append(f"{len(lines)} history lines for {len(runs) + extra} runs")
        check = validator(schema, "historyLine")
        for line in lines:
            for error in check.iter_errors(line):
                failures.append(f"history line: {error.message}")

        csv_path = os.path.join(state, "report.csv")
        html_path = os.path.join(state, "report.html")
        report = run(cli, ["report", "--csv", csv_path, "--html", html_path, "--include-simulated"],
                     state)
        if report.returncode != 0:
            failures.append(f"report: exit {report.returncode}: {report.stderr!r}")
        with open(csv_path, "rb") as f:
            raw = f.read()
        if b"\n" in raw.replace(b"\r\n", b""):
            failures.append("CSV lines must end in CR LF")
        rows = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline="")))
        header, body = rows[0], rows[1:]
        if len(body) != len(lines):
            failures.append(f"CSV: {len(body)} rows for {len(lines)} runs")
        if any(len(row) != len(header) for row in body):
            failures.append("CSV: rows of different lengths")
        serials = {row[header.index("serial")]: row[header.index("serialSource")] for row in body}
        for serial in ("KD4411R-30517", "KD4411R-30522", "KD4411R-31008"):
            if serial not in serials:
                failures.append(f"CSV: serial {serial} missing")
        # Without a serial: the drive that reports none, and the refused drive that was not asked.
        unserialed = {row[header.index("serialSource")] for row in body
                      if row[header.index("serial")] == ""}
        if unserialed != {"none", "not-read"}:
            failures.append(f"CSV: drives without a serial say {sorted(unserialed)}, "
                            "expected none and not-read")
        reasons = [cell for row in body for cell in row if "4/40/81" in cell]
        if reasons != ["The drive reported diagnostic failure on component 81 (sense 4/40/81)."]:
            failures.append(f"CSV: reason of H: {reasons}")

        outside = Outside()
        with open(html_path, encoding="utf-8") as f:
            outside.feed(f.read())
        if outside.found:
            failures.append(f"HTML fetches from outside: {outside.found}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
