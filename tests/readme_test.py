#!/usr/bin/env python3
"""Runs the README's sessions and compares what they print with the README.

usage: readme_test.py BIN_DIR README

A ```console block is a shell session: each "$ " line runs in bash, with
BIN_DIR first on PATH, and what it prints on standard output and standard
error together must be the lines shown under it. Each session starts in a
fresh folder that holds a copy of examples/. A ```pycon block is Python's
doctest, run in the folder of the session before it. An ```r block is run
by Rscript in that folder too, followed by checks that the data frame it
makes has the daily file's columns and times; where R is not installed
(the continuous integration installs it), the block is said to be skipped.
"""
import doctest
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

R_CHECKS = """
stopifnot(names(day)[2] == "Time zone (hr)")
stopifnot(inherits(day$Timestamp, "POSIXct"), !anyNA(day$Timestamp))
cat(nrow(day), format(day$Timestamp[1]), "\\n")
"""


def blocks(readme):
    """(language, first line number, text) of each fenced block."""
    found = []
    language, start, lines = None, 0, []
    for number, line in enumerate(readme.splitlines(), 1):
        fence = re.match(r"^```(\w*)\s*$", line)
        if fence and language is None:
            language, start, lines = fence.group(1), number, []
        elif fence:
            found.append((language, start, "\n".join(lines) + "\n"))
            language = None
        elif language is not None:
            lines.append(line)
    return found


def session_steps(text):
    """(command, expected output) of each "$ " line of a console block."""
    steps = []
    for line in text.splitlines():
        if line.startswith("$ "):
            steps.append([line[2:], []])
        elif steps:
            steps[-1][1].append(line)
        elif line.strip():
            raise ValueError("output before the first command: " + line)
    return [(command, "\n".join(out)) for command, out in steps]


def run_session(text, folder, environment):
    failures = []
    for command, expected in session_steps(text):
        result = subprocess.run(["bash", "-c", command], cwd=folder,
                                env=environment, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=120)
        got = result.stdout.decode("utf-8", "replace").rstrip("\n")
        if result.returncode != 0:
            failures.append(f"$ {command}\n  exit status {result.returncode}")
        if got != expected:
            failures.append(f"$ {command}\n  printed:\n{got}\n  README:\n"
                            f"{expected}")
    return failures


def run_pycon(text, folder, name):
    parser = doctest.DocTestParser()
    test = parser.get_doctest(text, {}, name, name, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    here = os.getcwd()
    os.chdir(folder)
    try:
        runner.run(test)
    finally:
        os.chdir(here)
    return [f"{name}: {runner.failures} of {runner.tries} examples failed"] \
        if runner.failures else []


def run_r(text, folder, name):
    if shutil.which("Rscript") is None:
        print(f"{name}: R block skipped: no Rscript")
        return []
    result = subprocess.run(["Rscript", "-e", text + R_CHECKS], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=120)
    if result.returncode != 0:
        return [f"{name}: Rscript failed:\n" + result.stdout.decode()]
    return []


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    readme = pathlib.Path(sys.argv[2])
    examples = readme.parent / "examples"
    environment = dict(os.environ, PATH=bin_dir + os.pathsep +
                       os.environ["PATH"], LC_ALL="C")
    failures, sessions, folder = [], 0, None
    with tempfile.TemporaryDirectory() as work:
        for language, line, text in blocks(readme.read_text()):
            name = f"{readme.name}:{line}"
            if language == "console":
                sessions += 1
                folder = os.path.join(work, f"session{sessions}")
                os.mkdir(folder)
                shutil.copytree(examples, os.path.join(folder, "examples"))
                failures += [f"{name}: {f}" for f in
                             run_session(text, folder, environment)]
            elif language in ("pycon", "r"):
                if folder is None:
                    failures.append(f"{name}: no session before it")
                    continue
                run = run_pycon if language == "pycon" else run_r
                failures += run(text, folder, name)
    for failure in failures:
        print("FAIL:", failure)
    if sessions == 0:
        print("FAIL: no console block in", readme)
        return 1
    if failures:
        return 1
    print(f"ok: {sessions} sessions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
