"""A camera's raw frames through both tools, against ffmpeg.

ffmpeg makes each YUV frame from a test card (rawvideo in the format's
pix_fmt) and converts the same frame to RGB itself; serialdots-render's
picture of the frame must match ffmpeg's within 2 levels a channel. The
conversion flags make the comparison fair: `neighbor` scaling, so that a
colour sample is shown on each pixel it belongs to (as serialdots shows
it, no chroma interpolation), `accurate_rnd` and `full_chroma_int`, and the
range given both ways (`in_range`/`out_range`) with the BT.601 matrix.

ffmpeg reads Bayer frames but writes none, and its Bayer to RGB
conversion copies each 2 x 2 cell's samples instead of interpolating. So
the test makes the mosaic itself; every pixel's own channel (the one its
filter passes) must equal ffmpeg's, and the whole picture must equal a
bilinear demosaic written here from the pattern.

serialdots-send's frames, read back by ffmpeg, must give the card again
within what the samples keep (4:2:0 loses colour detail, so the card is
made of 2 x 2 cells)."""
import os
import random
import subprocess
import tempfile
import unittest

from toolsupport import RENDER, SEND, check_refusals, read_png, run

SWS = "neighbor+accurate_rnd+full_chroma_int"
# Our name, ffmpeg's pix_fmt.
YUV = {"YUYV": "yuyv422", "UYVY": "uyvy422", "YVYU": "yvyu422", "NV12": "nv12", "NV21": "nv21",
       "I420": "yuv420p", "Y8": "gray"}
BAYER = {"BAYER_RGGB8": "RGGB", "BAYER_BGGR8": "BGGR", "BAYER_GRBG8": "GRBG", "BAYER_GBRG8": "GBRG"}


def card(width, height, seed, cell=1):
    """rgb24 bytes: random colours in blocks, smooth ramps between them, in
    cells of `cell` x `cell` pixels."""
    rng = random.Random(seed)
    colours = {}
    out = bytearray()
    for y in range(height):
        for x in range(width):
            cx, cy = x // cell, y // cell
            if (cx // 3 + cy // 3) % 3 == 0:
                if (cx, cy) not in colours:
                    colours[(cx, cy)] = bytes(rng.randrange(256) for _ in range(3))
                out += colours[(cx, cy)]
            else:
                out += bytes(((cx * 9) % 256, (cy * 11) % 256, ((cx + cy) * 5) % 256))
    return bytes(out)


def ffmpeg(data, width, height, source, target, vf=None):
    command = ["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", source, "-s", f"{width}x{height}", "-i", "-",
               "-sws_flags", SWS]
    if vf:
        command += ["-vf", vf]
    command += ["-f", "rawvideo", "-pix_fmt", target, "-"]
    return subprocess.run(command, input=data, capture_output=True, check=True, timeout=30).stdout


def range_filter(full, direction):
    return f"scale={direction}_range={'pc' if full else 'tv'}:{direction}_color_matrix=bt601"


class Camera(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def render(self, frame, name, width, height, full=False):
        """serialdots-render's picture of one frame, rgb24 bytes."""
        with open(self.path("frame.raw"), "wb") as f:
            f.write(frame)
        flags = ["--layout", "ROWS", "--pixel", name, "--width", str(width), "--height", str(height)]
        if full:
            flags += ["--range", "FULL"]
        result = run([RENDER, *flags, "--exact", self.path("frame.raw"), "-o", self.path("out.png")])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        w, h, rows = read_png(self.path("out.png"))
        self.assertEqual((w, h), (width, height))
        return b"".join(rows)

    def assert_near(self, got, want, width, limit, what):
        self.assertEqual(len(got), len(want), what)
        worst = max(range(len(got)), key=lambda i: abs(got[i] - want[i]))
        error = abs(got[worst] - want[worst])
        pixel = worst // 3
        self.assertLessEqual(error, limit, f"{what}: pixel ({pixel % width}, {pixel // width}) channel {worst % 3}: "
                                           f"{got[worst]} against {want[worst]}")

    def ffmpeg_frame(self, name, rgb, width, height, full):
        """ffmpeg's frame in the format, and ffmpeg's own RGB of it."""
        if name == "Y8":
            # ffmpeg takes gray as full range whatever it is told, so the
            # limited Y plane comes from a yuv420p frame whose colour is
            # made neutral, converted as that frame.
            frame = ffmpeg(rgb, width, height, "rgb24", "yuv420p", range_filter(full, "out"))
            luma = frame[:width * height]
            neutral = luma + bytes([128]) * (len(frame) - len(luma))
            return luma, ffmpeg(neutral, width, height, "yuv420p", "rgb24", range_filter(full, "in"))
        frame = ffmpeg(rgb, width, height, "rgb24", YUV[name], range_filter(full, "out"))
        return frame, ffmpeg(frame, width, height, YUV[name], "rgb24", range_filter(full, "in"))

    def odd_width_frame(self, name, width, height, full):
        """ffmpeg scales an odd width's colour by 32/63, not 1/2, so its
        neighbour picks drift by a sample: the odd frame is ffmpeg's frame
        one pixel wider with the Y plane's last column dropped (the colour
        planes are the same), and the picture its picture cut as narrow."""
        wide = width + 1
        frame, picture = self.ffmpeg_frame(name, card(wide, height, seed=len(name) + width), wide, height, full)
        luma = b"".join(frame[y * wide:y * wide + width] for y in range(height))
        cut = b"".join(picture[3 * y * wide:3 * (y * wide + width)] for y in range(height))
        return luma + frame[wide * height:], cut

    def test_yuv_frames_match_ffmpegs_conversion(self):
        for name in YUV:
            for full in (False, True):
                # An odd width where the format allows one: its last colour
                # sample covers one pixel.
                sizes = [(64, 48)] + ([(63, 16)] if name in ("NV12", "NV21", "I420", "Y8") else [])
                for width, height in sizes:
                    with self.subTest(format=name, full=full, size=(width, height)):
                        if width % 2 == 0:
                            rgb = card(width, height, seed=len(name) + width)
                            frame, want = self.ffmpeg_frame(name, rgb, width, height, full)
                        else:
                            frame, want = self.odd_width_frame(name, width, height, full)
                        got = self.render(frame, name, width, height, full)
                        self.assert_near(got, want, width, 2, name)

    def test_limited_and_full_range_are_not_the_same(self):
        # The range is applied, not ignored: a limited frame read as full
        # is visibly off.
        rgb = card(32, 16, seed=5)
        frame, want = self.ffmpeg_frame("YUYV", rgb, 32, 16, False)
        got = self.render(frame, "YUYV", 32, 16, full=True)
        self.assertGreater(max(abs(a - b) for a, b in zip(got, want)), 10)

    def mosaic(self, rgb, width, height, pattern):
        return bytes(rgb[3 * (y * width + x) + "RGB".index(pattern[(y % 2) * 2 + x % 2])]
                     for y in range(height) for x in range(width))

    def bilinear(self, mosaic, width, height, pattern):
        """Each missing channel the mean of the nearest samples of it inside
        the frame: the four beside the pixel, else the four at its corners."""
        def channel(x, y):
            return "RGB".index(pattern[(y % 2) * 2 + x % 2])
        out = bytearray()
        for y in range(height):
            for x in range(width):
                for c in range(3):
                    if channel(x, y) == c:
                        out.append(mosaic[y * width + x])
                        continue
                    for ring in (((-1, 0), (1, 0), (0, -1), (0, 1)), ((-1, -1), (1, -1), (-1, 1), (1, 1))):
                        found = [mosaic[(y + dy) * width + x + dx] for dx, dy in ring
                                 if 0 <= x + dx < width and 0 <= y + dy < height and channel(x + dx, y + dy) == c]
                        if found:
                            out.append((sum(found) + len(found) // 2) // len(found))
                            break
        return bytes(out)

    def test_bayer_frames_are_demosaiced(self):
        width, height = 40, 24
        rgb = card(width, height, seed=9)
        for name, pattern in BAYER.items():
            with self.subTest(format=name):
                mosaic = self.mosaic(rgb, width, height, pattern)
                got = self.render(mosaic, name, width, height)
                theirs = ffmpeg(mosaic, width, height, "bayer_" + pattern.lower() + "8", "rgb24")
                for y in range(height):
                    for x in range(width):
                        own = 3 * (y * width + x) + "RGB".index(pattern[(y % 2) * 2 + x % 2])
                        self.assertEqual(got[own], theirs[own], f"{name}: pixel ({x}, {y})'s own sample")
                self.assertEqual(got, self.bilinear(mosaic, width, height, pattern), name)

    def write_png(self, rgb, width, height):
        with open(self.path("card.rgb"), "wb") as f:
            f.write(rgb)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{width}x{height}",
                        "-i", self.path("card.rgb"), self.path("card.png")], check=True, timeout=30)
        return self.path("card.png")

    def test_the_sender_encodes_every_camera_format(self):
        width, height = 32, 16
        rgb = card(width, height, seed=3, cell=2)
        png = self.write_png(rgb, width, height)
        for name in [*YUV, *BAYER]:
            for full in (False, True) if name in YUV else (False,):
                with self.subTest(format=name, full=full):
                    flags = ["--layout", "ROWS", "--pixel", name, "--width", str(width), "--height", str(height)]
                    if full:
                        flags += ["--range", "FULL"]
                    result = run([SEND, *flags, png, "--out", "-"])
                    self.assertEqual(result.returncode, 0, result.stderr.decode())
                    frame = result.stdout
                    if name in BAYER:
                        self.assertEqual(frame, self.mosaic(rgb, width, height, BAYER[name]))
                        continue
                    if name == "Y8":
                        # Its grey: the card's luma, as ffmpeg makes it.
                        want = self.ffmpeg_frame("Y8", rgb, width, height, full)[0]
                        self.assert_near(frame, want, width, 1, name)
                        continue
                    back = ffmpeg(frame, width, height, YUV[name], "rgb24", range_filter(full, "in"))
                    self.assert_near(back, rgb, width, 3, name)

    def test_refused_flags_are_named(self):
        rows = ["--layout", "ROWS"]
        cases = [
            (rows + ["--pixel", "YUYV", "--width", "63"], "--width 63: --width is even for --pixel YUYV"),
            (rows + ["--pixel", "NV12", "--width", "64"], "--pixel NV12: --pixel needs --height"),
            (rows + ["--pixel", "I420", "--width", "64", "--height", "48", "--head", "2"],
             "--head 2: --head is not for --pixel I420"),
            (rows + ["--pixel", "UYVY", "--width", "64", "--invert"], "--invert 1: --invert is not for --pixel UYVY"),
            (rows + ["--pixel", "RGB565", "--width", "64", "--range", "FULL"],
             "--range FULL: --range is for a camera's YUV formats"),
            (rows + ["--pixel", "BAYER_RGGB8", "--width", "64", "--range", "FULL"], "--range FULL: --range is for"),
            (rows + ["--pixel", "YUYV", "--width", "64", "--range", "WIDE"], "--range WIDE: --range takes LIMITED or FULL"),
        ]
        check_refusals(self, cases, self.path("x.png"))


if __name__ == "__main__":
    unittest.main()
