"""Printing from the real intro window onto a private print server whose
default queue writes PDF: one press, one page showing the window; the
failures a user sees as a message box; a press while a print is handed over;
and the same by keyboard alone: Tab's way through the controls, seen by
their focus marks, and Space on the focused Print button."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cups  # noqa: E402
import harness  # noqa: E402
from harness import wait_for  # noqa: E402

# The Print button in the bottom bar, in client coordinates.
PRINT_X0, PRINT_X1 = 211, 280
PRINT_FROM_BOTTOM = 39  # the bar's top, the button spans +2 .. +37 below it

# Rendering resolution of the printout, dots per inch.
SHOT_DPI = 100


def printed_size(w, h, pw, ph):
    """The fit-to-page size, computed here independently of the program."""
    def muldiv(x, y, z):
        return int(x * y / z + 0.5)
    sw = muldiv(w, ph, h)
    if sw < pw:
        return sw, ph
    return pw, muldiv(h, pw, w)


def ppd_page(ppd=cups.PDF_PPD):
    """(paper width, paper height, imageable left, imageable top, imageable
    right, imageable bottom) of the PPD's default page, in points, y from
    the top of the sheet."""
    with open(ppd, errors="replace") as f:
        text = f.read()
    size = re.search(r"^\*DefaultPageSize:\s*(\S+)", text, re.M).group(1)
    area = re.search(r'^\*ImageableArea %s[/:][^"]*"([^"]+)"' % re.escape(size), text, re.M)
    paper = re.search(r'^\*PaperDimension %s[/:][^"]*"([^"]+)"' % re.escape(size), text, re.M)
    pw, ph = (float(v) for v in paper.group(1).split())
    llx, lly, urx, ury = (float(v) for v in area.group(1).split())
    return pw, ph, llx, ph - ury, urx, ph - lly


def close_enough(a, b, tolerance=48):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def block_means(image, ox, oy, k, rect, step):
    """Mean colours of step x step blocks of the window rectangle rect =
    (x0, y0, x1, y1), read from an image that shows the window scaled by k
    with its top-left corner at (ox, oy). Means smooth out the textures and
    the resampling, so a screenshot and a printout can be compared."""
    x0, y0, x1, y1 = rect
    means = []
    for by in range(y0, y1 - step + 1, step):
        for bx in range(x0, x1 - step + 1, step):
            pts = list(image.region(int(ox + bx * k + 0.5), int(oy + by * k + 0.5),
                                    int(ox + (bx + step) * k + 0.5),
                                    int(oy + (by + step) * k + 0.5)))
            means.append(tuple(sum(p[i] for p in pts) / len(pts) for i in range(3)))
    return means


def difference(a, b):
    """Mean per-channel difference of two lists of colours."""
    return sum(abs(x - y) for ca, cb in zip(a, b) for x, y in zip(ca, cb)) / (3 * len(a))


class PrintTest(harness.SessionTest):
    def start(self, server, env=None):
        full = {"CUPS_SERVER": server.socket_path}
        full.update(env or {})
        self.intro = self.x.start_intro(env=full)
        self.wid = self.intro.window()
        _, _, self.width, self.height = self.x.geometry(self.wid)
        self.settled("first.png")

    def settled(self, name):
        """A screenshot once two in a row agree: the window has painted."""
        shots = [self.x.screenshot(self.wid, name).pixels]

        def same_again():
            shots.append(self.x.screenshot(self.wid, name).pixels)
            return shots[-1] == shots[-2]
        wait_for(same_again, 15, interval=0.1, what="the window to settle")
        return harness.Image(os.path.join(self.x.dir, name))

    def press_print(self):
        y = self.height - PRINT_FROM_BOTTOM + 20
        self.x.click(self.wid, (PRINT_X0 + PRINT_X1) // 2, y)

    def button_face(self, image):
        top = self.height - PRINT_FROM_BOTTOM + 2
        return list(image.region(PRINT_X0, top, PRINT_X1, top + 35))

    def message_box(self, timeout=15):
        """The program's other visible window: the error report."""
        def find():
            others = [w for w in self.x.visible_windows_of(self.intro.pid) if w != self.wid]
            return others[0] if others else None
        return wait_for(find, timeout, what="a message box")

    def dismiss(self, box):
        self.x.xdotool("windowactivate", "--sync", box, check=False)
        self.x.key(box, "Return")
        wait_for(lambda: box not in self.x.visible_windows_of(self.intro.pid), 15,
                 what="the message box to close")

    def wait_for_message(self, text):
        line = "brvintro: %s." % text
        wait_for(lambda: line in self.intro.stderr(), 15, what=repr(line))
        return line

    def pdf_pages(self, path):
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
        fields = dict(l.split(":", 1) for l in info.splitlines() if ":" in l)
        return int(fields["Pages"]), fields.get("Title", "").strip()

    def render(self, pdf):
        base = os.path.join(self.x.dir, "printout")
        subprocess.run(["pdftoppm", "-r", str(SHOT_DPI), "-png", "-singlefile", pdf, base],
                       check=True)
        return harness.Image(base + ".png")

    # --- the cases ---------------------------------------------------------

    def test_one_press_prints_one_page_showing_the_window(self):
        with cups.PrintServer() as server:
            self.start(server)
            before = self.settled("before.png")
            self.press_print()
            pdf = server.wait_for_output()
            after = self.x.screenshot(self.wid, "after.png")
            self.assertEqual(len(server.completed_jobs()), 1, "one press, one job")
            pages, title = self.pdf_pages(pdf)
            self.assertEqual(pages, 1)
            self.assertEqual(title, "", "the document has no name")
            self.assertNotIn("brvintro:", self.intro.stderr())

            # The button stays latched: its face changed with the press.
            self.assertNotEqual(self.button_face(before), self.button_face(after))

            printout = self.render(pdf)
            self.x.keep(printout)
            paper_w, paper_h, left, top, right, bottom = ppd_page()
            self.assertEqual(printout.width, round(paper_w * SHOT_DPI / 72))
            # The printable area in printer pixels at the printer's resolution
            # does not change the shape; points are enough to place it.
            area_w, area_h = right - left, bottom - top
            pw_pt, ph_pt = printed_size(self.width, self.height, area_w * 100, area_h * 100)
            pw_pt, ph_pt = pw_pt / 100, ph_pt / 100
            scale = SHOT_DPI / 72
            x0, y0 = left * scale, top * scale
            px_per_window_px = pw_pt * scale / self.width

            # Where the printout has ink: exactly the printed rectangle at the
            # printable area's top-left corner.
            ink = [(x, y) for y in range(printout.height) for x in range(printout.width)
                   if printout.pixel(x, y) != (255, 255, 255)]
            self.assertTrue(ink, "the page is blank")
            xs = [p[0] for p in ink]
            ys = [p[1] for p in ink]
            bbox = (min(xs), min(ys), max(xs) + 1, max(ys) + 1)
            expected = (x0, y0, x0 + pw_pt * scale, y0 + ph_pt * scale)
            for got, want, name in zip(bbox, expected, ("left", "top", "right", "bottom")):
                self.assertAlmostEqual(got, want, delta=2.5,
                                       msg="%s edge: printed %s, expected %s" % (name, bbox, expected))

            # The printout shows the window as the click left it, block by
            # block; and the title's gradient and the bottom bar are where they
            # are on the screen, which also catches a printout drawn shifted,
            # mirrored or upside down.
            whole = (0, 0, self.width, self.height)
            on_screen = block_means(after, 0, 0, 1, whole, 12)
            on_paper = block_means(printout, x0, y0, px_per_window_px, whole, 12)
            self.assertLess(difference(on_screen, on_paper), 12)
            flipped = block_means(printout, x0, y0, px_per_window_px, whole, 12)[::-1]
            self.assertGreater(difference(on_screen, flipped), difference(on_screen, on_paper))
            for name, rect in (("title", (0, 0, self.width, 60)),
                               ("bottom bar", (0, self.height - PRINT_FROM_BOTTOM,
                                               self.width, self.height))):
                on_screen = block_means(after, 0, 0, 1, rect, 6)
                on_paper = block_means(printout, x0, y0, px_per_window_px, rect, 6)
                self.assertLess(difference(on_screen, on_paper), 12, name)

    def test_each_press_prints_the_button_as_it_left_it(self):
        # The first press latches the button, the second releases it; each
        # prints one page showing that face.
        with cups.PrintServer() as server:
            self.start(server)
            face_top = self.height - PRINT_FROM_BOTTOM + 2
            face = (PRINT_X0, face_top, PRINT_X1, face_top + 35)
            faces = []
            for n in (1, 2):
                if os.path.exists(server.output):
                    os.remove(server.output)
                self.press_print()
                pdf = server.wait_for_output()
                wait_for(lambda: len(server.completed_jobs()) == n, 30, what="job %d" % n)
                shot = self.settled("press%d.png" % n)
                printout = self.render(pdf)
                k, x0, y0 = self.placement()
                faces.append((block_means(shot, 0, 0, 1, face, 5),
                              block_means(printout, x0, y0, k, face, 5)))
            (latched, first), (released, second) = faces
            # Measured: the two faces differ by about 7.5, a printout from the
            # face it shows by about 3.3, from the other by about 9.
            self.assertGreater(difference(latched, released), 5, "the faces differ")
            self.assertLess(difference(first, latched), difference(first, released))
            self.assertLess(difference(second, released), difference(second, latched))
            self.assertNotIn("brvintro:", self.intro.stderr())

    def placement(self):
        """(scale, left, top) of the window on the rendered printout."""
        _, _, left, top, right, bottom = ppd_page()
        pw_pt, _ = printed_size(self.width, self.height, (right - left) * 100,
                                (bottom - top) * 100)
        return (pw_pt / 100 * SHOT_DPI / 72 / self.width, left * SHOT_DPI / 72,
                top * SHOT_DPI / 72)

    def test_without_a_default_destination_a_press_reports_it(self):
        with cups.PrintServer(default=False) as server:
            self.start(server)
            before = self.settled("before.png")
            self.press_print()
            box = self.message_box()
            self.assertIn("Brivant Intro", self.x.xdotool("getwindowname", box))
            self.wait_for_message("There is no default printer currently selected")
            self.dismiss(box)
            after = self.x.screenshot(self.wid, "after.png")
            self.assertNotEqual(self.button_face(before), self.button_face(after),
                                "the button stays latched")
            self.assertEqual(server.jobs() + server.completed_jobs(), [])
            self.assertFalse(os.path.exists(server.output))
            self.assertTrue(self.intro.running())

    def test_a_default_that_is_not_installed_is_no_default(self):
        with cups.PrintServer(default=False) as server:
            self.start(server, env={"PRINTER": "nosuchqueue"})
            self.press_print()
            self.dismiss(self.message_box())
            self.wait_for_message("There is no default printer currently selected")
            self.assertEqual(server.jobs() + server.completed_jobs(), [])

    def test_a_default_instance_named_on_the_client_prints_on_its_queue(self):
        with cups.PrintServer(default=False) as server:
            os.makedirs(os.path.join(self.x.home, ".cups"))
            with open(os.path.join(self.x.home, ".cups", "lpoptions"), "w") as f:
                f.write("Dest %s/draft\nDefault %s/draft\n" % (cups.QUEUE, cups.QUEUE))
            self.start(server)
            self.press_print()
            self.assertEqual(self.pdf_pages(server.wait_for_output())[0], 1)
            self.assertNotIn("brvintro:", self.intro.stderr())

    def test_a_queue_that_rejects_jobs_is_not_valid(self):
        with cups.PrintServer(accepting=False) as server:
            self.start(server)
            self.press_print()
            self.dismiss(self.message_box())
            self.wait_for_message("Printer selected is not valid")
            self.assertEqual(server.jobs() + server.completed_jobs(), [])
            self.assertFalse(os.path.exists(server.output))
            # Accepting again, the next press prints.
            server.lp("cupsaccept", cups.QUEUE)
            self.press_print()
            self.assertEqual(self.pdf_pages(server.wait_for_output())[0], 1)
            self.assertEqual(self.intro.stderr().count("brvintro:"), 1)

    def test_a_stopped_queue_takes_the_job_and_prints_it_when_started(self):
        # A stopped queue is a paused printer: it can be opened, and holds the
        # job until it is started again.
        with cups.PrintServer(enabled=False) as server:
            self.start(server)
            self.press_print()
            wait_for(server.jobs, 30, what="a held job")
            self.assertFalse(os.path.exists(server.output))
            server.lp("cupsenable", cups.QUEUE)
            self.assertEqual(self.pdf_pages(server.wait_for_output())[0], 1)
            self.assertNotIn("brvintro:", self.intro.stderr())

    def test_a_device_that_fails_after_the_job_is_open_shows_nothing(self):
        broken = "file:///nonexistent-brv-folder/job.pdf"
        with cups.PrintServer(device_uri=broken) as server:
            self.start(server)
            self.press_print()
            # The scheduler stops a job whose output it cannot open.
            wait_for(lambda: "could not open the output file" in server.error_log(), 60,
                     interval=0.2, what="the job to fail at the device")
            self.assertEqual(len(server.all_jobs()), 1)
            self.assertEqual(server.completed_jobs(), [], "the job cannot have printed")
            # The window goes on without a message, and prints again.
            self.press_print()
            wait_for(lambda: len(server.all_jobs()) == 2, 30, what="a second job")
            self.assertNotIn("brvintro:", self.intro.stderr())
            self.assertEqual(self.x.visible_windows_of(self.intro.pid), [self.wid])

    def test_a_press_during_the_hand_over_is_refused_and_the_first_goes_on(self):
        with cups.PrintServer() as server, cups.HoldingProxy(server) as proxy:
            # The proxy holds back the answer to the first print's document,
            # so its hand-over goes on until the proxy lets it through.
            self.start(server, env={"CUPS_SERVER": proxy.socket_path})
            before = self.settled("before.png")
            self.press_print()
            # The window repaints during the hand-over: the button latches.
            wait_for(lambda: self.button_face(self.x.screenshot(self.wid, "latched.png"))
                     != self.button_face(before), 15, interval=0.1, what="the latched face")
            latched = harness.Image(os.path.join(self.x.dir, "latched.png"))
            self.press_print()
            box = self.message_box()
            self.wait_for_message("Printing in progress")
            # The window is alive meanwhile: the second press released the
            # button, and the window repainted to show it.
            self.dismiss(box)
            released = self.x.screenshot(self.wid, "released.png")
            wait_for(lambda: proxy.held, 30, what="the answer to the first print's document")
            proxy.release()
            pdf = server.wait_for_output()
            self.assertEqual(self.pdf_pages(pdf)[0], 1)
            self.assertEqual(len(server.completed_jobs()), 1)
            self.assertEqual(self.intro.stderr().count("brvintro:"), 1)
            # The printout was taken at the first press: latched, unlike the
            # window now.
            printout = self.render(pdf)
            self.x.keep(printout)
            k, x0, y0 = self.placement()
            face_top = self.height - PRINT_FROM_BOTTOM + 2
            face = (PRINT_X0, face_top, PRINT_X1, face_top + 35)
            on_paper = block_means(printout, x0, y0, k, face, 5)
            unlike_latched = difference(on_paper, block_means(latched, 0, 0, 1, face, 5))
            unlike_released = difference(on_paper, block_means(released, 0, 0, 1, face, 5))
            self.assertLess(unlike_latched, unlike_released,
                            "the printout shows the button as the first press left it")
            self.assertLess(unlike_latched, 12)

    # --- by keyboard alone ---------------------------------------------------

    def changed_box(self, before, after):
        """The bounding box (x0, y0, x1, y1) of the pixels that differ, or None."""
        xs, ys = [], []
        for y in range(min(before.height, after.height)):
            row = y * before.width * 3
            if before.pixels[row:row + before.width * 3] == after.pixels[row:row + after.width * 3]:
                continue
            for x in range(before.width):
                if before.pixel(x, y) != after.pixel(x, y):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None

    def control_at(self, box):
        """Which control of the sample's page 1 a focus mark lies in."""
        bar = self.height - PRINT_FROM_BOTTOM
        controls = {"link": (0, 0, self.width, bar), "check box": (4, bar + 6, 129, bar + 23),
                    "Print": (211, bar + 2, 280, bar + 37), "Back": (305, bar + 2, 374, bar + 37),
                    "Next": (383, bar + 2, 452, bar + 37), "Close": (476, bar + 2, 545, bar + 37)}
        if box is None:
            return None
        for name, (x0, y0, x1, y1) in controls.items():
            if x0 <= box[0] and y0 <= box[1] and box[2] <= x1 and box[3] <= y1:
                return name
        return "outside every control: %s" % (box,)

    def key_and_shot(self, key, previous, name):
        """Types key and returns the window once it has painted anew (every
        key here changes what shows) and settled."""
        self.x.key(self.wid, key)
        wait_for(lambda: self.x.screenshot(self.wid, name).pixels != previous.pixels, 15, interval=0.1,
                 what="the window to repaint after %s" % key)
        return self.settled(name)

    def tab_to_print(self):
        """Tab from the page, as a person would, until Print has the focus."""
        shot = self.unfocused
        for i in range(3):  # the page's link, the check box, Print
            shot = self.key_and_shot("Tab", shot, "tab%d.png" % i)
        self.assertEqual(self.control_at(self.changed_box(self.unfocused, shot)), "Print")
        return shot

    def test_tab_reaches_every_control_in_order_and_back_to_the_page(self):
        # Page 1 of the sample: one link, the check box, and the buttons
        # but Back, which the first page disables.
        with cups.PrintServer() as server:
            self.start(server)
            unfocused = shot = self.settled("unfocused.png")
            seen = []
            for i in range(6):
                shot = self.key_and_shot("Tab", shot, "tab%d.png" % i)
                seen.append(self.control_at(self.changed_box(unfocused, shot)))
            self.assertEqual(seen, ["link", "check box", "Print", "Next", "Close", None])
            shot = self.key_and_shot("shift+Tab", shot, "back.png")
            self.assertEqual(self.control_at(self.changed_box(unfocused, shot)), "Close")
            self.assertEqual(server.jobs() + server.completed_jobs(), [], "Tab presses nothing")

    def test_space_on_the_focused_print_button_prints_one_page(self):
        with cups.PrintServer() as server:
            self.start(server)
            self.unfocused = self.settled("unfocused.png")
            focused = self.tab_to_print()
            after = self.key_and_shot("space", focused, "after.png")
            self.assertEqual(self.pdf_pages(server.wait_for_output())[0], 1)
            wait_for(lambda: len(server.completed_jobs()) == 1, 30, what="the job to complete")
            self.assertNotIn("brvintro:", self.intro.stderr())
            # Latched as after a click; nothing else changed.
            self.assertNotEqual(self.button_face(focused), self.button_face(after))
            self.assertEqual(self.control_at(self.changed_box(self.unfocused, after)), "Print")

    def test_space_on_the_focused_print_button_without_a_printer_reports_it(self):
        with cups.PrintServer(default=False) as server:
            self.start(server)
            self.unfocused = self.settled("unfocused.png")
            self.tab_to_print()
            self.x.key(self.wid, "space")
            box = self.message_box()
            self.assertIn("Brivant Intro", self.x.xdotool("getwindowname", box))
            self.wait_for_message("There is no default printer currently selected")
            self.dismiss(box)
            self.assertEqual(server.jobs() + server.completed_jobs(), [])
            self.assertTrue(self.intro.running())

    # --- a print server that never answers ---------------------------------

    def test_a_server_that_never_answers_is_no_default_printer(self):
        with cups.SilentServer(self.x.dir) as silent:
            self.start(silent)
            self.press_print()
            # Given up on after a few seconds, while the server is still
            # silent; the print system alone would wait a minute and more.
            box = self.message_box(timeout=30)
            self.wait_for_message("There is no default printer currently selected")
            self.assertGreater(silent.connections, 0, "the print system never asked")
            self.dismiss(box)
            self.assertTrue(self.intro.running())

    def test_closing_during_a_hand_over_that_never_ends_ends_at_once(self):
        # The window closes, the program ends with exit code 0 without
        # waiting for the print, and the next start is a first copy.
        close_button = (476 + 69 // 2, -PRINT_FROM_BOTTOM + 20)
        cases = [
            ("Close button", lambda: self.x.click(self.wid, close_button[0],
                                                  self.height + close_button[1])),
            ("Escape", lambda: self.x.key(self.wid, "Escape")),
        ]
        for name, close in cases:
            with self.subTest(case=name), cups.SilentServer(self.x.dir) as silent:
                self.start(silent)
                self.press_print()
                wait_for(lambda: silent.connections > 0, 15, what="the print system to connect")
                close()
                self.assertEqual(self.intro.wait(timeout=10), 0)
                self.assertNotIn("brvintro:", self.intro.stderr())
                again = self.x.start_intro(env={"CUPS_SERVER": silent.socket_path})
                wid = again.window()
                self.x.key(wid, "Escape")
                self.assertEqual(again.wait(timeout=10), 0)


if __name__ == "__main__":
    harness.main()
