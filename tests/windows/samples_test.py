#!/usr/bin/env python3
"""The authors' tool for Windows gives the Linux tool's answers on the sample
pages: the same JSON, graph, messages and exit codes, apart from how a path
is spelt (Z:\\work\\x under Wine, /work/x on Linux) and the line ends.

usage: samples_test.py WINE_RUN WINDOWS_TOOL LINUX_TOOL SAMPLES"""
import os
import re
import subprocess
import sys
import tempfile


def run(command, cwd):
    # Files, not pipes: a helper process that Wine starts keeps a pipe open
    # after the program has ended, and reading to its end would wait for it.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(command, cwd=cwd, stdout=out, stderr=err, timeout=120)
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read().decode("utf-8"), err.read().decode("utf-8")


def linux_spelling(text):
    """Windows output as Linux writes it: LF line ends, and a path on Wine's
    drive for the root folder written with slashes."""
    text = text.replace("\r\n", "\n")
    # In JSON a backslash is written twice.
    text = re.sub(r"Z:((?:\\\\[^\\\"\s]+)+)", lambda m: m.group(1).replace("\\\\", "/"), text)
    return re.sub(r"Z:((?:\\[^\\\"\s]+)+)", lambda m: m.group(1).replace("\\", "/"), text)


def main():
    wine_run, windows_tool, linux_tool, samples = sys.argv[1:5]
    if not os.access(linux_tool, os.X_OK):
        print(f"no Linux tool at {linux_tool} to compare with (scripts/setup windows builds it)")
        return 1
    with open(os.path.join(samples, "BRVIntro.ini"), "rb") as f:
        pages = sorted({int(n) for n in re.findall(rb"^\s*\[\s*P(-?\d+)\s*\]", f.read(), re.M | re.I)})
    if not pages:
        print("the samples hold no page")
        return 1
    # Every page, a page without a section, and the verbs without a window.
    commands = [["dump", str(n)] for n in pages + [max(pages) + 1, 0]]
    commands += [["dump", str(pages[0]), "--view", "--metrics", "fixed:7,16"], ["map"], ["pot"], ["check"],
                 ["dump", "x"], ["--help"], ["--version"]]
    failures = 0
    for words in commands:
        linux = run([linux_tool] + words, samples)
        windows = run([wine_run, windows_tool] + words, samples)
        windows = (windows[0], linux_spelling(windows[1]), linux_spelling(windows[2]))
        if linux != windows:
            failures += 1
            print(f"{' '.join(words)}: Linux {linux!r}\n  Windows {windows!r}")
        elif linux[0] == 0 and not linux[1]:
            failures += 1
            print(f"{' '.join(words)}: no output to compare")
    print(f"{len(commands)} commands, {failures} different")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
