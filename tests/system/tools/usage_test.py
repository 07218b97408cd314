"""Exit codes of the tools: 2 with a one-line usage for a usage error, 1 with
the file name and the system's reason for an I/O error, 0 for help."""
import os
import tempfile
import unittest

from toolsupport import RENDER, SEND, run


class UsageTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.text = self.path("text.txt")
        with open(self.text, "w") as f:
            f.write("not a picture\n")

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def check(self, args, code, *stderr_parts):
        result = run(args)
        self.assertEqual(result.returncode, code, result.stderr)
        err = result.stderr.decode()
        for part in stderr_parts:
            self.assertIn(part, err)
        if code == 2:
            usage = [line for line in err.splitlines() if line.startswith("usage: ")]
            self.assertEqual(len(usage), 1, err)
        return result

    def test_render_usage_errors(self):
        out = self.path("x.png")
        for args in ([], ["in.bin"], ["--layout", "DIAG", "in.bin", "-o", out], ["a", "b", "-o", out],
                     ["--colour", "red", "-o", out], ["in.bin", "-o"], ["--layout"], ["--frame", "0", "in.bin", "-o", out],
                     ["--frame", "8", "--skip", "8", "in.bin", "-o", out], ["--sync", "55AA", "in.bin", "-o", out],
                     ["--frame", "8", "--sync", "5", "in.bin", "-o", out], ["--frame", "8", "--exact", "in.bin", "-o", out]):
            with self.subTest(args):
                self.check([RENDER] + args, 2, "usage: serialdots-render")
                self.assertFalse(os.path.exists(out))

    def test_label_printer_usage_errors(self):
        out = self.path("x.png")
        for args, said in ((["--layout", "ZPL", "--exact", "in.bin", "-o", out], "--exact and --frame do not go with it"),
                           (["--layout", "ZPL", "--frame", "8", "in.bin", "-o", out], "--exact and --frame do not go with it"),
                           (["--dpi", "300", "in.bin", "-o", out], "--dpi 300: --dpi is for the label printers only, --layout ZPL"),
                           (["--layout", "ZPL", "--dpi", "250", "in.bin", "-o", out], "--dpi 250: --dpi takes 203, 300 or 600"),
                           (["--layout", "ZPL", "--width", "9000", "in.bin", "-o", out], "--width with --layout ZPL takes 1 to 8192")):
            with self.subTest(args):
                self.check([RENDER] + args, 2, said)
                self.assertFalse(os.path.exists(out))
        self.check([SEND, "--layout", "ZPL", "--card", "--out", self.path("x.bin")], 2,
                   "--layout ZPL is not one serialdots-send sends")

    def test_any_printer_language(self):
        """--layout AUTO draws a job as its language's layout draws it, and
        says a job in no language known, drawing nothing."""
        zpl, epl = self.path("job.zpl"), self.path("job.epl")
        with open(zpl, "wb") as f:
            f.write(b"\r\n^XA^FO10,10^GB40,40,40^FS^XZ")
        with open(epl, "wb") as f:
            f.write(b"\nN\nq816\nP1\n")
        auto, own = self.path("auto.png"), self.path("own.png")
        self.check([RENDER, "--layout", "AUTO", zpl, "-o", auto], 0, "the job speaks ZPL")
        self.check([RENDER, "--layout", "ZPL", zpl, "-o", own], 0)
        with open(self.path("auto-000001.png"), "rb") as a, open(self.path("own-000001.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.check([RENDER, "--layout", "AUTO", epl, "-o", self.path("epl-auto.png")], 0, "the job speaks EPL")
        self.check([RENDER, "--layout", "EPL", epl, "-o", self.path("epl-own.png")], 0)
        with open(self.path("epl-auto-000001.png"), "rb") as a, open(self.path("epl-own-000001.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        out = self.path("none.png")
        self.check([RENDER, "--layout", "AUTO", self.text, "-o", out], 1,
                   "not a printer language serialdots knows (first bytes: 6E 6F 74 20")
        self.assertFalse(os.path.exists(out) or os.path.exists(self.path("none-000001.png")))
        self.check([SEND, "--layout", "AUTO", "--card", "--out", self.path("x.bin")], 2,
                   "--layout AUTO is for drawing what came")
        self.check([RENDER, "--layout", "AUTO", "--frame", "8", zpl, "-o", self.path("f.png")], 2,
                   "--layout AUTO draws one printer job")

    def test_render_io_errors(self):
        missing = self.path("missing.bin")
        self.check([RENDER, missing, "-o", self.path("x.png")], 1, missing + ": No such file or directory")
        unwritable = self.path("no/such/dir/x.png")
        self.check([RENDER, self.text, "-o", unwritable], 1, unwritable + ": No such file or directory")
        self.check([RENDER, self.dir.name, "-o", self.path("x.png")], 1, self.dir.name + ": Is a directory")

    def test_send_usage_errors(self):
        cases = [
            [],                                       # nowhere to send
            ["--card"],
            ["--pty", "--out", "x"],                  # two targets
            ["--card", "--raw", "x", "--pty"],        # two sources
            ["a.png", "b.png", "--pty"],
            ["--layout", "DIAGONAL", "--pty"],
            ["--port", "/dev/null", "--baud", "12345"],
            ["--port", "/dev/null", "--baud", "fast"],
            ["--port", "/dev/null", "--baud", "1e30"],
            ["--pty", "--baud", "9600"],              # no port to set
            ["--pty", "--every", "0"],
            ["--pty", "--every", "-1"],
            ["--out", "x", "--every", "2"],
            ["--pty", "--frames", "0"],
            ["--pty", "--frames", "2.5"],
            ["--pty", "--frames", "10", "--fps", "0"],
            ["--pty", "--frames", "10", "--size", "128"],
            ["--pty", "--frames", "10", "--size", "0x64"],
            ["--pty", "--frames", "10", "--raw", "x"],  # the pattern is the card
            ["--pty", "--frames", "10", "--every", "1"],
            ["--pty", "--bogus"],
            ["--port"],
        ]
        for args in cases:
            with self.subTest(args):
                self.check([SEND] + args, 2, "usage: serialdots-send")

    def test_send_io_errors(self):
        missing = self.path("missing.png")
        self.check([SEND, missing, "--out", "-"], 1, missing + ": No such file or directory")
        self.check([SEND, self.text, "--out", "-"], 1, self.text + ": not a PNG or PBM picture")
        self.check([SEND, "--raw", missing, "--out", "-"], 1, missing)
        self.check([SEND, "--port", self.path("nope"), "--raw", self.text], 1, self.path("nope"),
                   "No such file or directory")
        # A regular file is no port; it is left as it was.
        self.check([SEND, "--port", self.text], 1, self.text + ": is a file, not a port")
        with open(self.text) as f:
            self.assertEqual(f.read(), "not a picture\n")

    def test_help_is_no_error(self):
        for program in (SEND, RENDER):
            with self.subTest(program):
                result = self.check([program, "--help"], 0)
                # The usage comes first; the whole text is one piece (a
                # paragraph passed as an argument would take its place).
                self.assertTrue(result.stdout.startswith(b"usage: "), result.stdout[:200])
                self.assertIn(b"--layout", result.stdout)
        self.assertIn(b"--panel NAME", self.check([RENDER, "--help"], 0).stdout)


if __name__ == "__main__":
    unittest.main()
