#!/usr/bin/env python3
"""The programs carry no application manifest: one that names an execution
level turns off the redirection of a legacy program's files, and the intro
would then read another "Brivant.ini" than a host without one writes.

usage: manifest_test.py PROGRAM..."""
import sys

failures = 0
for program in sys.argv[1:]:
    with open(program, "rb") as f:
        data = f.read()
    if not data.startswith(b"MZ"):
        print(f"{program}: not a Windows program")
        failures += 1
    for mark in (b"requestedExecutionLevel", b"urn:schemas-microsoft-com:asm.v1"):
        if mark.lower() in data.lower():
            print(f"{program}: holds a manifest ({mark.decode()})")
            failures += 1
print(f"{len(sys.argv) - 1} programs, {failures} problems")
sys.exit(1 if failures or len(sys.argv) < 2 else 0)
