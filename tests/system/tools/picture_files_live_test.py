"""Picture files live: JPEG frames written into a pseudo-terminal, with log
text, a cut frame and a garbled one among them, into serialdots PIXEL=JPEG
on a private Xvfb. The window shows the last good frame exactly as
serialdots-render draws it (a garbled frame after it does not replace it),
and the summary on exit counts the corrupt ones. With TEXT=1 the log lines
come out on stdout with their times, never in a picture, and SAVE keeps
them as a .log."""
import os
import pty
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Display, Program, close_by_window_manager, wait_for  # noqa: E402
from toolsupport import HEIGHT, PROGRAM, RENDER, WIDTH, read_png, run  # noqa: E402
from picture_files_test import card, encode  # noqa: E402


def surface_bytes(rows):
    return b"".join(bytes(v for p in row[10:10 + WIDTH] for v in p) for row in rows[10:10 + HEIGHT])


class PictureFilesLive(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_the_newest_good_jpeg_stays(self):
        good = [encode(card(120, 80, seed=s), 120, 80, ["-q:v", "4", "-f", "mjpeg"]) for s in (11, 12, 13)]
        garbled = bytearray(good[0])
        for i in range(len(garbled) // 2, len(garbled) - 2, 4):
            garbled[i] = 0
        path = os.path.join(self.dir.name, "last.jpg")
        with open(path, "wb") as f:
            f.write(good[2])
        drawn = run([RENDER, "--pixel", "JPEG", path, "-o", os.path.join(self.dir.name, "want.png")])
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        _, _, rows = read_png(os.path.join(self.dir.name, "want-000001.png"))
        want = b"".join(rows)

        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        name = os.ttyname(follower)
        os.close(follower)
        display = Display()
        self.addCleanup(display.close)
        program = Program(PROGRAM, display, ["PORT=" + name, "PIXEL=JPEG"])
        self.addCleanup(program.kill)
        program.find_window()
        # Log text, a frame cut short, two good frames, then the last good
        # one and a garbled one after it, written in small pieces.
        stream = (b"boot: ok\r\n" + good[0][:len(good[0]) // 2] + good[1] + b"log\n" + good[0] + good[2] +
                  bytes(garbled) + b"done\n")
        for at in range(0, len(stream), 700):
            os.write(leader, stream[at:at + 700])
            time.sleep(0.01)

        def shows_last():
            return surface_bytes(program.screenshot()) == want
        wait_for(shows_last, 10, what="the window showing the last good frame")
        # The garbled frame has come by now or comes soon: the picture stays.
        time.sleep(0.5)
        self.assertTrue(shows_last(), "a garbled frame replaced the good picture")
        self.assertRegex(program.caption(), r"  \(\d+ bytes, \d+ frames/s\)$")

        close_by_window_manager(display, program.window)
        program.wait_exit(10)
        summary = program.stderr()
        counts = re.search(r"(\d+) frames drawn, (\d+) skipped for newer ones, (\d+) cut short, (\d+) corrupt", summary)
        self.assertIsNotNone(counts, summary)
        self.assertEqual(int(counts.group(4)), 2, summary)  # the cut one and the garbled one
        self.assertEqual(int(counts.group(1)) + int(counts.group(2)), 3, summary)  # the three good ones


class TextBesidePictures(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_log_lines_on_stdout_and_in_the_log_pictures_in_the_window(self):
        frames = [encode(card(96, 64, seed=s), 96, 64, ["-q:v", "4", "-f", "mjpeg"]) for s in (21, 22)]
        path = os.path.join(self.dir.name, "last.jpg")
        with open(path, "wb") as f:
            f.write(frames[1])
        run([RENDER, "--pixel", "JPEG", path, "-o", os.path.join(self.dir.name, "want.png")])
        _, _, rows = read_png(os.path.join(self.dir.name, "want-000001.png"))
        want = b"".join(rows)
        saved = os.path.join(self.dir.name, "saved")

        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        name = os.ttyname(follower)
        os.close(follower)
        display = Display()
        self.addCleanup(display.close)
        program = Program(PROGRAM, display, ["PORT=" + name, "PIXEL=JPEG", "TEXT=1", "SAVE=" + saved])
        self.addCleanup(program.kill)
        program.find_window()
        lines = ["boot: serialdots camera 1.0", "\x1b[32mready\x1b[0m", "frame 1 sent", "frame 2 sent", "bye"]
        stream = (lines[0] + "\r\n" + lines[1] + "\r\n").encode() + frames[0] + (lines[2] + "\n").encode() + \
            frames[1] + (lines[3] + "\r\n" + lines[4] + "\r\n").encode()
        for at in range(0, len(stream), 333):
            os.write(leader, stream[at:at + 333])
            time.sleep(0.01)
        wait_for(lambda: surface_bytes(program.screenshot()) == want, 10, what="the last frame in the window")
        wait_for(lambda: "bye" in program.caption(), 5, what="the newest line in the caption")
        close_by_window_manager(display, program.window)
        program.wait_exit(10)
        out = program.process.stdout.read().decode()
        shown = [re.match(r"^\d\d:\d\d:\d\d\.\d\d\d (.*)$", line) for line in out.splitlines()]
        self.assertTrue(all(shown), out)
        self.assertEqual([m.group(1) for m in shown], ["boot: serialdots camera 1.0", "ready", "frame 1 sent",
                                                       "frame 2 sent", "bye"])
        logs = [n for n in os.listdir(saved) if n.endswith(".log")]
        self.assertEqual(len(logs), 1, os.listdir(saved))
        with open(os.path.join(saved, logs[0])) as f:
            self.assertEqual(f.read(), out)

    def test_a_line_without_its_ending_comes_out_once_the_line_is_quiet(self):
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        name = os.ttyname(follower)
        os.close(follower)
        display = Display()
        self.addCleanup(display.close)
        program = Program(PROGRAM, display, ["PORT=" + name, "PIXEL=JPEG", "TEXT=1"])
        self.addCleanup(program.kill)
        program.find_window()
        os.write(leader, b"boot\r\nlogin as>")
        # Nothing more comes: the prompt is shown while the program runs.
        wait_for(lambda: program.caption().endswith("  login as>"), 5, what="the prompt in the caption")
        os.write(leader, b"\r\nroot\r\nlast words")
        wait_for(lambda: program.caption().endswith("  last words"), 5, what="the last prompt in the caption")
        close_by_window_manager(display, program.window)
        program.wait_exit(10)
        out = program.process.stdout.read().decode()
        shown = [re.match(r"^\d\d:\d\d:\d\d\.\d\d\d (.*)$", line) for line in out.splitlines()]
        self.assertTrue(all(shown), out)
        # The CR LF after the prompt ends nothing more.
        self.assertEqual([m.group(1) for m in shown], ["boot", "login as>", "root", "last words"])


if __name__ == "__main__":
    unittest.main()
