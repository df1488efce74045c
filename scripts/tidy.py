"""clang-tidy over src/ (see scripts/tidy.sh): which files, with which compile commands, and the
runs themselves, as many at once as there are processors."""

import concurrent.futures
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src") + os.sep
OUT = os.path.join(ROOT, "build", "tidy")
SOURCE = (".c", ".cc", ".cpp")
HEADER = (".h", ".hpp")


def fail(message):
    print(f"tidy.sh: {message}", file=sys.stderr)
    sys.exit(1)


def units(build):
    """(unit, sources, entry) for each compile command of a build: a unity build's batch is one
    unit holding the sources it includes."""
    path = os.path.join(ROOT, "build", build, "compile_commands.json")
    if not os.path.exists(path):
        return None
    result = []
    for entry in json.load(open(path)):
        file = entry["file"]
        if "/Unity/unity_" in file:
            with open(file) as unity:
                sources = re.findall(r'^#include "(.*)"', unity.read(), re.M)
        elif file.endswith(SOURCE):
            sources = [file]
        else:
            continue  # the resource script
        sources = [s for s in sources if s.startswith(SRC)]
        if sources:
            result.append((file, sources, entry))
    return result


def mingw_arguments(entry):
    """What clang needs to read a MinGW-w64 g++ command: the target and g++'s C++ headers."""
    compiler = entry["command"].split()[0]
    probe = subprocess.run([compiler, "-x", "c++", "-E", "-v", "-"], input="", text=True,
                           capture_output=True, check=False).stderr
    headers = [line.strip() for line in probe.splitlines()
               if line.startswith(" ") and "/c++" in line]
    triple = os.path.basename(compiler).split("-g++")[0]
    return ["--extra-arg=--target=" + triple] + ["--extra-arg=-isystem" + h for h in headers]


def per_source_database(folder, group):
    """A compile database with one entry per source, a batch's command standing for each of its
    sources (a unity build joins only sources that compile alike)."""
    os.makedirs(folder, exist_ok=True)
    entries = []
    for unit, sources, entry in group:
        for source in sources:
            command = entry["command"].replace(unit, source) if unit != source else entry["command"]
            entries.append({"directory": entry["directory"], "file": source, "command": command})
    with open(os.path.join(folder, "compile_commands.json"), "w") as f:
        json.dump(entries, f, indent=1)


def changed_files():
    def git(*args):
        return subprocess.run(["git", *args], cwd=ROOT, text=True, capture_output=True,
                              check=False).stdout.split()
    base = git("merge-base", "HEAD", "main") or git("rev-parse", "HEAD")
    names = set(git("diff", "--name-only", base[0], "--", "src"))
    names |= set(git("ls-files", "--others", "--exclude-standard", "--", "src"))
    return sorted(os.path.join(ROOT, n) for n in names
                  if n.endswith(SOURCE + HEADER) and os.path.isfile(os.path.join(ROOT, n)))


def runs_for_changes(changes, folder, group, extra):
    """A changed source is read on its own; a changed header through the source of its name, else
    through the first source that includes it."""
    sources = sorted({s for _, ss, _ in group for s in ss})
    runs = []
    for file in changes:
        if file in sources:
            runs.append((folder, file, extra))
        elif file.endswith(HEADER):
            stem = os.path.splitext(file)[0]
            include = '"' + os.path.relpath(file, SRC) + '"'
            pick = [s for s in sources if os.path.splitext(s)[0] == stem]
            pick = pick or [s for s in sources if include in open(s).read()]
            if pick:
                runs.append((folder, pick[0], extra))
    return runs


def main():
    changed = sys.argv[1:] == ["--changed"]
    linux = units("dev")
    if linux is None:
        fail("no dev build: cmake --preset dev && cmake --build --preset dev")
    seen = {s for _, ss, _ in linux for s in ss}
    notes = []
    # The other builds each add the sources the ones before did not compile: the Windows-only
    # ones, the Windows window's artwork tool (a program for this machine of its own), and a view's
    # fuzz target beside its parser.
    others = {}
    for build, what, how in (
            ("win64", "the Windows-only sources", "no win64 build (cmake --preset win64)"),
            ("artwork-tool", "the artwork tool's own sources",
             "not configured (scripts/windows.sh --configure)"),
            ("fuzz", "the fuzz targets' own sources", "no fuzz build (cmake --preset fuzz)")):
        found = units(build)
        if found is None:
            notes.append(f"{what} are left out: {how}")
            found = []
        others[build] = [u for u in found if any(s not in seen for s in u[1])]
        seen |= {s for _, ss, _ in others[build] for s in ss}
    windows, tool, fuzz = others["win64"], others["artwork-tool"], others["fuzz"]
    windows_extra = mingw_arguments(windows[0][2]) if windows else []
    if not notes and not changed:
        # A source no build compiles would escape unread.
        unread = sorted(os.path.relpath(os.path.join(d, f), ROOT)
                        for d, _, files in os.walk(SRC) for f in files
                        if f.endswith(SOURCE) and os.path.join(d, f) not in seen)
        if unread:
            fail("no build compiles these sources, so none was read: " + ", ".join(unread))

    groups = (("linux", "dev", linux, []), ("windows", "win64", windows, windows_extra),
              ("tool", "artwork-tool", tool, []), ("fuzz", "fuzz", fuzz, []))
    runs = []
    if changed:
        changes = changed_files()
        if not changes:
            print("tidy: no source under src/ changed")
            return 0
        for name, _, group, extra in groups:
            folder = os.path.join(OUT, name)
            per_source_database(folder, group)
            runs += runs_for_changes(changes, folder, group, extra)
    else:
        # Each batch of a unity build once: the shared headers are read once per batch.
        for _, build, group, extra in groups:
            folder = os.path.join(ROOT, "build", build)
            for unit, sources, _ in group:
                batch = ["--checks=-bugprone-suspicious-include"] if unit not in sources else []
                runs.append((folder, unit, extra + batch))
    runs = list({run[1]: run for run in runs}.values())

    def tidy(run):
        folder, file, extra = run
        result = subprocess.run(["clang-tidy-14", "-p", folder, "--quiet", *extra, file],
                                cwd=ROOT, text=True, capture_output=True, check=False)
        findings = [line for line in result.stdout.splitlines()
                    if re.search(r": (warning|error): ", line)]
        return file, result.returncode, findings, result.stdout + result.stderr

    problems = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        for file, code, findings, text in pool.map(tidy, runs):
            if findings or code != 0:
                problems[file] = findings or text.splitlines()[-20:]
    for note in notes:
        print(f"tidy: {note}")
    files = len(seen) if not changed else len(runs)
    if problems:
        lines = sorted({line for found in problems.values() for line in found})
        print("\n".join(lines), file=sys.stderr)
        print(f"tidy: {len(lines)} findings in {len(problems)} of {len(runs)} runs "
              f"(clang-tidy-14, .clang-tidy)", file=sys.stderr)
        return 1
    print(f"tidy: {files} sources under src/, no findings ({len(runs)} runs of clang-tidy-14)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
