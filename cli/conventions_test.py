#!/usr/bin/env python3
"""brvintro-pages as a command-line tool: help and version on standard output
with exit 0, unknown commands and options named as such, -C DIR, and page
files that are missing, folders, unreadable or too large for memory, the
same way in every command. Usage: conventions_test.py PATH-TO-brvintro-pages"""
import os
import re
import resource
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import Checks, drawn_bmp, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
VERBS = ["dump", "check", "render", "render-all", "watch", "map", "pot", "translate"]
t = Checks()

with tempfile.TemporaryDirectory() as top:
    os.chmod(top, 0o755)  # entered as another user below
    # Help: the whole usage or one command's, on stdout, exit 0.
    cases = [(args, "usage: brvintro-pages [-C DIR] COMMAND [ARGS]\n") for args in (["--help"], ["-h"], ["help"])]
    for verb in VERBS:
        for args in ([verb, "--help"], [verb, "-h"], ["help", verb], [verb, "1", "x.png", "--help"]):
            cases.append((args, f"usage: brvintro-pages {verb} "))
    for args, start in cases:
        r = run(TOOL, args, top)
        t.check(f"{args}: exit, stderr", (r.returncode, r.stderr), (0, b""))
        t.check(f"{args}: usage on stdout", r.stdout.decode()[:len(start)], start)
    r = run(TOOL, ["--help"], top)
    for verb in VERBS:
        t.check(f"--help lists {verb}", re.search(f"^  {verb} ", r.stdout.decode(), re.M) is not None, True)

    r = run(TOOL, ["--version"], top)
    t.check("--version", (r.returncode, bool(re.fullmatch(rb"brvintro-pages \d+\.\d+\.\d+\n", r.stdout))), (0, True))

    # Wrong command lines: what is wrong, a pointer to the help, exit 2,
    # nothing on stdout.
    for args, said in [
        (["frob"], "brvintro-pages: unknown command 'frob'\nTry 'brvintro-pages --help' for more information.\n"),
        (["help", "frob"], "brvintro-pages: unknown command 'frob'\nTry 'brvintro-pages --help' for more information.\n"),
        (["-x"], "brvintro-pages: unknown option '-x'\nTry 'brvintro-pages --help' for more information.\n"),
        (["check", "-q"], "brvintro-pages: check: unknown option '-q'\n"
                          "Try 'brvintro-pages check --help' for more information.\n"),
        (["map", "--all", "p.ini"], "brvintro-pages: map: unknown option '--all'\n"
                                    "Try 'brvintro-pages map --help' for more information.\n"),
        (["dump", "1", "--veiw"], "brvintro-pages: dump: unknown option '--veiw'\n"
                                  "Try 'brvintro-pages dump --help' for more information.\n"),
        (["render", "1", "a.png", "--ticked=yes"], "brvintro-pages: render: unknown option '--ticked=yes'\n"
                                                   "Try 'brvintro-pages render --help' for more information.\n"),
        (["check", "a.ini", "b.ini"], "usage: brvintro-pages check [PAGEFILE] [--strict] [--json]\n"
                                      "Try 'brvintro-pages check --help' for more information.\n"),
        (["-C"], "brvintro-pages: -C needs a folder\nTry 'brvintro-pages --help' for more information.\n"),
        (["-C", "nothere", "check"], "brvintro-pages: cannot change to folder 'nothere': No such file or directory\n"),
    ]:
        r = run(TOOL, args, top)
        t.check(f"{args}", (r.returncode, r.stdout, r.stderr.decode()), (2, b"", said))
    r = run(TOOL, [], top)
    t.check("no words: usage on stderr",
            (r.returncode, r.stdout, r.stderr.decode().startswith("usage: brvintro-pages [-C DIR] COMMAND")),
            (2, b"", True))

    # -C DIR: the default page file and the picture paths resolve there; a
    # negative page number is no option; --metrics=VALUE is --metrics VALUE.
    tour = os.path.join(top, "tour")
    os.makedirs(os.path.join(tour, "art"))
    with open(os.path.join(tour, "BRVIntro.ini"), "w") as f:
        f.write("[P1]\nTitle=Tour\nNext=0\nL1=@-2,Minus two\nB1=art\\pic.bmp\n[P-2]\nTitle=Minus two\nL1=Text\n")
    with open(os.path.join(tour, "art", "pic.bmp"), "wb") as f:
        f.write(drawn_bmp(30, 20))
    r = run(TOOL, ["-C", "tour", "check"], top)
    t.check("-C check", (r.returncode, r.stdout.decode().splitlines()[-1:]), (0, ["0 errors, 0 warnings in 2 pages"]))
    r = run(TOOL, ["check", "tour/BRVIntro.ini"], top)
    t.check("without -C the picture is missing", r.returncode, 1)
    r = run(TOOL, ["-C", "tour", "-C", "art", "dump", "1", "../BRVIntro.ini", "--view", "--metrics=fixed:6,16"], top)
    t.check("-C twice, relative", (r.returncode, b'"visible": false' in r.stdout), (0, True))
    r = run(TOOL, ["-Ctour", "dump", "-2", "--view", "--metrics", "fixed:6,16"], top)
    t.check("-CDIR, negative page", (r.returncode, b'"title": "Minus two"' in r.stdout, r.stderr), (0, True, b""))

    # A page file the tool cannot read, said alike by every command; check
    # says it on stdout in its own format.
    os.mkdir(os.path.join(top, "folder.ini"))
    with open(os.path.join(top, "locked.ini"), "w") as f:
        f.write("[P1]\nTitle=Locked\n")
    os.chmod(os.path.join(top, "locked.ini"), 0)
    as_other, other_env = None, {}
    if os.geteuid() == 0:  # root reads any file: be nobody for these cases
        runtime = os.path.join(top, "runtime")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, 65534, 65534)
        other_env = {"XDG_RUNTIME_DIR": runtime}

        def as_other():
            os.setgid(65534)
            os.setuid(65534)

    kinds = [("nothere.ini", f"no such page file ({os.path.realpath(top)}/nothere.ini)", None, {}),
             ("folder.ini", "this is a folder, not a page file", None, {}),
             ("locked.ini", "the page file cannot be read: Permission denied", as_other, other_env)]
    commands = [["check", "{f}"], ["dump", "1", "{f}"], ["map", "{f}"], ["render", "1", "out.png", "{f}"],
                ["render-all", "site", "{f}"], ["pot", "{f}"], ["translate", "t.po", "out.ini", "{f}"]]
    with open(os.path.join(top, "t.po"), "w") as f:
        f.write('msgctxt "P1 Title"\nmsgid "Hi"\nmsgstr "Salut"\n')
    for name, why, preexec, env in kinds:
        for command in commands:
            args = [w.replace("{f}", name) for w in command]
            try:
                r = run(TOOL, args, top, env=env, preexec_fn=preexec)
            except PermissionError:
                print(f"SKIP: {args}: the tool cannot be started as another user here")
                continue
            if command[0] == "check":
                got = (r.returncode, r.stdout.decode(), r.stderr)
                want = (1, f"{name}: error: {why}\n1 error, 0 warnings in 0 pages\n", b"")
            else:
                got = (r.returncode, r.stdout, r.stderr.decode())
                want = (1, b"", f"brvintro-pages: {name}: {why}\n")
            t.check(f"{args}", got, want)
    t.check("nothing written for a page file not read",
            [n for n in ("out.png", "site", "out.ini") if os.path.exists(os.path.join(top, n))], [])

    # A page file larger than the memory the tool may take: too large, not
    # a crash. The sanitizers reserve far more address space than any limit.
    with open(TOOL, "rb") as f:
        sanitized = b"__asan_init" in f.read()
    if sanitized:
        print("SKIP: too large page file: the tool is built with AddressSanitizer")
    else:
        big = os.path.join(top, "big.ini")
        with open(big, "wb") as f:
            f.truncate(6 << 30)  # sparse: takes no disk

        def small_memory():
            resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))

        why = f"the page file is too large to read into memory ({6 << 30} bytes)"
        for command in (["check", "big.ini"], ["map", "big.ini"], ["dump", "1", "big.ini"]):
            r = run(TOOL, command, top, preexec_fn=small_memory)
            out = r.stdout.decode() if command[0] == "check" else r.stderr.decode()
            t.check(f"{command}: too large", (r.returncode, why in out), (1, True))

# The manual page and the guide show every command at work, and the manual
# names every option a command's help lists.
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(ROOT, "packaging", "brvintro-pages.1"), encoding="utf-8") as f:
    manual = f.read().replace("\\-", "-")
with open(os.path.join(ROOT, "docs", "page-files.md"), encoding="utf-8") as f:
    guide_examples = "".join(re.findall(r"```sh\n(.*?)```", f.read(), re.S))
examples = manual[manual.find(".SH EXAMPLES"):manual.find(".SH SEE ALSO")]
with tempfile.TemporaryDirectory() as top:
    for verb in VERBS:
        pattern = rf"^brvintro-pages (-C \S+ )?{verb}\b"
        t.check(f"manual example of {verb}", re.search(pattern, examples, re.M) is not None, True)
        t.check(f"guide example of {verb}", re.search(pattern, guide_examples, re.M) is not None, True)
        helped = run(TOOL, [verb, "--help"], top).stdout.decode()
        for option in sorted(set(re.findall(r"^  (-[-a-z]+)", helped, re.M))):
            t.check(f"manual names {verb} {option}", option in manual, True)

t.finish()
