#!/usr/bin/env python3
"""The exit codes as zelta-cli --help, the manual page and docs/cli.md tell them: the same codes,
and the same order in which several drives' codes give way to the worst.

Usage: check_exit_codes.py ZELTA_CLI MANUAL_PAGE_IN CLI_MD
"""

import re
import subprocess
import sys

RANKING = re.compile(r"\b(interrupted|\d+)((?:, then \d+)+)")


def ranking(text, where, failures):
    found = RANKING.search(" ".join(text.split()))
    if not found:
        failures.append(f"{where}: no ranking such as 'interrupted, then 1, then 2, then 0'")
        return []
    return [found.group(1)] + [int(n) for n in re.findall(r"\d+", found.group(2))]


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

    def from_file(name, path, start, end, code):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        section = text[text.index(start):]
        section = section[:section.index(end, len(start))]
        codes = [int(c) for item in re.findall(code, section, re.M) for c in re.findall(r"\d+", item)]
        sources[name] = (codes, ranking(section, name, failures))

    from_file("the manual page", manual_path, ".SH EXIT STATUS", ".SH", r"^\.TP\n\.BR? (\d.*)$")
    from_file("docs/cli.md", doc_path, "## Exit codes", "\n## ", r"^\| (\d+) \|")

    (first, (codes, order)), *others = sources.items()
    if not codes:
        failures.append(f"{first}: no exit codes found")
    for name, (other_codes, other_order) in others:
        if other_codes != codes:
            failures.append(f"{name} lists the codes {other_codes}, {first} {codes}")
        if other_order != order:
            failures.append(f"{name} ranks them {other_order}, {first} {order}")
    print("".join(f"FAIL: {failure}\n" for failure in failures), end="")
    return int(bool(failures))


if __name__ == "__main__":
    sys.exit(main())
