"""Any geometry through both tools: a picture sent in a geometry and
rendered with --exact in the same geometry comes back as the same dots
(send -> render), over the device recipes and odd sizes; --exact checked
against a model of the byte-to-dot rule written out here; the test card in
every geometry; refused flags named."""
import os
import tempfile
import unittest

from toolsupport import (BACKGROUND, BLUE, PROGRAM, RENDER, SEND, SOURCE_DIR, check_refusals, pbm_p4, random_picture,
                         read_png, run)

# (what, flags, geometry for the model, picture size)
GEOMETRIES = [
    ("128 x 64 OLED pages", ["--layout", "HORZ", "--width", "128", "--scale", "4"],
     dict(layout="HORZ", width=128), (128, 64)),
    ("128 x 32 OLED pages", ["--layout", "HORZ", "--width", "128", "--scale", "4"],
     dict(layout="HORZ", width=128), (128, 32)),
    ("OLED in vertical addressing", ["--layout", "VERT", "--height", "64", "--width", "128", "--scale", "4"],
     dict(layout="VERT", width=128, height=64), (128, 64)),
    ("84 x 48 LCD", ["--layout", "HORZ", "--width", "84", "--scale", "4"], dict(layout="HORZ", width=84), (84, 48)),
    ("8-dot printer column image", ["--layout", "VERT", "--height", "8", "--bits", "MSB"],
     dict(layout="VERT", height=8, bits="MSB"), (61, 8)),
    ("24-dot printer column image", ["--layout", "VERT", "--height", "24", "--bits", "MSB"],
     dict(layout="VERT", height=24, bits="MSB"), (77, 24)),
    ("384-dot raster line", ["--layout", "ROWS", "--width", "384", "--scale", "1"],
     dict(layout="ROWS", width=384), (384, 40)),
    ("576-dot raster line", ["--layout", "ROWS", "--width", "576", "--scale", "1"],
     dict(layout="ROWS", width=576), (576, 9)),
    ("576-dot raster after an 8-byte header", ["--layout", "ROWS", "--width", "576", "--scale", "1", "--skip", "8"],
     dict(layout="ROWS", width=576, skip=8), (576, 17)),
    ("e-paper frame", ["--layout", "ROWS", "--width", "250", "--invert"],
     dict(layout="ROWS", width=250, invert=True), (250, 120)),
    ("memory LCD", ["--layout", "ROWS", "--bits", "LSB", "--invert", "--width", "400", "--scale", "1"],
     dict(layout="ROWS", width=400, bits="LSB", invert=True), (400, 240)),
    ("raster 13 wide", ["--layout", "ROWS", "--width", "13", "--scale", "5"], dict(layout="ROWS", width=13), (13, 7)),
    ("picture narrower than the bands", ["--layout", "HORZ", "--width", "7", "--skip", "3", "--scale", "9"],
     dict(layout="HORZ", width=7, skip=3), (5, 3)),
    ("columns 1 dot wide", ["--layout", "VERT", "--width", "1", "--height", "16", "--invert", "--scale", "16"],
     dict(layout="VERT", width=1, height=16, invert=True), (1, 29)),
    ("today's geometry", [], dict(layout="VERT", width=300), (300, 120)),
]


def model_dot(index, bit, g):
    """Byte `index` (after SKIP), bit -> dot (x, y), or None for padding."""
    layout, width, height = g["layout"], g.get("width", 300), g.get("height", 240)
    msb = g.get("bits", "MSB" if layout == "ROWS" else "LSB") == "MSB"
    k = 7 - bit if msb else bit
    if layout == "ROWS":
        per_row = (width + 7) // 8
        x = index % per_row * 8 + k
        return (x, index // per_row) if x < width else None
    if layout == "HORZ":
        return index % width, index // width * 8 + k
    per_column = height // 8
    band, within = divmod(index, per_column * width)
    return within // per_column, band * height + within % per_column * 8 + k


def model_picture(burst, g):
    """The dots of an --exact render, and the rows it has: down to the
    lowest dot any byte of the burst covers, set or not."""
    data = burst[g.get("skip", 0):]
    dots, reach = set(), 0
    for index, value in enumerate(data):
        for bit in range(8):
            dot = model_dot(index, bit, g)
            if dot is None:
                continue
            reach = max(reach, dot[1] + 1)
            if (value >> bit & 1) != g.get("invert", False):
                dots.add(dot)
    return dots, max(reach, 1)


class GeometryTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def render_exact(self, flags, burst):
        out = self.path("exact.png")
        result = run([RENDER, *flags, "--exact", "-", "-o", out], input=burst)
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

    def send(self, flags, *source):
        result = run([SEND, *flags, *source, "--out", "-"])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_pictures_come_back_as_the_same_dots(self):
        for seed, (what, flags, g, (w, h)) in enumerate(GEOMETRIES):
            with self.subTest(what):
                picture = random_picture(w, h, seed)
                with open(self.path("in.pbm"), "wb") as f:
                    f.write(pbm_p4(picture))
                burst = self.send(flags, self.path("in.pbm"))
                width, height, dots = self.render_exact(flags, burst)
                self.assertEqual(width, g.get("width", 300))
                self.assertGreaterEqual(height, h)
                want = {(x, y) for y, row in enumerate(picture) for x, on in enumerate(row) if on}
                self.assertEqual(sorted(dots ^ want)[:5], [])

    def test_exact_render_follows_the_rule(self):
        for seed, (what, flags, g, _) in enumerate(GEOMETRIES):
            with self.subTest(what):
                burst = os.urandom(1 + seed * 37 % 500)
                width, height, dots = self.render_exact(flags, burst)
                want, reach = model_picture(burst, g)
                self.assertEqual((width, height), (g.get("width", 300), reach))
                self.assertEqual(sorted(dots ^ want)[:5], [])

    def test_test_card_in_every_geometry(self):
        """The card's frame comes back whole: its top row and left column."""
        for what, flags, g, _ in GEOMETRIES:
            with self.subTest(what):
                _, _, dots = self.render_exact(flags, self.send(flags, "--card"))
                right = max(x for x, _ in dots)
                bottom = max(y for _, y in dots)
                self.assertEqual({x for x, y in dots if y == 0}, set(range(right + 1)), "top edge of the frame")
                self.assertEqual({y for x, y in dots if x == 0}, set(range(bottom + 1)), "left edge of the frame")

    def test_every_device_recipe_of_the_help_is_in_the_table(self):
        """The recipes serialdots --help lists (and the words' page in docs/
        and the man page template) are the ones this test sends and renders."""
        help_text = run([PROGRAM, "--help"]).stdout.decode()
        recipes = help_text.split("Devices:\n")[1].split("\n\n")[0].splitlines()
        self.assertGreaterEqual(len(recipes), 9)
        tables = [sorted(flags) for _, flags, _, _ in GEOMETRIES]
        docs = {}
        for name in (os.path.join("docs", "words-and-geometry.md"), os.path.join("docs", "serialdots.1.in")):
            with open(os.path.join(SOURCE_DIR, name), encoding="utf-8") as f:
                docs[name] = f.read()
        for line in recipes:
            words = line[line.index("POS="):].split()
            for name, text in docs.items():
                self.assertIn(" ".join(words), text, f"{name} lacks the recipe {line.strip()!r}")
            flags = []
            for word in words:
                keyword, value = word.split("=")
                flags += ["--invert"] if keyword == "INVERT" else \
                    ["--layout" if keyword == "POS" else "--" + keyword.lower(), value]
            with self.subTest(line.strip()):
                self.assertIn(sorted(flags), tables)

    def test_refused_flags_are_named(self):
        cases = [
            (["--width", "0"], "--width 0: --width takes a whole number of dots from 1 to 16384"),
            (["--height", "20"], "--height 20: --height takes a multiple of 8"),
            (["--scale", "40"], "--scale 40: --scale takes a whole number from 1 to 16"),
            (["--bits", "middle"], "--bits MIDDLE: --bits takes LSB or MSB"),
            (["--layout", "HORZ", "--height", "16"], "--height 16: --height is for --layout VERT only"),
            (["--layout", "DIAG"], 'unknown layout "DIAG" (VERT, HORZ or ROWS)'),
        ]
        check_refusals(self, cases, self.path("x.png"))


if __name__ == "__main__":
    unittest.main()
