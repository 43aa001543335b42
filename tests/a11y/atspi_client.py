#!/usr/bin/python3
"""An AT-SPI client of the intro, as a screen reader is one; prints JSON.

  atspi_client.py dump               the tree as a new client sees it
  atspi_client.py press NAME         the Press action of push button NAME
  atspi_client.py center ROLE NAME   the middle of that object on the screen
  atspi_client.py scenario           a long-lived client: listens to every
                                     event from the start, changes pages by
                                     keys (xdotool) and by actions, and after
                                     each change keeps its own tree and a new
                                     client's tree, the events and the focus

Runs in the private session of a11ysession.py, with the intro started.
"""
import json
import subprocess
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

APP = "brvintro"


def role_name(acc):
    """The role as at-spi2-core before 2.56 names it: from 2.56 on (Debian
    13) a push button's role is named "button", though it is the same role."""
    return "push button" if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON else acc.getRoleName()


def describe(acc):
    try:
        return "%s %r" % (role_name(acc), acc.name)
    except Exception as e:  # noqa: BLE001 - a dead object says so
        return "<dead: %s>" % e


def node(acc):
    d = {"role": role_name(acc), "name": acc.name, "description": acc.description,
         "states": sorted(pyatspi.stateToString(s) for s in acc.getState().getStates()),
         "interfaces": sorted(acc.get_interfaces())}
    try:
        a = acc.queryAction()
        d["actions"] = [a.getName(i) for i in range(a.nActions)]
    except NotImplementedError:
        d["actions"] = None
    try:
        d["text"] = acc.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    d["relations"] = sorted(
        [str(r.getRelationType()), [describe(r.getTarget(i)) for i in range(r.getNTargets())]]
        for r in acc.getRelationSet())
    d["index_in_parent"] = acc.getIndexInParent()
    d["child_count"] = acc.childCount
    d["children"] = [node(c) for c in acc if c is not None]
    return d


def find_app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == APP:
            return a
    return None


def walk(acc):
    yield acc
    for c in acc:
        if c is not None:
            yield from walk(c)


def find(root, role, name=None):
    for a in walk(root):
        if role_name(a) == role and (name is None or a.name == name):
            return a
    return None


def focused(app):
    return [describe(a) for a in walk(app) if pyatspi.STATE_FOCUSED in a.getState().getStates()]


def act(acc, action):
    a = acc.queryAction()
    names = [a.getName(i) for i in range(a.nActions)]
    return a.doAction(names.index(action)) if action in names else "no %s in %s" % (action, names)


def wait_app(seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        app = find_app()
        if app is not None and find(app, "frame") is not None:
            return app
        time.sleep(0.1)
    raise SystemExit("no %s on the accessibility bus after %d s" % (APP, seconds))


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=10)


class Scenario:
    """Runs inside the GLib main loop, so that the client caches what it is
    told and keeps it, as a screen reader does."""

    STEPS = [
        # (name, what to do, the focus that ends the step)
        ("start", None, ("panel", "Welcome")),
        ("enter", ("key", "Return"), ("panel", "Contents")),
        ("backspace", ("key", "BackSpace"), ("panel", "Welcome")),
        ("link", ("action", "link", "Show me the table of contents", "Press"), ("panel", "Contents")),
        ("back-button", ("action", "push button", "Back", "Press"), ("panel", "Welcome")),
        ("tab", ("key", "Tab"), ("link", "Show me the table of contents")),
        ("tab-to-check-box", ("key", "Tab"), ("check box", "Don't Show This Screen On Startup")),
        ("enter-on-check-box", ("key", "Return"), ("panel", "Contents")),
        ("tab-without-check-box", ("key", "Tab"), ("link", "1.  What Brivant does")),
    ]

    def __init__(self):
        self.events = []  # [step, type, source, detail1]
        self.step = "before"
        self.report = {"steps": {}}
        self.app = None

    def on_event(self, ev):
        try:
            if ev.source.getApplication().name != APP:
                return
        except Exception:  # noqa: BLE001 - an event from a dying object
            pass
        self.events.append([self.step, ev.type, describe(ev.source), ev.detail1])

    def quiet(self, since):
        """Waits until no event came for half a second (10 s at most)."""
        deadline = time.monotonic() + 10
        seen = len(self.events)
        calm = time.monotonic()
        while time.monotonic() < deadline:
            yield 100
            if len(self.events) != seen:
                seen, calm = len(self.events), time.monotonic()
            elif time.monotonic() - calm >= 0.5 and time.monotonic() - since >= 0.5:
                return

    def focus_event(self, step, role, name):
        want = "%s %r" % (role, name)
        return any(e[0] == step and e[1] == "object:state-changed:focused" and e[3] == 1 and e[2] == want
                   for e in self.events)

    def run(self):
        self.step = "start"
        self.app = wait_app()
        # Keys go to the active window: wait until the intro is that.
        frame = find(self.app, "frame")
        deadline = time.monotonic() + 15
        while pyatspi.STATE_ACTIVE not in frame.getState().getStates() and time.monotonic() < deadline:
            yield 100
        for step in self.STEPS:
            yield from self.do_step(*step)
        yield from self.print_step()
        # Objects made after the message box has gone must not take the
        # box's paths: a client still knows them.
        yield from self.do_step("backspace-after-print", ("key", "BackSpace"), ("panel", "Welcome"))

    def do_step(self, name, action, focus):
        self.step = name
        since = time.monotonic()
        if action is None:
            pass
        elif action[0] == "key":
            xdotool("key", action[1])
        else:
            _, role, label, verb = action
            self.report["steps"].setdefault(name, {})["action"] = str(act(find(self.app, role, label), verb))
        if focus is not None and name != "start":
            deadline = time.monotonic() + 15
            while not self.focus_event(name, *focus) and time.monotonic() < deadline:
                yield 100
        yield from self.quiet(since)
        step = self.report["steps"].setdefault(name, {})
        step["focus"] = focused(self.app)
        step["tree"] = node(self.app)
        step["fresh"] = json.loads(subprocess.run([sys.executable, __file__, "dump"], check=True,
                                                  capture_output=True, text=True, timeout=60).stdout)
        step["events"] = [e[1:] for e in self.events if e[0] == name]

    def print_step(self):
        # Another client presses Print; the message box opens after the
        # press has returned.
        self.step = "print"
        presser = subprocess.Popen([sys.executable, __file__, "press", "Print"], stdout=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 15
        while presser.poll() is None and time.monotonic() < deadline:
            yield 100
        returned = presser.poll() is not None
        if not returned:
            presser.kill()
        out = presser.communicate(timeout=10)[0]
        box = None
        deadline = time.monotonic() + 10
        while box is None and time.monotonic() < deadline:
            yield 100
            box = find(self.app, "alert")
        self.report["print"] = {"press_returned": returned, "press": json.loads(out) if returned else None,
                                "box_after_press": describe(box) if box is not None else None}
        if box is not None:
            act(find(box, "push button", "OK"), "Press")
            deadline = time.monotonic() + 10
            while find(self.app, "alert") is not None and time.monotonic() < deadline:
                yield 100
            self.report["print"]["box_closed"] = find(self.app, "alert") is None


def scenario():
    s = Scenario()
    pyatspi.Registry.registerEventListener(s.on_event, "object:", "window:", "focus:")
    steps = s.run()

    def tick():
        try:
            GLib.timeout_add(next(steps), tick)
        except StopIteration:
            pyatspi.Registry.stop()
        except Exception as e:  # noqa: BLE001 - reported, not swallowed
            s.report["error"] = repr(e)
            pyatspi.Registry.stop()
        return False

    GLib.timeout_add(100, tick)
    pyatspi.Registry.start()
    return s.report


def main():
    verb = sys.argv[1]
    if verb == "dump":
        out = node(wait_app())
    elif verb == "press":
        out = str(act(find(wait_app(), "push button", sys.argv[2]), "Press"))
    elif verb == "center":
        acc = find(wait_app(), sys.argv[2], sys.argv[3])
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        out = [e.x + e.width // 2, e.y + e.height // 2]
    elif verb == "scenario":
        out = scenario()
    else:
        raise SystemExit(__doc__)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
