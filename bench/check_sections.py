#!/usr/bin/env python3
"""How brvintro-pages check grows with the number of sections: it prints the
seconds for each size and the time per section, asserting nothing. A tool
that reads the file once and handles each page in the same time grows
linearly, so the last column stays flat.

  bench/check_sections.py build/cli/brvintro-pages [SIZE ...]   (default 1000 4000 16000)"""
import os
import subprocess
import sys
import tempfile
import time


def page_file(path, n):
    with open(path, "w") as f:
        for i in range(1, n + 1):
            f.write(f"[P{i}]\nTitle=Page {i}\nNext={i + 1 if i < n else 0}\nL1=C,Hello there, page {i}\n"
                    "L2=@1,Back to the start\n")


def main():
    tool = os.path.abspath(sys.argv[1])
    sizes = [int(s) for s in sys.argv[2:]] or [1000, 4000, 16000]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, XDG_RUNTIME_DIR=folder)
        print(f"{'sections':>9} {'seconds':>8} {'ms/section':>11}")
        for n in sizes:
            path = os.path.join(folder, f"p{n}.ini")
            page_file(path, n)
            start = time.monotonic()
            subprocess.run([tool, "check", path], cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL)
            seconds = time.monotonic() - start
            print(f"{n:>9} {seconds:>8.2f} {seconds * 1000 / n:>11.3f}")


if __name__ == "__main__":
    main()
