#!/usr/bin/env python3
"""The exit codes as zelta-cli --help, the manual page and docs/cli.md tell them: the same codes,
and the same order in which several drives' codes give way to the worst.

Usage: check_exit_codes.py ZELTA_CLI MANUAL_PAGE_IN CLI_MD
"""

import re
import subprocess
import sys

RANKING = re.compile(r"\b(\d+)((?:, then \d+)+)")


def ranking(text, where, failures):
    found = RANKING.search(" ".join(text.split()))
    if not found:
        failures.append(f"{where}: no ranking such as '130, then 1, then 2, then 0'")
        return []
    return [int(found.group(1))] + [int(n) for n in re.findall(r"\d+", found.group(2))]


def main():
    cli, manual_path, doc_path = sys.argv[1:4]
    failures = []
    sources = {}

    for command in ([], ["run"], ["list"], ["items"]):
        text = subprocess.run([cli] + command + ["--help"], capture_output=True, text=True,
                              check=True).stdout
        block = text[text.index("Exit codes:"):]
        block = block[:block.index("\n\n")] if "\n\n" in block else block
        codes = [int(c) for c in re.findall(r"^  (\d+) ", block, re.M)]
        sources[" ".join(["--help"] + command)] = (codes, ranking(block, "--help", failures))

    with open(manual_path, encoding="utf-8") as f:
        manual = f.read()
    section = manual[manual.index(".SH EXIT STATUS"):]
    section = section[:section.index(".SH", 4)]
    codes = [int(c) for c in re.findall(r"^\.TP\n\.B (\d+)$", section, re.M)]
    sources["the manual page"] = (codes, ranking(section, "the manual page", failures))

    with open(doc_path, encoding="utf-8") as f:
        doc = f.read()
    section = doc[doc.index("## Exit codes"):]
    section = section[:section.index("\n## ", 4)]
    codes = [int(c) for c in re.findall(r"^\| (\d+) \|", section, re.M)]
    sources["docs/cli.md"] = (codes, ranking(section, "docs/cli.md", failures))

    (first, (codes, order)), *others = sources.items()
    if not codes:
        failures.append(f"{first}: no exit codes found")
    for name, (other_codes, other_order) in others:
        if other_codes != codes:
            failures.append(f"{name} lists the codes {other_codes}, {first} {codes}")
        if other_order != order:
            failures.append(f"{name} ranks them {other_order}, {first} {order}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
