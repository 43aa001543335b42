#!/usr/bin/python3
"""The intro through the accessibility bus, as a screen reader sees it: one
client that runs from the start and one that comes new after each page
change must see the same tree, and each page change must move the focus to
the new page."""
import json
import unittest

from a11ysession import A11ySession, said_in_order

PAGE_CHANGES = {  # step: the page pane that must take the focus
    "enter": "Contents",
    "backspace": "Welcome",
    "link": "Contents",
    "back-button": "Welcome",
    "enter-on-check-box": "Contents",
    "backspace-after-print": "Welcome",  # typed on a focused link: still Back
}


def differences(cached, fresh, path=""):
    """Where the long-lived client's tree differs from the new client's."""
    here = "%s%s %r" % (path, fresh["role"], fresh["name"])
    out = ["%s: %s is %r for the long-lived client, %r for a new one" % (here, k, cached.get(k), fresh.get(k))
           for k in fresh if k != "children" and cached.get(k) != fresh.get(k)]
    if len(cached["children"]) != len(fresh["children"]):
        return out
    for i, (c, f) in enumerate(zip(cached["children"], fresh["children"])):
        out += differences(c, f, "%s/%d " % (here, i))
    return out


def nodes(tree):
    yield tree
    for c in tree["children"]:
        yield from nodes(c)


def page_pane(tree):
    frame = next(n for n in nodes(tree) if n["role"] == "frame")
    return frame["children"][0]


class AtspiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = A11ySession()
        try:
            cls.intro = cls.session.start_intro()
            cls.intro.window()
            cls.report = json.loads(cls.session.client("scenario", timeout=240))
        except BaseException:
            cls.session.close()
            raise
        cls.steps = cls.report["steps"]

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_scenario_ran_to_its_end(self):
        self.assertNotIn("error", self.report)
        self.assertEqual(list(self.steps), ["start", "enter", "backspace", "link", "back-button", "tab",
                                            "tab-to-check-box", "enter-on-check-box", "tab-without-check-box",
                                            "backspace-after-print"])

    def test_long_lived_and_new_client_see_the_same_tree(self):
        for name, step in self.steps.items():
            with self.subTest(step=name):
                self.assertEqual(differences(step["tree"], step["fresh"]), [])

    def test_each_page_change_focuses_the_new_page_named_by_its_title(self):
        for name, title in PAGE_CHANGES.items():
            with self.subTest(step=name):
                events = self.steps[name]["events"]
                self.assertIn(["object:state-changed:focused", "panel %r" % title, 1], events)
                self.assertEqual(self.steps[name]["focus"], ["panel %r" % title])
                # The old page leaves the window and the new one comes.
                kinds = {e[0] for e in events if e[1] == "frame 'Brivant Intro'"}
                self.assertLessEqual({"object:children-changed:remove", "object:children-changed:add"}, kinds)
                heading = page_pane(self.steps[name]["tree"])["children"][1]
                self.assertEqual((heading["role"], heading["name"]), ("heading", title))

    def test_actions_return_true_and_run_their_command(self):
        for name in ("link", "back-button"):
            with self.subTest(step=name):
                self.assertEqual(self.steps[name]["action"], "True")

    def test_first_page_reads_once_and_fully(self):
        tree = self.steps["start"]["tree"]
        self.assertEqual(self.steps["start"]["focus"], ["panel 'Welcome'"])
        page = page_pane(tree)
        self.assertEqual([(c["role"], c["name"]) for c in page["children"]], [
            ("paragraph", "Page 1 of the tour"),
            ("heading", "Welcome"),
            ("paragraph", "Welcome to Brivant, your new workbench!"),
            ("paragraph", "This short tour shows what Brivant can do and how to find your way around."),
            ("link", "Show me the table of contents"),
            ("paragraph", "Press Next or Enter to begin, or Close to start working right away."),
            ("image", "logo"),
        ])
        names = [n["name"] for n in nodes(tree)]
        self.assertNotIn("Screen On Startup", names)  # read once, in the check box's name
        self.assertIn("Don't Show This Screen On Startup", names)
        for n in nodes(tree):
            if n["role"] in ("label", "paragraph", "link", "heading", "static"):
                self.assertTrue(n["name"].strip(), n)

    def test_each_page_pane_reads_its_page_whole_in_its_description(self):
        # A screen reader says a focused pane's description after its name.
        for name, page in (("start", 1), ("enter", 2), ("backspace", 1), ("link", 2)):
            with self.subTest(step=name):
                pane = page_pane(self.steps[name]["tree"])
                self.assertTrue(pane["description"].startswith("Page %d of the tour. " % page), pane["description"])
                self.assertIsNone(said_in_order(pane["description"], page), pane["description"])
        # The bar's pane has no text to read.
        bar = next(n for n in nodes(self.steps["start"]["tree"]) if n["name"] == "Buttons")
        self.assertEqual(bar["description"], "")

    def test_lines_offer_their_text_and_links_their_target(self):
        page = page_pane(self.steps["enter"]["tree"])
        lines = [c for c in page["children"] if c["role"] in ("paragraph", "link")][1:]  # after the page number
        self.assertEqual(len(lines), 7)
        for line in lines:
            with self.subTest(line=line["name"]):
                self.assertIn("Text", line["interfaces"])
                self.assertEqual(line["text"], line["name"])
        links = [(c["name"], c["description"], c["actions"]) for c in lines if c["role"] == "link"]
        # Tab reaches a link, so a screen reader may also focus it.
        self.assertEqual(links, [("%d.  %s" % (i + 1, t), "Go to page %d" % (i + 3), ["Press", "SetFocus"])
                                 for i, t in enumerate(["What Brivant does", "Getting around", "Tips & tricks",
                                                        "A closer look", "You are ready"])])

    def test_tab_moves_through_the_links_then_to_the_check_box(self):
        self.assertEqual(self.steps["tab"]["focus"], ["link 'Show me the table of contents'"])
        self.assertEqual(self.steps["tab-to-check-box"]["focus"], ["check box \"Don't Show This Screen On Startup\""])
        self.assertEqual(self.steps["tab-without-check-box"]["focus"], ["link '1.  What Brivant does'"])
        for step in ("tab", "tab-without-check-box"):
            link = next(e for e in self.steps[step]["events"] if e[0] == "object:state-changed:focused" and e[2])
            self.assertTrue(link[1].startswith("link "), link)

    def test_print_press_returns_while_its_message_box_opens(self):
        p = self.report["print"]
        self.assertTrue(p["press_returned"], p)
        self.assertEqual(p["press"], "True")
        self.assertEqual(p["box_after_press"], "alert 'Brivant Intro'")
        self.assertTrue(p["box_closed"])
        # The press latched Print as a click does, and it stays latched.
        bar = next(n for n in nodes(self.steps["backspace-after-print"]["tree"]) if n["name"] == "Buttons")
        latched = {c["name"]: "checked" in c["states"] for c in bar["children"] if c["role"] == "push button"}
        self.assertEqual(latched, {"Print": True, "Back": False, "Next": False, "Close": False})


if __name__ == "__main__":
    unittest.main(verbosity=2)
