"""Grey and colour formats through both tools: a PNG whose colours each
format holds exactly, sent with --pixel and rendered with --exact, comes
back in the colours the panel shows (written out here from the formats'
channel widths), plain and with bytes around each row; a moving colour
stream cut back into its frames; refused flags named."""
import os
import random
import struct
import tempfile
import unittest
import zlib

from toolsupport import RENDER, SEND, check_refusals, read_png, run

# Channel widths; one for a grey level.
FORMATS = {
    "GRAY2": (2,), "GRAY2LE": (2,), "GRAY4": (4,), "GRAY4LE": (4,), "GRAY8": (8,), "RGB332": (3, 3, 2),
    "RGB565": (5, 6, 5), "RGB565LE": (5, 6, 5), "BGR565": (5, 6, 5), "BGR565LE": (5, 6, 5), "RGB666": (6, 6, 6),
    "RGB888": (8, 8, 8), "BGR888": (8, 8, 8),
}
BACKGROUND, DOT = (0xFF, 0xFA, 0xCD), (0x00, 0x00, 0xFF)


def widen(value, bits):
    """n bits to 8 by repeating them from the top."""
    pattern = ""
    while len(pattern) < 8:
        pattern += format(value, "0%db" % bits)
    return int(pattern[:8], 2)


def grey_shown(level, top):
    return tuple(round(a + (b - a) * level / top) for a, b in zip(BACKGROUND, DOT))


def write_png(path, rows):
    """rows: lists of (r, g, b)."""
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class PixelFormats(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def picture(self, name, width, height, seed):
        """A PNG of colours the format holds exactly, and the colours the
        panel shows for them."""
        channels, rng = FORMATS[name], random.Random(seed)
        rows, shown = [], []
        for _ in range(height):
            row, row_shown = [], []
            for _ in range(width):
                values = [rng.randrange(1 << bits) for bits in channels]
                if len(channels) == 1:
                    row.append((255 - widen(values[0], channels[0]),) * 3)  # a grey level is the darkness
                    row_shown.append(grey_shown(values[0], (1 << channels[0]) - 1))
                else:
                    row.append(tuple(widen(v, b) for v, b in zip(values, channels)))
                    row_shown.append(row[-1])
            rows.append(row)
            shown.append(row_shown)
        write_png(self.path("in.png"), rows)
        return shown

    def test_every_format_comes_back_in_its_colours(self):
        width, height = 11, 6  # odd: the 2- and 4-bit rows end in padding
        framings = ([], ["--head", "2", "--tail", "1", "--skip", "3", "--invert"])
        for name in FORMATS:
            shown = self.picture(name, width, height, name)
            for framing in framings:
                with self.subTest(format=name, framing=framing):
                    flags = ["--layout", "ROWS", "--pixel", name, "--width", str(width), *framing]
                    sent = run([SEND, *flags, self.path("in.png"), "--out", self.path("burst.bin")])
                    self.assertEqual(sent.returncode, 0, sent.stderr)
                    drawn = run([RENDER, *flags, "--exact", self.path("burst.bin"), "-o", self.path("out.png")])
                    self.assertEqual(drawn.returncode, 0, drawn.stderr)
                    w, h, rows = read_png(self.path("out.png"))
                    self.assertEqual((w, h), (width, height))
                    # Sent and drawn with the same flags, INVERT included.
                    got = [[tuple(row[3 * x:3 * x + 3]) for x in range(w)] for row in rows]
                    self.assertEqual(got, shown)

    def test_a_moving_colour_stream_is_cut_back_into_its_frames(self):
        flags = ["--layout", "ROWS", "--pixel", "RGB565", "--width", "32"]
        sent = run([SEND, *flags, "--size", "32x24", "--frames", "3", "--out", self.path("stream.bin")])
        self.assertEqual(sent.returncode, 0, sent.stderr)
        self.assertIn(b"FRAME=1536", sent.stderr)
        self.assertEqual(os.path.getsize(self.path("stream.bin")), 3 * 1536)
        drawn = run([RENDER, *flags, "--scale", "4", "--frame", "1536", self.path("stream.bin"),
                     "-o", self.path("f.png")])
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        frames = [read_png(self.path("f-%06d.png" % k))[2] for k in (1, 2, 3)]
        self.assertEqual(len({tuple(rows) for rows in frames}), 3, "each frame moved on")
        # The card is drawn in colour: its red bar, 4 pixels a pixel.
        reds = sum(row[i:i + 3] == b"\xff\x00\x00" for row in frames[0] for i in range(0, len(row), 3))
        self.assertGreater(reds, 0)

    def test_refused_flags_are_named(self):
        cases = [
            (["--pixel", "RGB565"], "--pixel RGB565: --pixel other than MONO goes with --layout ROWS only"),
            (["--layout", "ROWS", "--pixel", "rgb999"], "--pixel RGB999: --pixel takes MONO, GRAY2, GRAY2LE,"),
            (["--layout", "ROWS", "--pixel", "GRAY4", "--bits", "LSB"], "--bits LSB: --bits is for --pixel MONO"),
            (["--layout", "ROWS", "--head", "-1"], "--head -1: --head takes a whole number of bytes from 0 to 65536"),
            (["--layout", "ESCPOS", "--tail", "1"], "--tail 1: --tail is not for --layout ESCPOS"),
        ]
        check_refusals(self, cases, self.path("x.png"))


if __name__ == "__main__":
    unittest.main()
