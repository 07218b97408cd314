"""The printer page through both tools: a picture sent as a receipt
printer's command stream (GS v 0 blocks, or ESC * bands with --columns) and
rendered with --layout ESCPOS comes back as the same dots, on both paper
widths; the flags that do not fit the printer page are refused."""
import os
import tempfile
import unittest

from toolsupport import BACKGROUND, BLUE, RENDER, SEND, pbm_p4, random_picture, read_png, run


class EscPosTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def send(self, *args):
        result = run([SEND, "--layout", "ESCPOS", *args, "--out", "-"])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def render(self, burst, *flags):
        out = self.path("page.png")
        result = run([RENDER, "--layout", "ESCPOS", *flags, "-", "-o", out], input=burst)
        self.assertEqual(result.returncode, 0, result.stderr)
        width, height, rows = read_png(out)
        dots = set()
        for y in range(height):
            for x in range(width):
                colour = tuple(rows[y][3 * x:3 * x + 3])
                self.assertIn(colour, (BLUE, BACKGROUND))
                if colour == BLUE:
                    dots.add((x, y))
        return width, height, dots

    def test_pictures_come_back_as_the_same_dots(self):
        # (paper flags, picture size): odd widths leave padding bits in every
        # raster row; heights that are not a multiple of 24 leave part of the
        # last band blank; 300 rows take two GS v 0 blocks.
        cases = [([], (576, 300)), ([], (77, 50)), (["--width", "384"], (384, 24)), (["--width", "384"], (13, 1))]
        for seed, (paper, (w, h)) in enumerate(cases):
            picture = random_picture(w, h, seed)
            with open(self.path("in.pbm"), "wb") as f:
                f.write(pbm_p4(picture))
            want = {(x, y) for y, row in enumerate(picture) for x, on in enumerate(row) if on}
            for mode in ([], ["--columns"]):
                with self.subTest(paper=paper, size=(w, h), mode=mode):
                    stream = self.send(*paper, *mode, self.path("in.pbm"))
                    self.assertTrue(stream.startswith(b"\x1b@"))
                    width, height, dots = self.render(stream, *paper, "--exact")
                    self.assertEqual(width, 384 if paper else 576)
                    # Bands are 24 dots; each ends with a line feed of 24.
                    self.assertEqual(height, (h + 23) // 24 * 24 if mode else h)
                    self.assertEqual(sorted(dots ^ want)[:5], [])

    def test_a_command_declaring_more_than_the_printer_holds_is_refused_and_said(self):
        # GS 8 L declaring 4 GiB, then a row of dots: the row prints.
        job = b"\x1d8L\xff\xff\xff\xff" + b"\x1dv0\x00\x01\x00\x01\x00\xff"
        out = self.path("refused.png")
        result = run([RENDER, "--layout", "ESCPOS", "--width", "8", "--exact", "-", "-o", out], input=job)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"serialdots-render: printer: refused GS 8 at byte 0: it declares 4294967295 bytes",
                      result.stderr if isinstance(result.stderr, bytes) else result.stderr.encode())
        width, height, rows = read_png(out)
        self.assertEqual((width, height), (8, 1))
        self.assertEqual(tuple(rows[0][0:3]), BLUE)

    def test_a_wider_picture_is_scaled_to_the_paper(self):
        with open(self.path("wide.pbm"), "wb") as f:
            f.write(pbm_p4([[1] * 800 for _ in range(10)]))
        width, height, dots = self.render(self.send("--width", "384", self.path("wide.pbm")), "--width", "384")
        self.assertEqual(width, 384)
        self.assertEqual(max(x for x, _ in dots), 383)

    def test_scale_draws_each_dot_as_a_square(self):
        stream = b"\x1dv0\x00\x01\x00\x01\x00\x80"
        width, height, dots = self.render(stream, "--scale", "3")
        self.assertEqual((width, height), (576 * 3, 3))
        self.assertEqual(dots, {(x, y) for x in range(3) for y in range(3)})

    def test_refused_flags_are_named(self):
        cases = [
            ([SEND, "--columns", "--out", "-"], "--columns goes with --layout ESCPOS"),
            ([SEND, "--layout", "ESCPOS", "--bits", "LSB", "--out", "-"],
             "--bits LSB: --bits is not for --layout ESCPOS"),
            ([RENDER, "--layout", "ESCPOS", "--invert", "-", "-o", self.path("x.png")],
             "--invert 1: --invert is not for --layout ESCPOS"),
        ]
        for args, message in cases:
            with self.subTest(args=args[1:]):
                result = run(args, input=b"")
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr.decode())

    def test_a_page_too_tall_to_draw_is_refused(self):
        # ESC J 255 forty thousand times: a page of ten million dots.
        result = run([RENDER, "--layout", "ESCPOS", "-", "-o", self.path("x.png")], input=b"\x1bJ\xff" * 40000)
        self.assertEqual(result.returncode, 1)
        self.assertIn("the page is 10200000 dots tall", result.stderr.decode())
        self.assertFalse(os.path.exists(self.path("x.png")))


if __name__ == "__main__":
    unittest.main()
