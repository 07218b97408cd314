"""Live frames end to end: serialdots-send's moving pattern over a
pseudo-terminal into serialdots FRAME=1024 on a private Xvfb. The caption
shows the frame rate, the window shows one of the sent frames exactly (as
serialdots-render --frame draws them), and when the frames stop the last
one stays."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Display, Program, close_by_window_manager, wait_for  # noqa: E402
from toolsupport import HEIGHT, PROGRAM, RENDER, SEND, WIDTH, read_first_line, run  # noqa: E402

# A 128 x 64 OLED mirrored at 30 frames a second, each dot 4 x 4 pixels.
GEOMETRY = ["--layout", "HORZ", "--width", "128"]
WORDS = ["POS=HORZ", "WIDTH=128", "SCALE=4", "FRAME=1024"]
FPS = 30
FRAMES = 150  # five seconds: the rate is taken over a whole second
CAPTION = re.compile(r"  \(1024 bytes, (\d+) frames/s\)$")


def surface_bytes(rows):
    """The 600 x 480 surface out of a screenshot of the window, as R, G, B bytes."""
    return b"".join(bytes(v for p in row[10:10 + WIDTH] for v in p) for row in rows[10:10 + HEIGHT])


class LiveFramesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def sent_frames(self):
        """Every frame of the pattern (it repeats after 128), as the window draws them."""
        stream = os.path.join(self.dir.name, "stream.bin")
        made = run([SEND, *GEOMETRY, "--size", "128x64", "--frames", "128", "--out", stream])
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertIn(b"frames of 1024 bytes", made.stderr)
        out = os.path.join(self.dir.name, "frame.png")
        # 128 PNGs: 10 s of a core under AddressSanitizer, several times that
        # beside ./test's other stages. The test's own limit (ctest's) bounds
        # it, not the 30 s meant for one quick call.
        drawn = run([RENDER, *GEOMETRY, "--scale", "4", "--frame", "1024", stream, "-o", out], timeout=None)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        # ImageMagick's own convert, by full path like import, decodes them all at once.
        names = [os.path.join(self.dir.name, "frame-%06d.png" % (k + 1)) for k in range(128)]
        raw = run(["/usr/bin/convert", *names, "-depth", "8", "rgb:-"]).stdout
        size = WIDTH * HEIGHT * 3
        self.assertEqual(len(raw), 128 * size)
        return [raw[k * size:(k + 1) * size] for k in range(128)]

    def test_moving_pattern_rate_picture_and_last_frame(self):
        frames = self.sent_frames()
        self.assertEqual(len(set(frames)), 128, "the pattern's frames differ")
        display = Display()
        self.addCleanup(display.close)
        sender = subprocess.Popen([SEND, *GEOMETRY, "--size", "128x64", "--frames", str(FRAMES), "--fps", str(FPS),
                                   "--pty"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (sender.kill(), sender.wait()))
        program = Program(PROGRAM, display, ["PORT=" + read_first_line(sender), *WORDS])
        self.addCleanup(program.kill)
        program.find_window()

        def rate():
            found = CAPTION.search(program.caption())
            return int(found.group(1)) if found else None

        # The rate over the last second, while the frames come.
        shown = wait_for(lambda: (lambda r: r if r is not None and r >= FPS - 5 else None)(rate()), 10,
                         what="a caption with about %d frames/s" % FPS)
        self.assertLessEqual(shown, FPS + 2)

        # A picture taken while they come is one of them, pixel for pixel.
        surface = surface_bytes(program.screenshot())
        self.assertIn(surface, frames, "the window shows no frame that was sent (a cut or torn frame)")

        # When the frames stop, the last one stays.
        wait_for(lambda: rate() == 0, 15, what="the rate falling to 0 once the frames stop")
        last = frames[(FRAMES - 1) % 128]
        self.assertEqual(surface_bytes(program.screenshot()), last, "the last frame sent does not stay")

        close_by_window_manager(display, program.window)
        program.wait_exit(10)
        summary = program.stderr()
        drawn = re.search(r"(\d+) frames drawn, (\d+) skipped for newer ones, (\d+) cut short", summary)
        self.assertIsNotNone(drawn, summary)
        self.assertEqual(int(drawn.group(3)), 0, summary)
        self.assertEqual(int(drawn.group(1)) + int(drawn.group(2)), FRAMES, summary)


if __name__ == "__main__":
    unittest.main()
