"""The guesser on real frame buffers made by real clients (guess_buffers.py:
luma's panel drivers, PIL's e-paper and printer rasters, serialdots-send in
every PIXEL format). A guess is right when it draws the picture its client
meant: serialdots-render --exact of the guessed words and of the client's
words give the same dots (columns one of them has beyond the other blank).
Scored as asked of it: the first guess right in at least 9 of 10 buffers,
the right one among the first three in every one. Then POS=GUESS itself:
render draws the first guess, names it, and the words refuse what the
guess decides."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from toolsupport import BACKGROUND, RENDER, SEND, read_png, run

HERE = os.path.dirname(os.path.abspath(__file__))
# The clients are Debian's python3-luma.* and python3-pil, for the Python
# they are packaged for, which need not be the one running the tests.
CLIENT_PYTHON = os.environ.get("SERIALDOTS_CLIENT_PYTHON", "/usr/bin/python3")


def clients_missing():
    if not os.path.exists(CLIENT_PYTHON):
        return CLIENT_PYTHON + " not found"
    probe = subprocess.run([CLIENT_PYTHON, "-c", "import luma.oled, luma.lcd, PIL"], capture_output=True)
    if probe.returncode != 0:
        return "luma or PIL missing for %s (python3-luma.oled, python3-luma.lcd, python3-pil): %s" % (
            CLIENT_PYTHON, probe.stderr.decode().strip().splitlines()[-1])
    return None


def flags_of(words):
    """POS=ROWS WIDTH=320 INVERT=1 -> --layout ROWS --width 320 --invert."""
    flags = []
    for word in words.split():
        key, value = word.split("=", 1)
        if key == "POS":
            flags += ["--layout", value]
        elif key == "INVERT":
            flags += ["--invert"] if value == "1" else []
        else:
            flags += ["--" + key.lower(), value]
    return flags


def exact_picture(path, words, png):
    result = run([RENDER, *flags_of(words), "--exact", path, "-o", png])
    if result.returncode != 0:
        raise AssertionError("render %s: %s" % (words, result.stderr.decode()))
    return read_png(png)


def same_picture(a, b):
    """The same dots, where one picture may have blank columns the other lacks
    (a raster's width inside its padded bytes)."""
    (wa, ha, ra), (wb, hb, rb) = a, b
    if ha != hb:
        return False
    narrow = min(wa, wb)
    for rows, width in ((ra, wa), (rb, wb)):
        for row in rows:
            if any(tuple(row[3 * x:3 * x + 3]) != BACKGROUND for x in range(narrow, width)):
                return False
    return all(x[:3 * narrow] == y[:3 * narrow] for x, y in zip(ra, rb))


GUESS_LINE = re.compile(r"^(POS=\S+(?: \S+=\S+)*)  \((\d+)% sure\)$")


@unittest.skipIf(clients_missing(), "the real clients cannot be had: %s" % clients_missing())
class GuessOnRealBuffers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="guess-")
        subprocess.run([CLIENT_PYTHON, os.path.join(HERE, "guess_buffers.py"), SEND, cls.dir], check=True)
        with open(os.path.join(cls.dir, "table.json")) as f:
            cls.table = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def guesses(self, path):
        result = run([RENDER, "--guesses", path])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        lines = result.stdout.decode().splitlines()
        parsed = [GUESS_LINE.match(line) for line in lines]
        self.assertTrue(lines and all(parsed), lines)
        return [(m.group(1), int(m.group(2))) for m in parsed]

    def test_score_on_the_table(self):
        first = among_three = 0
        report = []
        for case in self.table:
            path = os.path.join(self.dir, case["name"] + ".bin")
            truth = exact_picture(path, case["words"], os.path.join(self.dir, "truth.png"))
            ranked = self.guesses(path)
            self.assertLessEqual(len(ranked), 3)
            right = [same_picture(truth, exact_picture(path, words, os.path.join(self.dir, "guess.png")))
                     for words, _ in ranked]
            first += right[0]
            among_three += any(right)
            place = right.index(True) + 1 if any(right) else 0
            report.append("%-24s %-34s guessed %-44s %3d%%  %s" % (
                case["name"], case["words"], ranked[0][0], ranked[0][1],
                "right" if place == 1 else ("right at %d" % place if place else "WRONG")))
        print("\n".join(report))
        print("first guess right: %d of %d; among the first three: %d of %d" % (
            first, len(self.table), among_three, len(self.table)))
        self.assertGreaterEqual(first * 10, 9 * len(self.table))
        self.assertEqual(among_three, len(self.table))

    def test_render_draws_the_first_guess_and_names_it(self):
        path = os.path.join(self.dir, "pil-printer-384x1000.bin")
        words = self.guesses(path)[0][0]
        guessed = os.path.join(self.dir, "guessed.png")
        result = run([RENDER, "--layout", "GUESS", path, "-o", guessed])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn("serialdots-render: guessed " + words, result.stderr.decode())
        given = os.path.join(self.dir, "given.png")
        self.assertEqual(run([RENDER, *flags_of(words), path, "-o", given]).returncode, 0)
        self.assertEqual(read_png(guessed), read_png(given))


class GuessWords(unittest.TestCase):
    def test_refusals(self):
        with tempfile.TemporaryDirectory() as folder:
            png = os.path.join(folder, "x.png")
            for flags, message in (
                    (["--layout", "GUESS", "--width", "128"], "--width 128: --width is guessed with --layout GUESS"),
                    (["--layout", "GUESS", "--pixel", "RGB565"], "--pixel RGB565: --pixel is guessed"),
                    (["--layout", "GUESS", "--invert"], "is guessed"),
                    (["--layout", "GUESS", "--frame", "100", "--guesses"], "--guesses takes one burst")):
                with self.subTest(flags=flags):
                    result = run([RENDER, *flags, "-", "-o", png], input=b"")
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(message, result.stderr.decode())
            result = run([SEND, "--layout", "GUESS", "--card", "--out", "-"])
            self.assertEqual(result.returncode, 2)
            self.assertIn("--layout GUESS is for drawing", result.stderr.decode())

    def test_too_few_bytes_is_said(self):
        result = run([RENDER, "--guesses", "-"], input=b"\x01\x02\x03")
        self.assertEqual(result.returncode, 1)
        self.assertIn("too few bytes to guess from", result.stderr.decode())


if __name__ == "__main__":
    # Without the clients the table cannot be made: ctest says the test was
    # skipped (SKIP_RETURN_CODE), and why, rather than passed.
    outcome = unittest.main(exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    if clients_missing():
        print("SKIPPED the real buffers' table: " + clients_missing())
        sys.exit(77)
