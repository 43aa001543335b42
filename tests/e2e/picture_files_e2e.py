"""Pictures that are no plain files, and names written on another system, in
the real program: a page naming a FIFO, a device and a folder shows at once,
closes with code 0 and leaves the intro startable again at once; a picture
whose name is not UTF-8, one named in Windows-1252 and one in other letter
case all show."""

import os

import harness

RED, GREEN, BLUE = (200, 30, 30), (30, 160, 30), (30, 30, 200)


def write_picture(path, rgb):
    """A 40 x 30 bitmap of one colour but for its bottom-left pixel, the
    colour the window makes transparent."""
    harness.write_bmp(path, 40, 30, rgb)
    with open(path, "r+b") as f:
        f.seek(54)
        f.write(b"\xff\xff\xff")


class PictureFilesTest(harness.SessionTest):

    def setUp(self):
        super().setUp()
        if not os.access(harness.INTRO, os.X_OK):
            raise AssertionError("program not built: " + harness.INTRO)
        self.pages = os.path.join(self.x.dir, "pages")
        os.makedirs(os.path.join(self.pages, "art"))
        os.mkfifo(os.path.join(self.pages, "pipe.bmp"))
        os.mkdir(os.path.join(self.pages, "folder.bmp"))
        # Names as bytes: one that is not UTF-8, one UTF-8 that a Windows-1252
        # page file names, one in other letter case.
        write_picture(os.path.join(self.pages.encode(), b"na\xefve.bmp"), RED)
        write_picture(os.path.join(self.pages, "caf\u00e9.bmp"), GREEN)
        write_picture(os.path.join(self.pages, "art", "logo.bmp"), BLUE)
        with open(os.path.join(self.pages, "BRVIntro.ini"), "wb") as f:
            f.write(b"[P1]\nTitle=Pictures\nNext=0\n"
                    b"L1=L,pipe\nB1=L,pipe.bmp\nL2=L,device\nB2=L,/dev/zero\nL3=L,folder\nB3=L,folder.bmp\n"
                    b"L4=L,naive\nB4=L,na\xefve.bmp\nL5=L,cafe\nB5=L,caf\xe9.bmp\nL6=L,logo\nB6=L,ART\\LOGO.BMP\n")

    def shows_and_closes(self):
        p = self.x.start_intro([], cwd=self.pages)
        wid = p.window(timeout=10)
        wanted = (("non-UTF-8 name", RED), ("Windows-1252 name", GREEN), ("other letter case", BLUE))

        def left_column(shot):
            return set(shot.region(0, 60, 80, shot.height))

        shot = self.x.screenshot_when(
            wid, lambda s: all(c in left_column(s) for _, c in wanted), "pictures.png")
        pixels = left_column(shot)
        for name, colour in wanted:
            self.assertIn(colour, pixels, "the picture with a %s does not show" % name)
        self.x.key(wid, "Escape")
        self.assertEqual(p.wait(10), 0)
        self.assertEqual(p.stderr(), "", "an error was reported")

    def test_shows_closes_and_starts_again(self):
        self.shows_and_closes()
        self.shows_and_closes()


if __name__ == "__main__":
    harness.main()
