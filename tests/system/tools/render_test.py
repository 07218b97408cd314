"""serialdots-render: the PNG's pixels for known bursts, in both layouts,
from a file and from standard input."""
import os
import resource
import signal
import struct
import tempfile
import unittest

from toolsupport import (BACKGROUND, BLUE, HEIGHT, RENDER, SEND, WIDTH, compare_raster, dots_of_burst, pixel,
                         read_png, run)


class RenderTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def render(self, burst, layout=None, via_stdin=False):
        out = os.path.join(self.dir.name, "out.png")
        args = [RENDER] + (["--layout", layout] if layout else [])
        if via_stdin:
            result = run(args + ["-", "-o", out], input=burst)
        else:
            path = os.path.join(self.dir.name, "burst.bin")
            with open(path, "wb") as f:
                f.write(burst)
            result = run(args + [path, "-o", out])
        self.assertEqual(result.returncode, 0, result.stderr)
        return read_png(out)

    def test_known_bursts(self):
        cases = [
            ("one dot top left", b"\x01", None, {(0, 0)}),
            ("bit 7 is the eighth dot row", b"\x80", "VERT", {(0, 7)}),
            ("vertical: byte 30 is dot column 1", bytes(30) + b"\x01", "VERT", {(1, 0)}),
            ("vertical: byte 1 is the next strip down", b"\x00\xff", "vert", {(0, y) for y in range(8, 16)}),
            ("horizontal: byte 1 is dot column 1", b"\x00\x01", "HORZ", {(1, 0)}),
            ("horizontal: byte 300 is the second band", bytes(300) + b"\x01", "HORZ", {(0, 8)}),
            ("horizontal: bottom right dot", bytes(4499) + b"\x80", "HORZ", {(299, 119)}),
            ("horizontal: nothing below the raster", bytes(4500) + b"\xff" * 300, "HORZ", set()),
            ("vertical: bytes 15-29 lie below", bytes(15) + b"\xff" * 15, "VERT", set()),
            ("empty burst", b"", None, set()),
        ]
        for what, burst, layout, dots in cases:
            with self.subTest(what):
                width, height, rows = self.render(burst, layout)
                self.assertEqual((width, height), (WIDTH, HEIGHT))
                self.assertEqual(compare_raster(rows, dots)[:3], [])

    def test_colours_are_the_programs(self):
        _, _, rows = self.render(b"\x01")
        self.assertEqual(pixel(rows, 0, 0), BLUE)
        self.assertEqual(pixel(rows, 0, 2), BACKGROUND)  # the gap under a dot row
        self.assertEqual(pixel(rows, 599, 479), BACKGROUND)

    def test_full_random_burst_from_stdin(self):
        burst = bytes(os.urandom(9000))
        for layout in ("VERT", "HORZ"):
            with self.subTest(layout):
                _, _, rows = self.render(burst, layout, via_stdin=True)
                self.assertEqual(compare_raster(rows, dots_of_burst(burst, layout))[:3], [])


    def test_frames_of_a_stream_are_numbered_pictures(self):
        cases = [
            ("two whole frames and a part", [], b"\x01\x00" + b"\x00\x01" + b"\x01", [{(0, 0)}, {(1, 0)}]),
            ("after each marker, which is not drawn", ["--sync", "55AA"],
             b"\x07" + b"\x55\xaa\x01\x00" + b"\x55\xaa\x00\x01", [{(0, 0)}, {(1, 0)}]),
        ]
        for what, flags, stream, pictures in cases:
            with self.subTest(what):
                directory = tempfile.mkdtemp(dir=self.dir.name)
                path = os.path.join(directory, "stream.bin")
                with open(path, "wb") as f:
                    f.write(stream)
                out = os.path.join(directory, "f.png")
                result = run([RENDER, "--layout", "HORZ", "--frame", "2", *flags, path, "-o", out])
                self.assertEqual(result.returncode, 0, result.stderr)
                names = sorted(n for n in os.listdir(directory) if n.endswith(".png"))
                self.assertEqual(names, ["f-%06d.png" % (k + 1) for k in range(len(pictures))])
                for name, dots in zip(names, pictures):
                    _, _, rows = read_png(os.path.join(directory, name))
                    self.assertEqual(compare_raster(rows, dots)[:3], [], name)

    def test_a_recording_is_drawn_as_the_bytes_it_holds(self):
        def recording(pieces, version=1):
            return b"SDOTSREC" + struct.pack("<I", version) + b"".join(
                struct.pack("<QI", at_us, len(data)) + data for at_us, data in pieces)

        def write(name, data):
            path = os.path.join(self.dir.name, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        # One burst: every piece's bytes in order, as if they were the file.
        burst = bytes(os.urandom(900))
        path = write("burst.rec", recording([(0, burst[:100]), (2000, burst[100:899]), (900000, burst[899:])]))
        out = os.path.join(self.dir.name, "burst.png")
        result = run([RENDER, "--layout", "HORZ", path, "-o", out])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn(f"{path}: a recording (RECORD=FILE): drawing the 900 bytes of its 3 pieces",
                      result.stderr.decode())
        self.assertEqual(compare_raster(read_png(out)[2], dots_of_burst(burst, "HORZ"))[:3], [])

        # Frames: the pieces' bytes, cut at the recorded pauses as the
        # program cuts them live (the part before a pause of more than GAP
        # is dropped).
        path = write("frames.rec", recording([(0, b"\x01\x00"), (1000, b"\x00"), (200000, b"\x00\x01"),
                                              (201000, b"\x01\x00")]))
        directory = tempfile.mkdtemp(dir=self.dir.name)
        result = run([RENDER, "--layout", "HORZ", "--frame", "2", path, "-o", os.path.join(directory, "f.png")])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn("3 frames of 2 bytes", result.stderr.decode())
        names = sorted(n for n in os.listdir(directory) if n.endswith(".png"))
        self.assertEqual(names, ["f-000001.png", "f-000002.png", "f-000003.png"])
        for name, dots in zip(names, [{(0, 0)}, {(1, 0)}, {(0, 0)}]):
            _, _, rows = read_png(os.path.join(directory, name))
            self.assertEqual(compare_raster(rows, dots)[:3], [], name)

        # A cut or broken recording: the whole records before it are drawn,
        # and stderr says where it stops, in replay's words.
        header = len(b"SDOTSREC") + 4
        cases = [
            ("cut in its second record", recording([(0, b"\x01"), (10, b"\x00\x01")])[:-1],
             "drawing the 1 bytes of its 1 piece,",
             f"record 2 is cut at byte {header + 12 + 1 + 12 + 1}, left out"),
            ("its second record going back in time", recording([(500, b"\x01"), (10, b"\x01")]),
             "drawing the 1 bytes of its 1 piece,",
             f"record 2 at byte {header + 12 + 1} goes back in time, to 10 us from 500 us: it and the rest left out"),
        ]
        for what, data, drawn, said in cases:
            with self.subTest(what):
                path = write("stops.rec", data)
                out = os.path.join(self.dir.name, "stops.png")
                result = run([RENDER, "--layout", "HORZ", path, "-o", out])
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertIn(drawn, result.stderr.decode())
                self.assertIn(said, result.stderr.decode())
                self.assertEqual(compare_raster(read_png(out)[2], {(0, 0)})[:3], [])

        # A recording this program does not play is refused, as replay refuses it.
        path = write("v2.rec", recording([(0, b"\x01")], version=2))
        result = run([RENDER, path, "-o", os.path.join(self.dir.name, "v2.png")])
        self.assertEqual(result.returncode, 1, result.stderr.decode())
        self.assertIn(f"{path}: a recording of version 2, which this program does not play",
                      result.stderr.decode())

    def test_an_output_that_cannot_be_written_whole_leaves_nothing(self):
        # A file size limit stands in for a full disk: the write fails part
        # way, and no cut picture or burst is left for a script to take as
        # the whole one.
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (512, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))

        burst = bytes(os.urandom(9000))
        path = os.path.join(self.dir.name, "burst.bin")
        with open(path, "wb") as f:
            f.write(burst)
        cases = [
            ("a picture", [RENDER, path, "-o"], "out.png"),
            ("numbered frames", [RENDER, "--frame", "4500", path, "-o"], "f.png"),
            ("a burst", [SEND, "--raw", path, "--out"], "sent.bin"),
        ]
        for what, args, name in cases:
            with self.subTest(what):
                directory = tempfile.mkdtemp(dir=self.dir.name)
                out = os.path.join(directory, name)
                result = run(args + [out], preexec_fn=small_files)
                self.assertEqual(result.returncode, 1, result.stderr.decode())
                self.assertIn("File too large", result.stderr.decode())
                self.assertEqual(os.listdir(directory), [])


if __name__ == "__main__":
    unittest.main()
