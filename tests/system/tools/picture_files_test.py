"""Picture files as frames (--pixel JPEG, PNG, BMP) through serialdots-render,
against ffmpeg.

ffmpeg's mjpeg encoder makes JPEG frames of a test card at several
qualities and chroma subsamplings, and ffmpeg decodes each to RGB itself
(`-sws_flags neighbor+accurate_rnd+full_chroma_int`: each colour sample
on its own pixels, as serialdots shows them). The two decoders' IDCTs
round differently now and then, so a channel may be off by 3 where the
Y and the colour sample are both off by one: the test holds every channel
within 3 and all but 0.2 % of them within 2. A progressive copy made by
jpegtran (lossless) must give exactly the baseline frame's picture. PNG
and BMP frames (ffmpeg's encoders) must give the card exactly.

The frames come in one stream with noise between them, and a broken
frame among them is counted and skipped."""
import glob
import os
import random
import shutil
import subprocess
import tempfile
import unittest

from toolsupport import RENDER, SEND, check_refusals, read_png, run


def card(width, height, seed):
    rng = random.Random(seed)
    out = bytearray()
    colours = {}
    for y in range(height):
        for x in range(width):
            if (x // 6 + y // 6) % 3 == 0:
                key = (x // 6, y // 6)
                colours.setdefault(key, bytes(rng.randrange(256) for _ in range(3)))
                out += colours[key]
            else:
                out += bytes(((x * 5) % 256, (y * 7) % 256, ((x + y) * 3) % 256))
    return bytes(out)


def ffmpeg(args, data):
    return subprocess.run(["ffmpeg", "-v", "error", *args], input=data, capture_output=True, check=True,
                          timeout=30).stdout


def encode(rgb, width, height, codec_args):
    return ffmpeg(["-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{width}x{height}", "-i", "-", *codec_args, "-"], rgb)


def ffmpeg_rgb(jpeg):
    return ffmpeg(["-f", "mjpeg", "-i", "-", "-sws_flags", "neighbor+accurate_rnd+full_chroma_int", "-f", "rawvideo",
                   "-pix_fmt", "rgb24", "-"], jpeg)


class PictureFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def render(self, stream, kind, exact=True):
        """Each picture serialdots-render finds, as rgb24 bytes, and what it said."""
        with open(self.path("stream.bin"), "wb") as f:
            f.write(stream)
        for old in glob.glob(self.path("out-*.png")):
            os.remove(old)
        result = run([RENDER, "--pixel", kind, *(["--exact"] if exact else []), self.path("stream.bin"),
                      "-o", self.path("out.png")])
        pictures = []
        for name in sorted(glob.glob(self.path("out-*.png"))):
            w, h, rows = read_png(name)
            pictures.append(((w, h), b"".join(rows)))
        return result, pictures

    def test_jpeg_frames_match_ffmpegs_decoding(self):
        width, height = 96, 64
        rgb = card(width, height, seed=1)
        frames = []
        for pix_fmt in ("yuvj420p", "yuvj422p", "yuvj444p"):
            for quality in (2, 8, 24):
                frames.append((pix_fmt, quality, encode(rgb, width, height,
                                                        ["-pix_fmt", pix_fmt, "-q:v", str(quality), "-f", "mjpeg"])))
        stream = b"boot log line\r\n".join(frame for _, _, frame in frames) + b"\xFF\xD8 trailing"
        result, pictures = self.render(stream, "JPEG")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(len(pictures), len(frames))
        self.assertIn(f"{len(frames)} JPEG pictures, 0 corrupt", result.stderr.decode())
        for (pix_fmt, quality, frame), (size, got) in zip(frames, pictures):
            with self.subTest(pix_fmt=pix_fmt, quality=quality):
                self.assertEqual(size, (width, height))
                want = ffmpeg_rgb(frame)
                errors = [abs(a - b) for a, b in zip(got, want)]
                self.assertLessEqual(max(errors), 3)
                self.assertLessEqual(sum(e > 2 for e in errors), len(errors) * 0.002, "channels off by 3")

    def test_a_progressive_jpeg_is_the_baseline_one(self):
        if not shutil.which("jpegtran"):
            self.skipTest("jpegtran (libjpeg-turbo-progs, scripts/packages.sh TEST_PACKAGES) is not installed")
        width, height = 80, 48
        baseline = encode(card(width, height, seed=2), width, height, ["-pix_fmt", "yuvj420p", "-q:v", "4", "-f", "mjpeg"])
        progressive = subprocess.run(["jpegtran", "-progressive"], input=baseline, capture_output=True, check=True).stdout
        self.assertNotEqual(progressive, baseline)
        self.assertIn(b"\xFF\xC2", progressive, "a progressive frame header")
        result, pictures = self.render(baseline + progressive, "JPEG")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(len(pictures), 2)
        self.assertEqual(pictures[0], pictures[1])

    def test_png_and_bmp_frames_are_exact(self):
        width, height = 50, 30
        for kind, args in (("PNG", ["-c:v", "png", "-f", "image2pipe"]), ("BMP", ["-c:v", "bmp", "-f", "image2pipe"])):
            with self.subTest(kind=kind):
                cards = [card(width, height, seed=s) for s in (3, 4)]
                stream = b"noise BM not a header " + b"\x00garbage".join(encode(c, width, height, args) for c in cards)
                result, pictures = self.render(stream, kind)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual([p for p in pictures], [((width, height), c) for c in cards])

    def test_a_broken_frame_is_counted_and_skipped(self):
        width, height = 32, 32
        good = [encode(card(width, height, seed=s), width, height, ["-q:v", "5", "-f", "mjpeg"]) for s in (5, 6, 7)]
        truncated = good[0][:len(good[0]) * 2 // 3]
        # A whole frame in structure whose scan data is garbled: found,
        # then refused by the decoder.
        garbled = bytearray(good[1])
        for i in range(len(garbled) // 2, len(garbled) - 2, 5):
            garbled[i] = 0x00
        result, pictures = self.render(truncated + good[1] + bytes(garbled) + good[2], "JPEG")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn("2 JPEG pictures, 2 corrupt", result.stderr.decode())
        self.assertEqual(len(pictures), 2)
        self.assertEqual(pictures[0][1], self.render(good[1], "JPEG")[1][0][1])

        result, pictures = self.render(b"no picture here", "PNG")
        self.assertNotEqual(result.returncode, 0, "a stream without a picture is no success")
        self.assertIn("0 PNG pictures", result.stderr.decode())

    def test_drawn_at_the_largest_scale_that_fits(self):
        jpeg = encode(card(100, 60, seed=8), 100, 60, ["-q:v", "3", "-f", "mjpeg"])
        for flags, scale in (([], 6), (["--scale", "2"], 2)):
            with self.subTest(flags=flags):
                with open(self.path("one.jpg"), "wb") as f:
                    f.write(jpeg)
                result = run([RENDER, "--pixel", "JPEG", *flags, self.path("one.jpg"), "-o", self.path("s.png")])
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                _, exact = self.render(jpeg, "JPEG")
                w, h, rows = read_png(self.path("s-000001.png"))
                self.assertEqual((w, h), (600, 480))
                exact_rows = exact[0][1]
                for x, y in ((0, 0), (99, 59), (50, 30)):
                    want = exact_rows[3 * (y * 100 + x):3 * (y * 100 + x) + 3]
                    self.assertEqual(rows[y * scale][3 * x * scale:3 * x * scale + 3], want, (x, y))
                    self.assertEqual(rows[y * scale + scale - 1][3 * (x * scale + scale - 1):3 * (x * scale + scale)], want)
                self.assertEqual(rows[60 * scale][0:3], bytes((0xFF, 0xFA, 0xCD)), "background below")

    def test_refused_flags_are_named(self):
        cases = [
            (["--pixel", "JPEG", "--width", "64"], "--width 64: --width is not for --pixel JPEG"),
            (["--pixel", "PNG", "--skip", "2"], "--skip 2: --skip is not for --pixel PNG"),
            (["--pixel", "BMP", "--layout", "VERT"], "--pixel BMP: --pixel other than MONO goes with --layout ROWS"),
            (["--pixel", "JPEG", "--range", "FULL"], "--range FULL: --range is for"),
        ]
        check_refusals(self, cases, self.path("x.png"))


if __name__ == "__main__":
    unittest.main()
