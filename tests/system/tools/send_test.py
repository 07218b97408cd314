"""serialdots-send through a pseudo-terminal, read from the far side as a
port reader would: the bytes of both layouts, raw bytes unchanged, one burst
per reader without --every, repeats with it, and the round trip through the
renderer."""
import os
import signal
import subprocess
import tempfile
import time
import unittest

from toolsupport import (RENDER, SEND, compare_raster, encode, pbm_p4, picture_dots, random_picture,
                         read_bytes, read_first_line, read_png, quiet_for, run)


class PtySender:
    """serialdots-send --pty ... running; the test is the reader."""

    def __init__(self, args):
        self.proc = subprocess.Popen([SEND, "--pty"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.path = read_first_line(self.proc)
        self.fd = None

    def open(self):
        self.fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        return self.fd

    def close_reader(self):
        os.close(self.fd)
        self.fd = None

    def stop(self):
        if self.fd is not None:
            self.close_reader()
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code


class SendTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def sender(self, args):
        sender = PtySender(args)
        self.addCleanup(lambda: sender.proc.poll() is None and sender.stop())
        return sender

    def receive(self, args, want):
        sender = self.sender(args)
        got = read_bytes(sender.open(), want)
        self.assertTrue(quiet_for(sender.fd, 0.5), "more than one burst")
        self.assertEqual(sender.stop(), 0)
        return got

    def test_pictures_arrive_in_the_layouts_bytes(self):
        sizes = [(1, 1), (13, 11), (8, 16), (30, 9), (299, 17), (300, 120)]
        for seed, (width, height) in enumerate(sizes):
            picture = random_picture(width, height, seed)
            path = self.file("p%d.pbm" % seed, pbm_p4(picture))
            for layout in ("VERT", "HORZ"):
                with self.subTest(size=(width, height), layout=layout):
                    want = encode(picture, layout)
                    self.assertEqual(self.receive(["--layout", layout, path], len(want)), want)

    def test_sent_and_rendered_picture_shows_the_same_dots(self):
        picture = random_picture(37, 23, 7)
        path = self.file("p.pbm", pbm_p4(picture))
        for layout in ("VERT", "HORZ"):
            with self.subTest(layout):
                burst = self.receive(["--layout", layout, path], len(encode(picture, layout)))
                png = os.path.join(self.dir.name, "out.png")
                result = run([RENDER, "--layout", layout, "-", "-o", png], input=burst)
                self.assertEqual(result.returncode, 0, result.stderr)
                _, _, rows = read_png(png)
                self.assertEqual(compare_raster(rows, picture_dots(picture))[:3], [])

    def test_raw_bytes_pass_unchanged(self):
        # Bytes a cooked terminal would change or act on, then a burst larger
        # than the terminal's buffer.
        special = bytes([0x00, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF, 0x03, 0x04, 0x1A, 0x0D, 0x0A])
        for burst in (special, os.urandom(12000)):
            with self.subTest(size=len(burst)):
                path = self.file("raw.bin", burst)
                self.assertEqual(self.receive(["--raw", path], len(burst)), burst)

    def test_port_gets_the_burst_raw(self):
        # A pseudo-terminal's slave stands in for the serial port; a cooked
        # line would turn 0A into 0D 0A on the way out.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        burst = bytes([0x0A, 0x0D, 0x00, 0x11, 0x13, 0x7F, 0xFF, 0x09]) + os.urandom(2000)
        path = self.file("raw.bin", burst)
        for baud in ("9600", "921600"):
            with self.subTest(baud=baud):
                result = run([SEND, "--port", os.ttyname(slave), "--baud", baud, "--raw", path], timeout=10)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(read_bytes(master, len(burst), timeout=5), burst)
                self.assertTrue(quiet_for(master, 0.2))

    def test_test_card_is_the_default(self):
        for layout, size in (("VERT", 8985), ("HORZ", 4500)):
            with self.subTest(layout):
                card = run([SEND, "--layout", layout, "--out", "-"]).stdout
                self.assertEqual(len(card), size)
                self.assertEqual(self.receive(["--layout", layout], size), card)

    def test_sends_again_every_period_and_to_the_next_reader(self):
        burst = b"\x55\xAA\x0D\x0A"
        sender = self.sender(["--every", "0.3", "--raw", self.file("b.bin", burst)])
        fd = sender.open()
        self.assertEqual(read_bytes(fd, 3 * len(burst), timeout=5), burst * 3)
        sender.close_reader()
        time.sleep(0.2)
        self.assertIsNone(sender.proc.poll(), "the sender ended when the reader left")
        self.assertEqual(read_bytes(sender.open(), len(burst), timeout=5), burst)
        self.assertEqual(sender.stop(), 0)

    def test_once_holds_the_terminal_until_the_reader_closes(self):
        sender = self.sender(["--raw", self.file("b.bin", b"\x01\x02")])
        time.sleep(0.3)
        self.assertIsNone(sender.proc.poll(), "the sender must wait for a reader")
        self.assertEqual(read_bytes(sender.open(), 2), b"\x01\x02")
        self.assertIsNone(sender.proc.poll(), "closing now would hang up the reader")
        sender.close_reader()
        self.assertEqual(sender.proc.wait(timeout=5), 0)

    def test_large_picture_is_scaled_with_a_message(self):
        picture = [[1 if x < 320 else 0 for x in range(640)] for _ in range(240)]
        result = run([SEND, self.file("big.pbm", pbm_p4(picture)), "--out", "-"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"640 x 240 pixels", result.stderr)
        self.assertIn(b"scaled down to 300 x 112 dots", result.stderr)
        scaled = [[1 if x < 150 else 0 for x in range(300)] for _ in range(112)]
        self.assertEqual(result.stdout, encode(scaled, "VERT"))


if __name__ == "__main__":
    unittest.main()
